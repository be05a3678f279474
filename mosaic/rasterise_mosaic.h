#pragma once

#include <functional>
#include <vector>

#include "mosaic/mosaic.h"
#include "mosaic/mosaic_plan.h"
#include "scan/bottom_track.h"
#include "scan/scan_set.h"

// Draws lines options.first..last of the set into `mosaic` (made for the plan's grid): each line's
// display row (fitting unfitted gains, as the waterfall does), corrected to ground ranges, with the
// ground between one line and the next filled with the earlier line. `progress` (0..1, false cancels)
// may be empty; returns false when cancelled. Different sets may be drawn into different mosaics on
// different threads at once.
bool RasteriseMosaic(CScanSet& set, const std::vector<BottomPick>& bottom, const MosaicOptions& options,
                     CMosaic& mosaic, const std::function<bool(double)>& progress = {});
// The same with the frames of lines first..last that the plan worked out (MosaicPlan::frames), which
// saves projecting every line a second time; other frames (of another count) are worked out afresh.
bool RasteriseMosaic(CScanSet& set, const std::vector<BottomPick>& bottom, const MosaicOptions& options,
                     const std::vector<MosaicLineFrame>& frames, CMosaic& mosaic,
                     const std::function<bool(double)>& progress = {});

// Draws every source of a survey into a layer of its own on the plan's grid (PlanSurveyMosaic; only the
// rows `mosaic` keeps), `jobs`
// recordings at a time, then joins the layers by options.overlap into `mosaic`. Each layer is drawn
// the same whichever thread draws it and they are joined in the order given, so the result does not
// depend on `jobs`. `progress` is called on the calling thread only; returns false when cancelled.
bool RasteriseSurvey(const std::vector<MosaicSource>& sources, const MosaicOptions& options,
                     const MosaicPlan& plan, int jobs, CMosaic& mosaic,
                     const std::function<bool(double)>& progress = {});
