#pragma once

#include <map>
#include <string>
#include <vector>

#include "mosaic/mosaic_plan.h"
#include "scan/bottom_track.h"
#include "scan/scan_set.h"
#include "survey/survey_file.h"

// What a mosaic of a survey takes from its file, shared by qztool mosaic --survey and the viewer's
// File > Export Mosaic...: the recordings, where they are now, and the coverage outline the survey
// keeps of each whose file is as it was when added (by path; a changed file's is worked out again).
struct SurveyMosaicContents {
  std::vector<SurveyEntry> entries;
  std::map<std::string, MosaicOutline> outlines;
};
SurveyMosaicContents SurveyMosaicContentsOf(const CSurveyFile& survey);

// The outline a survey would keep of a recording (CoverageOutline), for recordings it has none of; the
// MosaicExportOptions::outlineOf of a survey's mosaic.
MosaicOutline SurveyMosaicOutlineOf(const CScanSet& set, const std::vector<BottomPick>& bottom);
