#include "engine/value.h"

#include <new>

void _qxvalue::SetString(const char* text) {
  if (text) {
    SetString(text, std::strlen(text));
  } else {
    Clear();
  }
}

void _qxvalue::SetString(const char* text, size_t length) {
  using tovmir::SharedText;
  auto* shared = new (::operator new(sizeof(SharedText) + length + 1))
      SharedText{[](SharedText* block) { ::operator delete(block); }, 1};
  char* characters = reinterpret_cast<char*>(shared + 1);
  // An empty text may come without any characters to copy from.
  if (length > 0) std::memcpy(characters, text, length);
  characters[length] = '\0';

  // Only now may the old text go: `text` can point into it.
  Become(Tag::kText);
  m_payload.text.characters = characters;
#if TOVMIR_32_BIT
  m_payload.text.count = &shared->count;
#endif
}
