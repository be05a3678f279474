#pragma once

#include <cstdint>
#include <span>

#include "mosaic/mosaic.h"

// The mosaic's loops four lanes at a time with AVX2. Each does the very IEEE operations of the plain
// loop it stands in for (none fused), so its results are that loop's to the last bit; the plain loop
// finishes what a kernel leaves. Call them only where HasAvx2() (base/cpu_features.h).
#if defined(__x86_64__) || defined(__i386__)

// SlantToGround's cells from 0 on, while all four of a step lie within the samples; returns the first
// cell not done. altitude2 is the altitude squared; values.size() must fit 31 bits.
int GroundCellsAvx2(std::span<const uint8_t> values, double spacing, double altitude2, double groundSpacing,
                    std::span<uint8_t> out);

// The same cells of a channel's display bytes (DisplayByte of samples[j] against levels[j], floor f),
// working out only the bytes the cells take.
int GroundCellsDisplayAvx2(std::span<const uint8_t> samples, const double* levels, int floor, double spacing,
                           double altitude2, double groundSpacing, std::span<uint8_t> out);

// CMosaic::PutSide's cells 0 .. 4m - 1 (the most a multiple of four allows within `count`, at most
// 65534, so that every cell has a rank of its own) into the tiles of a width x height grid (at most
// 2^19 tiles); returns 4m.
int DrawSideCellsAvx2(const MosaicSide& side, const uint8_t* cells, int count, int width, int height,
                      CMosaicTiles& tiles);

#endif
