/*
 * Gathers what a survey mosaic needs: the recordings, plus stored coverage outlines as longitude
 * and latitude pairs for files unchanged since added. Recordings without one get their outline
 * recomputed through SurveyMosaicOutlineOf.
 */
#include "survey/survey_mosaic.h"

#include <set>

#include "survey/survey_recording.h"

namespace {

MosaicOutline OutlineOf(const std::vector<SurveyVertex>& vertices) {
  MosaicOutline outline;
  outline.reserve(vertices.size());
  for (const SurveyVertex& v : vertices) outline.push_back({v.longitude, v.latitude});
  return outline;
}

}  // namespace

SurveyMosaicContents SurveyMosaicContentsOf(const CSurveyFile& survey) {
  SurveyMosaicContents contents;
  contents.entries = survey.Entries();
  // A changed file's stored outline no longer matches it, so its path is left out.
  std::set<std::string> changed;
  for (const SurveyEntry& entry : contents.entries)
    if (entry.state == SurveyEntry::CHANGED) changed.insert(entry.path);
  // Fewer than four vertices cannot close an outline around any ground.
  for (const SurveyTrack& track : survey.MapTracks())
    if (!changed.contains(track.path) && track.coverage.size() >= 4)
      contents.outlines[track.path] = OutlineOf(track.coverage);
  return contents;
}

MosaicOutline SurveyMosaicOutlineOf(const CScanSet& set, const std::vector<BottomPick>& bottom) {
  int groundLines = 0;
  // The ground-line count is required by CoverageOutline but not needed here.
  return OutlineOf(CoverageOutline(set, bottom, kSurveyThinningMetres, groundLines));
}
