/*
 * Clears, tests and copies runs of cells, taking whole blocks as vectors and turning to single
 * cells where a text is involved. The routines that look at tags work in up to three stages, 32
 * cells at a time, then 16, then one by one, each stage starting where the one before stopped.
 * Masks pick the tag bytes out of a block, so that one comparison judges several cells. Which
 * stages exist depends on the build, and the widest one also on the processor, but the outcome is
 * the same.
 */
#include "engine/cell_runs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace tovmir {
namespace {

// Empties those of `count` cells that hold a text.
void ReleaseEach(_qxvalue* cells, int count) {
  for (int i = 0; i < count; ++i) {
    if (cells[i].IsText()) cells[i].Clear();
  }
}

#ifdef __SSE2__

// Sixteen cells fill nine vectors exactly; their tags lie at every ninth byte.
constexpr int kBlockCells = 16;
constexpr int kBlockVectors = sizeof(_qxvalue) * kBlockCells / sizeof(__m128i);
static_assert(kBlockVectors * sizeof(__m128i) == sizeof(_qxvalue) * kBlockCells);

// For each vector of a block, the bits of its bytes that are tags.
constexpr auto kTagBits = [] {
  // With nine bytes a cell, the tags of cells 0 and 1 are bytes 0 and 9, both in vector 0, which
  // gets the bits 0x201. The tag of cell 2 is byte 18, which is bit 2 of vector 1.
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
  // Cells are nine bytes long and start at any address, so the loads must be the unaligned kind.
  for (int i = 0; i < kBlockVectors; ++i) block.vectors[i] = _mm_loadu_si128(bytes + i);
  return block;
}

void Store(const Block& block, _qxvalue* cells) {
  auto* bytes = reinterpret_cast<__m128i*>(cells);
  for (int i = 0; i < kBlockVectors; ++i) _mm_storeu_si128(bytes + i, block.vectors[i]);
}

// The bits of the block's tags that equal `tag`, one for each vector.
int TagsEqualTo(const Block& block, _qxvalue::Tag tag, int vector) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(tag));
  // A payload byte may happen to equal the tag; the mask drops the bytes that are not tags.
  return _mm_movemask_epi8(_mm_cmpeq_epi8(block.vectors[vector], wanted)) & kTagBits[vector];
}

bool AllDoublesIn(const Block& block) {
  int missing = 0;
  for (int i = 0; i < kBlockVectors; ++i) {
    // The matches are a subset of the tag bits, so the exclusive or leaves exactly the tags that
    // are not kDouble.
    missing |= TagsEqualTo(block, _qxvalue::Tag::kDouble, i) ^ kTagBits[i];
  }
  return missing == 0;
}

bool HoldsText(const Block& block) {
  int found = 0;
  for (int i = 0; i < kBlockVectors; ++i) found |= TagsEqualTo(block, _qxvalue::Tag::kText, i);
  return found != 0;
}

#ifdef TOVMIR_WIDE_RUNS
// The same on processors that have 32-byte vectors: 32 cells fill nine of them.
constexpr int kWideCells = 32;

constexpr auto kWideTagBits = [] {
  // The bits are unsigned because the top one is used: the tag of cell 7 is byte 63, bit 31 of
  // vector 1.
  std::array<uint32_t, kBlockVectors> bits = {};
  for (int cell = 0; cell < kWideCells; ++cell) {
    const int byte = cell * static_cast<int>(sizeof(_qxvalue));
    bits[byte / 32] |= uint32_t{1} << (byte % 32);
  }
  return bits;
}();

struct WideBlock {
  __m256i vectors[kBlockVectors];
};

// The attribute lets this function use AVX2 whatever the rest of the build targets, so it may run
// only after HasWideVectors has said yes. The same holds for the other functions marked so.
[[gnu::target("avx2")]] WideBlock LoadWide(const _qxvalue* cells) {
  WideBlock block;
  const auto* bytes = reinterpret_cast<const __m256i*>(cells);
  for (int i = 0; i < kBlockVectors; ++i) block.vectors[i] = _mm256_loadu_si256(bytes + i);
  return block;
}

[[gnu::target("avx2")]] void StoreWide(const WideBlock& block, _qxvalue* cells) {
  auto* bytes = reinterpret_cast<__m256i*>(cells);
  for (int i = 0; i < kBlockVectors; ++i) _mm256_storeu_si256(bytes + i, block.vectors[i]);
}

[[gnu::target("avx2")]] uint32_t TagsEqualTo(const WideBlock& block, _qxvalue::Tag tag,
                                             int vector) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(tag));
  return static_cast<uint32_t>(
             _mm256_movemask_epi8(_mm256_cmpeq_epi8(block.vectors[vector], wanted))) &
         kWideTagBits[vector];
}

[[gnu::target("avx2")]] bool HoldsText(const WideBlock& block) {
  uint32_t found = 0;
  for (int i = 0; i < kBlockVectors; ++i) found |= TagsEqualTo(block, _qxvalue::Tag::kText, i);
  return found != 0;
}

[[gnu::target("avx2")]] bool AllDoublesIn(const WideBlock& block) {
  uint32_t missing = 0;
  for (int i = 0; i < kBlockVectors; ++i) {
    missing |= TagsEqualTo(block, _qxvalue::Tag::kDouble, i) ^ kWideTagBits[i];
  }
  return missing == 0;
}

