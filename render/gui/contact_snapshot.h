#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

class CScanSet;
class CDisplayRendering;

// A contact's snapshot: the magnifier's picture of `size` x `size` pixels round row column `column`
// of line `line` (two pixels per sample each way, in the current colour map), with its scale bands
// and a ring round the centre. Null when the line is not in the set.
QImage ContactSnapshot(const CScanSet& set, int line, int column, int size,
                       const CDisplayRendering* display = nullptr);

// The same as PNG bytes; empty when there is no picture.
std::vector<uint8_t> ContactSnapshotPng(const CScanSet& set, int line, int column, int size,
                                        const CDisplayRendering* display = nullptr);

// The size the viewer and qztool store snapshots at.
inline constexpr int kContactSnapshotSize = 256;
