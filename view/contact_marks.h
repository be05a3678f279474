#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;

// How a contact's mark looks wherever the viewer draws one (the waterfall, the magnifier): a yellow
// outline round the box it spans, or a ring round a mark too small to see as a box, and its name to
// the right of the outline's top.
inline const QColor kContactMarkColor(255, 220, 0);
// The ring's radius in pixels at one screen pixel per sample; the magnifier scales it with its zoom.
inline constexpr int kContactRingRadius = 6;

// Draws one mark over `outline` (its corners included) with the painter's font; the pen is set here.
// An outline no more than two radii wide and high becomes a ring of `ringRadius` round its centre.
// Returns the outline drawn (the ring's square for a ring).
QRect DrawContactMark(QPainter& painter, const QRect& outline, const QString& name, int ringRadius);
