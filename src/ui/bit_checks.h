// Check boxes that stand for bits of one word of a record.
#pragma once

#include <cstdint>
#include <span>

#include "ui/framework/dialog.h"

namespace tovmir::ui {

struct BitCheck {
  int id;
  uint16_t bit;
};

// Checks each box whose bit the word has.
inline void ShowBits(const Dialog& dialog, std::span<const BitCheck> checks, uint16_t word) {
  for (const BitCheck& check : checks) {
    if (word & check.bit) SendMessageW(dialog.Item(check.id), BM_SETCHECK, BST_CHECKED, 0);
  }
}

// Sets each bit whose box is checked and clears the others; bits without a box stay.
inline void ReadBits(const Dialog& dialog, std::span<const BitCheck> checks, uint16_t& word) {
  for (const BitCheck& check : checks) {
    if (SendMessageW(dialog.Item(check.id), BM_GETCHECK, 0, 0) == BST_CHECKED) {
      word |= check.bit;
    } else {
      word &= ~check.bit;
    }
  }
}

}  // namespace tovmir::ui
