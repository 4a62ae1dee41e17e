// Bit k of the tables, which count from 1, is bit k - 1 of a number. The left half is the low one.
#include "store/des.h"

#include <bit>
#include <span>
#include <utility>

namespace tovmir {
namespace {

// clang-format off
constexpr uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10,  2, 60, 52, 44, 36, 28, 20, 12,  4,
    62, 54, 46, 38, 30, 22, 14,  6, 64, 56, 48, 40, 32, 24, 16,  8,
    57, 49, 41, 33, 25, 17,  9,  1, 59, 51, 43, 35, 27, 19, 11,  3,
    61, 53, 45, 37, 29, 21, 13,  5, 63, 55, 47, 39, 31, 23, 15,  7};

constexpr uint8_t kFinalPermutation[64] = {
    40,  8, 48, 16, 56, 24, 64, 32, 39,  7, 47, 15, 55, 23, 63, 31,
    38,  6, 46, 14, 54, 22, 62, 30, 37,  5, 45, 13, 53, 21, 61, 29,
    36,  4, 44, 12, 52, 20, 60, 28, 35,  3, 43, 11, 51, 19, 59, 27,
    34,  2, 42, 10, 50, 18, 58, 26, 33,  1, 41,  9, 49, 17, 57, 25};

constexpr uint8_t kRoundPermutation[32] = {
    16,  7, 20, 21, 29, 12, 28, 17,  1, 15, 23, 26,  5, 18, 31, 10,
     2,  8, 24, 14, 32, 27,  3,  9, 19, 13, 30,  6, 22, 11,  4, 25};

constexpr uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17,  9,  1, 58, 50, 42, 34, 26, 18,
    10,  2, 59, 51, 43, 35, 27, 19, 11,  3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15,  7, 62, 54, 46, 38, 30, 22,
    14,  6, 61, 53, 45, 37, 29, 21, 13,  5, 28, 20, 12,  4};

constexpr uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24,  1,  5,  3, 28, 15,  6, 21, 10,
    23, 19, 12,  4, 26,  8, 16,  7, 27, 20, 13,  2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr int kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr uint8_t kSBoxes[8][4][16] = {
    {{14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7},
     { 0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8},
     { 4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0},
     {15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13}},
    {{15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10},
     { 3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5},
     { 0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15},
     {13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9}},
    {{10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8},
     {13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1},
     {13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7},
     { 1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12}},
    {{ 7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15},
     {13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9},
     {10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4},
     { 3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14}},
    {{ 2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9},
     {14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6},
     { 4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14},
     {11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3}},
    {{12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11},
     {10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8},
     { 9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6},
     { 4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13}},
    {{ 4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1},
     {13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6},
     { 1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2},
     { 6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12}},
    {{13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7},
     { 1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2},
     { 7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8},
     { 2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11}}};
// clang-format on

constexpr uint64_t Permute(uint64_t bits, std::span<const uint8_t> table) {
  uint64_t permuted = 0;
  for (size_t i = 0; i < table.size(); ++i) permuted |= (bits >> (table[i] - 1) & 1) << i;
  return permuted;
}

// A permutation of a block, done four bits at a time.
class BlockPermutation {
 public:
  constexpr explicit BlockPermutation(std::span<const uint8_t> table) {
    for (int group = 0; group < 16; ++group) {
      for (uint64_t bits = 0; bits < 16; ++bits) {
        m_images[group][bits] = Permute(bits << 4 * group, table);
      }
    }
  }

  uint64_t operator()(uint64_t block) const {
    uint64_t permuted = 0;
    for (int group = 0; group < 16; ++group) permuted |= m_images[group][block >> 4 * group & 15];
    return permuted;
  }

 private:
  uint64_t m_images[16][16] = {};
};

constexpr BlockPermutation kInitial(kInitialPermutation);
constexpr BlockPermutation kFinal(kFinalPermutation);

// What each S-box adds to a round's output for each group of six bits, permuted already.
constexpr auto kBoxOutputs = [] {
  std::array<std::array<uint32_t, 64>, 8> outputs = {};
  constexpr uint8_t kRowBits[] = {6, 1};
  constexpr uint8_t kColumnBits[] = {5, 4, 3, 2};
  for (int box = 0; box < 8; ++box) {
    for (int bits = 0; bits < 64; ++bits) {
      const uint64_t entry = kSBoxes[box][Permute(bits, kRowBits)][Permute(bits, kColumnBits)];
      outputs[box][bits] = static_cast<uint32_t>(Permute(entry << 4 * box, kRoundPermutation));
    }
  }
  return outputs;
}();

uint32_t RoundFunction(uint32_t half, uint64_t roundKey) {
  uint32_t output = 0;
  for (int box = 0; box < 8; ++box) {
    // The expansion gives each box its own four bits and their two neighbours.
    output |= kBoxOutputs[box][(std::rotr(half, 4 * box - 1) ^ roundKey >> 6 * box) & 63];
  }
  return output;
}

struct Halves {
  uint32_t left;
  uint32_t right;
};

}  // namespace

DesKey::DesKey(uint64_t key) {
  constexpr int kHalfBits = 28;
  constexpr uint64_t kHalfMask = (1 << kHalfBits) - 1;
  const auto rotate = [](uint64_t half, int count) {
    return (half >> count | half << (kHalfBits - count)) & kHalfMask;
  };

  uint64_t bits = Permute(key, kPermutedChoice1);
  for (size_t round = 0; round < m_roundKeys.size(); ++round) {
    const int count = kKeyShifts[round];
    bits = rotate(bits & kHalfMask, count) | rotate(bits >> kHalfBits, count) << kHalfBits;
    m_roundKeys[round] = Permute(bits, kPermutedChoice2);
  }
}

uint64_t DesKey::Encipher(uint64_t block) const {
  auto [left, right] = std::bit_cast<Halves>(kInitial(block));
  for (const uint64_t key : m_roundKeys) {
    left = std::exchange(right, left ^ RoundFunction(right, key));
  }
  return kFinal(std::bit_cast<uint64_t>(Halves{left, right}));
}

uint64_t DesKey::Decipher(uint64_t block) const {
  auto [left, right] = std::bit_cast<Halves>(kInitial(block));
  for (auto key = m_roundKeys.rbegin(); key != m_roundKeys.rend(); ++key) {
    right = std::exchange(left, right ^ RoundFunction(left, *key));
  }
  return kFinal(std::bit_cast<uint64_t>(Halves{left, right}));
}

}  // namespace tovmir
