// The cell in which every value of the formula language travels.
#pragma once

#include "tovmir/abi.h"

namespace tovmir {

// The one tolerance of equality, ordering, truth and rounding.
constexpr double kTolerance = 1e-8;

// Stands directly before the characters of a text. It carries its own way of being freed, so that
// the last cell to let go may live in a module with another heap.
struct SharedText {
  void (*destroy)(SharedText*);
  uint32_t count;
};

}  // namespace tovmir

#pragma pack(push, 1)

// Nothing, an integer, a double, a GBK text shared by reference count, or a pointer. A host or a
// plug-in may read, copy and set cells; only the library makes new texts, and a copy of a text
// must be gone before the library is unloaded.
class _qxvalue {
 public:
  enum class Tag : uint8_t { kEmpty = 0, kInt = 2, kDouble = 4, kText = 5, kReference = 6 };

  _qxvalue() noexcept {}
  explicit _qxvalue(int32_t value) noexcept { SetInt(value); }
  explicit _qxvalue(double value) noexcept { SetDouble(value); }
  explicit _qxvalue(const char* text) { SetString(text); }
  _qxvalue(const _qxvalue& other) noexcept { *this = other; }
  ~_qxvalue() { Clear(); }

  _qxvalue& operator=(const _qxvalue& other) noexcept {
    const Payload payload = other.m_payload;
    // Taken before the old content goes, so that a cell survives being assigned to itself.
    if (other.IsText()) tovmir::AtomicAdd(&other.Shared()->count, 1);
    Become(other.m_tag);
    m_payload = payload;
    return *this;
  }

  Tag GetTag() const { return m_tag; }
  bool IsEmpty() const { return m_tag == Tag::kEmpty; }
  bool IsInt() const { return m_tag == Tag::kInt; }
  bool IsDouble() const { return m_tag == Tag::kDouble; }
  bool IsNumber() const { return IsDouble() || IsInt(); }
  bool IsText() const { return m_tag == Tag::kText; }

  void Clear() { Become(Tag::kEmpty); }
  void SetBool(bool value) { SetInt(value ? 1 : 0); }

  void SetInt(int32_t value) {
    Become(Tag::kInt);
    m_payload.integer = value;
  }

  void SetDouble(double value) {
    Become(Tag::kDouble);
    m_payload.number = value;
  }

  void SetPtr(void* pointer) {
    Become(Tag::kReference);
    m_payload.pointer = pointer;
  }

  // Copies the text; null empties the cell. Not exported.
  void SetString(const char* text);
  void SetString(const char* text, size_t length);

  // Truncates after a nudge away from zero, so that 2.999999999 reads as 3. A number beyond 32 bits
  // reads as the nearest integer that fits, and anything else as 0.
  int32_t ToInt() const {
    if (IsInt()) return m_payload.integer;
    const double number = ToDouble();
    const double nudged = number > 0 ? number + tovmir::kTolerance : number - tovmir::kTolerance;
    if (nudged > INT32_MIN && nudged < INT32_MAX) return static_cast<int32_t>(nudged);
    return nudged > 0 ? INT32_MAX : nudged < 0 ? INT32_MIN : 0;
  }

  int32_t ToId() const { return IsInt() ? m_payload.integer : -1; }

  double ToDouble() const {
    if (IsDouble()) return m_payload.number;
    return IsInt() ? m_payload.integer : 0;
  }

  bool ToBool() const {
    const double number = ToDouble();
    return number >= tovmir::kTolerance || number <= -tovmir::kTolerance;
  }

  const char* ToString() const { return IsText() ? m_payload.text.characters : ""; }
  void* GetPtr() const { return m_tag == Tag::kReference ? m_payload.pointer : nullptr; }

  // Integers wrap; what is no number has no negative.
  void Negate(_qxvalue& target) const {
    if (IsInt()) {
      target.SetInt(static_cast<int32_t>(0u - static_cast<uint32_t>(m_payload.integer)));
    } else if (IsDouble()) {
      target.SetDouble(-m_payload.number);
    } else {
      target.Clear();
    }
  }

 private:
  struct Text {
    char* characters;
#if TOVMIR_32_BIT
    uint32_t* count;
#endif
  };

  union Payload {
    uint64_t bits;
    int32_t integer;
    double number;
    Text text;
    void* pointer;
  };

  tovmir::SharedText* Shared() const {
    return reinterpret_cast<tovmir::SharedText*>(m_payload.text.characters) - 1;
  }

  TOVMIR_COLD void ReleaseText() {
    tovmir::SharedText* shared = Shared();
    if (tovmir::AtomicAdd(&shared->count, -1) == 0) shared->destroy(shared);
  }

  void Become(Tag tag) {
    if (IsText()) ReleaseText();
    m_tag = tag;
  }

  static void PinLayout() {
    static_assert(sizeof(_qxvalue) == 9, "a cell is 9 bytes in every build");
    TOVMIR_PIN_OFFSET(_qxvalue, m_tag, 0);
    TOVMIR_PIN_OFFSET(_qxvalue, m_payload, 1);
  }

  Tag m_tag = Tag::kEmpty;
  Payload m_payload = {};
};

#pragma pack(pop)
