// The nine swatches painted as one block, for a presenter that shows them in the
// toolkit's stead: through the panels' own painting (QPainter), or from a template read
// off that painting once (core/swatch_block.h), which gives the same pixels without the
// toolkit.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <array>
#include <optional>

#include "core/sampler.h"
#include "core/swatch_block.h"
#include "ui/panel.h"

namespace kemro {

using Swatches = std::array<Panel*, kPanelCount>;

// The panels as they paint themselves, overlapping as they do (the later on top), into
// `into`, whose top-left is `origin` in the panels' parent; with their own colours or the
// ones given.
void PaintSwatches(const Swatches& panels, QPoint origin, QImage& into,
                   const std::array<QColor, kPanelCount>* fills);

// The template of the block the panels cover within `area` (their parent's coordinates);
// none where the template does not give the toolkit's own pixels for every colour tried.
std::optional<SwatchBlock> SwatchTemplate(const Swatches& panels, QRect area);

}  // namespace kemro
