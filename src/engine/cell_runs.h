// Runs of cells emptied and copied as bytes where they hold no text. A text cell owns a share of
// its characters, so it must be released or shared one cell at a time; a run without one is plain
// data.
#pragma once

#include <span>

#include "tovmir/value.h"

namespace tovmir {

// Empties every cell. An emptied cell's payload is zero.
void ClearCells(std::span<_qxvalue> cells);

// Empties the text cells and leaves the others as they are.
void ReleaseTexts(std::span<_qxvalue> cells);

// Empties cells that hold no text, as bytes.
void ZeroCells(std::span<_qxvalue> cells);

// Copies `from` over as many cells from `to` on, as the cells' assignment does. The runs must not
// overlap.
void CopyCells(std::span<const _qxvalue> from, _qxvalue* to);

}  // namespace tovmir
