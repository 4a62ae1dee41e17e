#include "engine/cell_runs.h"

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tovmir {
namespace {

#ifdef __SSE2__

// Sixteen cells fill nine vectors exactly; their tags lie at every ninth byte.
constexpr int kBlockCells = 16;
constexpr int kBlockVectors = sizeof(_qxvalue) * kBlockCells / sizeof(__m128i);
static_assert(kBlockVectors * sizeof(__m128i) == sizeof(_qxvalue) * kBlockCells);

// For each vector of a block, the bits of its bytes that are tags.
constexpr auto kTagBits = [] {
  std::array<int, kBlockVectors> bits = {};
  for (int cell = 0; cell < kBlockCells; ++cell) {
    const int byte = cell * static_cast<int>(sizeof(_qxvalue));
    bits[byte / 16] |= 1 << (byte % 16);
  }
  return bits;
}();

struct Block {
  __m128i vectors[kBlockVectors];
};

Block Load(const _qxvalue* cells) {
  Block block;
  const auto* bytes = reinterpret_cast<const __m128i*>(cells);
  for (int i = 0; i < kBlockVectors; ++i) block.vectors[i] = _mm_loadu_si128(bytes + i);
  return block;
}

void Store(const Block& block, _qxvalue* cells) {
  auto* bytes = reinterpret_cast<__m128i*>(cells);
  for (int i = 0; i < kBlockVectors; ++i) _mm_storeu_si128(bytes + i, block.vectors[i]);
}

bool HoldsText(const Block& block) {
  const __m128i text = _mm_set1_epi8(static_cast<char>(_qxvalue::Tag::kText));
  int found = 0;
  for (int i = 0; i < kBlockVectors; ++i) {
    found |= _mm_movemask_epi8(_mm_cmpeq_epi8(block.vectors[i], text)) & kTagBits[i];
  }
  return found != 0;
}

#endif

}  // namespace

void ClearCells(std::span<_qxvalue> cells) {
  _qxvalue* cell = cells.data();
  _qxvalue* const end = cell + cells.size();
#ifdef __SSE2__
  Block zeros;
  for (__m128i& vector : zeros.vectors) vector = _mm_setzero_si128();
  for (; end - cell >= kBlockCells; cell += kBlockCells) {
    if (HoldsText(Load(cell))) {
      for (int i = 0; i < kBlockCells; ++i) cell[i].Clear();
    }
    Store(zeros, cell);
  }
#endif
  for (; cell < end; ++cell) *cell = _qxvalue();
}

void CopyCells(std::span<const _qxvalue> from, _qxvalue* to) {
  const _qxvalue* cell = from.data();
  const _qxvalue* const end = cell + from.size();
#ifdef __SSE2__
  for (; end - cell >= kBlockCells; cell += kBlockCells, to += kBlockCells) {
    const Block source = Load(cell);
    if (HoldsText(source) || HoldsText(Load(to))) {
      std::copy_n(cell, kBlockCells, to);
    } else {
      Store(source, to);
    }
  }
#endif
  std::copy(cell, end, to);
}

}  // namespace tovmir
