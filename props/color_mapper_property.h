#pragma once

#include "props/fe_combo_property.h"

// Draws the preview of the colour map named text into rect: column i of the W columns in palette
// entry (i * 255) / W, two pixels left free at the top and the bottom, and the name over it in
// palette entry 255, 3 pixels in from either side and elided at the right. A name that is no map
// ("Custom Color") previews in "Sepia". Leaves the painter as it found it.
void DrawColorMapPreview(QPainter& painter, const QRect& rect, const QString& text);

// A drop-down of colour-map names, each previewed in its own colours.
class CColorMapperProperty : public CFEComboProperty {
 public:
  using CFEComboProperty::CFEComboProperty;
  void DrawComboItem(QPainter& painter, const QRect& rect, const QString& text) const override;
};
