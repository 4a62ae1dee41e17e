// Runs of cells emptied and copied as bytes where they hold no text. A text cell owns a share of
// its characters, so it must be released or shared one cell at a time; a run without one is plain
// data.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>

#include "tovmir/value.h"

namespace tovmir {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Routines built a second time for the processor's 32-byte vectors run that build where it has
// them.
#define TOVMIR_WIDE_RUNS 1
bool HasWideVectors();
#endif

// Empties every cell. An emptied cell's payload is zero.
void ClearCells(std::span<_qxvalue> cells);

// Empties the text cells and leaves the others as they are.
void ReleaseTexts(std::span<_qxvalue> cells);

// Empties cells that hold no text, as bytes.
void ZeroCells(std::span<_qxvalue> cells);

// Copies `from` over as many cells from `to` on, as the cells' assignment does. The runs must not
// overlap.
void CopyCells(std::span<const _qxvalue> from, _qxvalue* to);

// Whether every cell holds a double; whether any holds a text.
bool AllDoubles(std::span<const _qxvalue> cells);
bool HoldsAnyText(std::span<const _qxvalue> cells);

// A cell's bytes: a tag and an unaligned payload. For loops that have made sure of the tags.
inline double DoubleIn(const _qxvalue& cell) {
  double value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&cell) + 1, sizeof value);
  return value;
}

// Over a cell that holds no text.
inline void PutDouble(_qxvalue& cell, double value) {
  auto* const bytes = reinterpret_cast<unsigned char*>(&cell);
  bytes[0] = static_cast<unsigned char>(_qxvalue::Tag::kDouble);
  std::memcpy(bytes + 1, &value, sizeof value);
}

inline void PutInt(_qxvalue& cell, int32_t value) {
  auto* const bytes = reinterpret_cast<unsigned char*>(&cell);
  bytes[0] = static_cast<unsigned char>(_qxvalue::Tag::kInt);
  std::memcpy(bytes + 1, &value, sizeof value);
}

// Runs of doubles that overwrite no text are computed a chunk at a time from the cells' bytes,
// without a test a cell: `fast(bar)` computes each cell of the bars [first, end) whose inputs are
// all doubles and whose cell holds no text, and `each(start, stop)` takes any other chunk.
template <class Fast, class Each>
void ByChunks(int first, int end, const _qxvalue* const* inputs, int inputCount, _qxvalue* cells,
              Fast fast, Each each) {
  constexpr int kChunk = 256;
  for (int start = first; start < end; start += kChunk) {
    const int stop = std::min(start + kChunk, end);
    const size_t count = static_cast<size_t>(stop - start);
    bool doubles = !HoldsAnyText({cells + start, count});
    for (int i = 0; doubles && i < inputCount; ++i) {
      doubles = AllDoubles({inputs[i] + start, count});
    }
    if (!doubles) {
      each(start, stop);
      continue;
    }
    for (int bar = start; bar < stop; ++bar) fast(bar);
  }
}

}  // namespace tovmir
