// The block cipher of the older files. It has the tables of DES (FIPS 46-3), but counts the bits of
// a byte and of an S-box entry from the least significant, and does not exchange the halves after
// the last round. No standard implementation can stand in for it.
#pragma once

#include <array>
#include <cstdint>

namespace tovmir {

// A key or a block is its eight bytes read as a little-endian number.
class DesKey {
 public:
  explicit DesKey(uint64_t key);

  uint64_t Encipher(uint64_t block) const;
  uint64_t Decipher(uint64_t block) const;

 private:
  std::array<uint64_t, 16> m_roundKeys;
};

}  // namespace tovmir