// The cells that are looked at, released or copied, from the first on, in whole blocks; a look
// stops at the first block that answers it.
[[gnu::target("avx2")]] size_t DoublesWide(const _qxvalue* cells, size_t count, bool& all) {
  size_t done = 0;
  // `done` never passes `count`, so the unsigned difference cannot wrap round.
  for (; count - done >= kWideCells; done += kWideCells) {
    if (!AllDoublesIn(LoadWide(cells + done))) {
      // Written only on failure, so the caller must set `all` to true beforehand.
      all = false;
      break;
    }
  }
  return done;
}

[[gnu::target("avx2")]] size_t TextsWide(const _qxvalue* cells, size_t count, bool& any) {
  size_t done = 0;
  for (; count - done >= kWideCells; done += kWideCells) {
    if (HoldsText(LoadWide(cells + done))) {
      any = true;
      break;
    }
  }
  return done;
}

[[gnu::target("avx2")]] size_t ReleaseWide(_qxvalue* cells, size_t count) {
  size_t done = 0;
  for (; count - done >= kWideCells; done += kWideCells) {
    _qxvalue* const block = cells + done;
    if (HoldsText(LoadWide(block))) ReleaseEach(block, kWideCells);
  }
  return done;
}

[[gnu::target("avx2")]] size_t CopyWide(const _qxvalue* from, size_t count, _qxvalue* to) {
  size_t done = 0;
  for (; count - done >= kWideCells; done += kWideCells) {
    const WideBlock source = LoadWide(from + done);
    // Both sides matter: a text in the source needs its characters shared, and one in the target
    // needs its share given up. Either sends the block through the cells' own assignment.
    if (HoldsText(source) || HoldsText(LoadWide(to + done))) {
      std::copy_n(from + done, kWideCells, to + done);
    } else {
      StoreWide(source, to + done);
    }
  }
  return done;
}

#endif
#endif

}  // namespace

#ifdef TOVMIR_WIDE_RUNS
bool HasWideVectors() {
  static const bool has = [] {
    // The explicit call makes the query valid even when it comes from a static initialiser, before
    // the runtime has set up its processor data.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

void ClearCells(std::span<_qxvalue> cells) {
  // Texts go first: once their bytes were zeroed, nothing could find the characters to give up
  // their share.
  ReleaseTexts(cells);
  ZeroCells(cells);
}

void ReleaseTexts(std::span<_qxvalue> cells) {
  _qxvalue* cell = cells.data();
  _qxvalue* const end = cell + cells.size();
#ifdef TOVMIR_WIDE_RUNS
  // Of 120 cells, this stage takes 96, the next one 16, and the last 8 are looked at singly.
  if (HasWideVectors()) cell += ReleaseWide(cell, cells.size());
#endif
#ifdef __SSE2__
  for (; end - cell >= kBlockCells; cell += kBlockCells) {
    if (HoldsText(Load(cell))) ReleaseEach(cell, kBlockCells);
  }
#endif
  ReleaseEach(cell, static_cast<int>(end - cell));
}

void ZeroCells(std::span<_qxvalue> cells) {
  // An empty span may have a null pointer, which memset must not be given even for zero bytes.
  if (cells.empty()) return;
  std::memset(static_cast<void*>(cells.data()), 0, cells.size_bytes());
}

bool AllDoubles(std::span<const _qxvalue> cells) {
  const _qxvalue* cell = cells.data();
  const _qxvalue* const end = cell + cells.size();
#ifdef TOVMIR_WIDE_RUNS
  if (HasWideVectors()) {
    bool all = true;
    cell += DoublesWide(cell, cells.size(), all);
    // The returned count stops short of the failing block, but is of no use once the answer is
    // known.
    if (!all) return false;
  }
#endif
#ifdef __SSE2__
  for (; end - cell >= kBlockCells; cell += kBlockCells) {
    if (!AllDoublesIn(Load(cell))) return false;
  }
#endif
  // An empty run counts as all doubles.
  return std::all_of(cell, end, [](const _qxvalue& one) { return one.IsDouble(); });
}

bool HoldsAnyText(std::span<const _qxvalue> cells) {
  const _qxvalue* cell = cells.data();
  const _qxvalue* const end = cell + cells.size();
#ifdef TOVMIR_WIDE_RUNS
  if (HasWideVectors()) {
    bool any = false;
    cell += TextsWide(cell, cells.size(), any);
    if (any) return true;
  }
#endif
#ifdef __SSE2__
  for (; end - cell >= kBlockCells; cell += kBlockCells) {
    if (HoldsText(Load(cell))) return true;
  }
#endif
  // At most 15 cells are left here when the vector stages are built, and an empty run holds no
  // text.
  return std::any_of(cell, end, [](const _qxvalue& one) { return one.IsText(); });
}

void CopyCells(std::span<const _qxvalue> from, _qxvalue* to) {
  const _qxvalue* cell = from.data();
  const _qxvalue* const end = cell + from.size();
#ifdef TOVMIR_WIDE_RUNS
  if (HasWideVectors()) {
    // Both pointers must advance by the same count, or the later stages would pair the wrong
    // cells.
    const size_t done = CopyWide(cell, from.size(), to);
    cell += done;
    to += done;
  }
#endif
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
  // The rest goes through assignment, which copes with texts on either side.
  std::copy(cell, end, to);
}

}  // namespace tovmir
