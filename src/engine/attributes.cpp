/*
 * Turns style and colour words into the fields of an output line. A word that carries its number
 * in its text, such as PRECISION3, is looked up in a keyword table by ApplyAttrKeyword, while a
 * word known by its id, with separate arguments, goes through ApplyStyleWord. Both hand plain
 * numbers to SetAttribute, which clamps them to the range of their field. Colours bypass that
 * clamping and are packed with blue in the highest of three bytes and red in the lowest.
 */
#include "engine/attributes.h"

#include <algorithm>
#include <charconv>

#include "engine/formular.h"

namespace tovmir {
namespace {

constexpr size_t kColorDigits = 6;
constexpr int kMaxAlign = 2;
constexpr int kMaxPrecision = 10;
constexpr int kMaxLineThick = 9;

// A style word's id less this is its draw type.
constexpr int kStyleIdOffset = 6450;

struct AttrKeyword {
  std::string_view prefix;
  Id id;
  size_t minDigits = 1;
  size_t maxDigits = 1;
  int base = 10;
};

// The first row whose prefix and digits both fit wins. PRECIS also begins PRECISION3, but leaves
// ION3, four characters where one is allowed, so the search goes on to the PRECISION row.
constexpr AttrKeyword kAttrKeywords[] = {
    {"COLOR", Id::kColor, kColorDigits, kColorDigits, 16},
    {"ALIGN", Id::kAlign},
    {"VALIGN", Id::kVAlign},
    {"PRECIS", Id::kPrecision},
    {"PRECISION", Id::kPrecision},
    {"LINETHICK", Id::kLineThick},
    {"FONTSIZE", Id::kFontSize, 1, 2},
};

bool AreDigits(std::string_view text, int base) {
  // The first `base` characters of the list are the digits of that base. An empty text passes, so
  // callers check the length themselves.
  return text.find_first_not_of(std::string_view("0123456789ABCDEF", base)) == text.npos;
}

uint32_t ReadDigits(std::string_view digits, int base) {
  uint32_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  return value;
}

const AttrKeyword* FindAttrKeyword(std::string_view word) {
  for (const AttrKeyword& keyword : kAttrKeywords) {
    if (!word.starts_with(keyword.prefix)) continue;
    const std::string_view digits = word.substr(keyword.prefix.size());
    if (digits.size() >= keyword.minDigits && digits.size() <= keyword.maxDigits &&
        AreDigits(digits, keyword.base)) {
      return &keyword;
    }
  }
  return nullptr;
}

// False when `id` is no attribute with a number.
bool SetAttribute(Id id, int value, _outputdata& line) {
  // Clamping comes before the narrowing to a byte, so a font size of 300 becomes 255 and not 44,
  // and -1 becomes 0.
  const auto atMost = [value](int limit) {
    return static_cast<uint8_t>(std::clamp(value, 0, limit));
  };
  switch (id) {
    case Id::kAlign:
      line.align = atMost(kMaxAlign);
      return true;
    case Id::kVAlign:
      line.valign = atMost(kMaxAlign);
      return true;
    case Id::kFontSize:
      line.fontSize = atMost(UINT8_MAX);
      return true;
    case Id::kPrecision:
      line.precision = atMost(kMaxPrecision);
      return true;
    case Id::kLineThick:
      line.lineThick = atMost(kMaxLineThick);
      return true;
    default:
      return false;
  }
}

uint32_t ColorOf(const CFormular& f, Id id, std::span<const _qxvalue> args) {
  switch (id) {
    case Id::kColor:
      return ParseHexColor(args[0].ToString());
    case Id::kColorRgb:
      return MakeColor(args[0].ToInt(), args[1].ToInt(), args[2].ToInt());
    case Id::kSysColor:
      return f.HostQuery(args[0].ToInt());
    default:
      return NamedColor(id);
  }
}

}  // namespace

uint32_t ParseHexColor(std::string_view text) {
  return text.size() == kColorDigits && AreDigits(text, 16) ? ReadDigits(text, 16) : 0;
}

uint32_t MakeColor(int red, int green, int blue) {
  // The masks keep a component out of its neighbours' bytes: 300 counts as 44. Red 255, green 165
  // and blue 0 give 0x00A5FF.
  return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}

uint32_t NamedColor(Id id) {
  constexpr std::pair<Id, uint32_t> kColors[] = {
      {Id::kColorRed, 0x0000FF},    {Id::kColorGreen, 0x00FF00},  {Id::kColorBlue, 0xFF0000},
      {Id::kColorYellow, 0x00FFFF}, {Id::kColorOrange, 0x00A5FF}, {Id::kColorPurple, 0x800080},
      {Id::kColorBlack, 0x000000},  {Id::kColorWhite, 0xFFFFFF},  {Id::kColorMagenta, 0xFF00FF},
      {Id::kColorCyan, 0xFFFF00},   {Id::kColorGray, 0x808080},
  };
  for (const auto& [name, color] : kColors) {
    if (name == id) return color;
  }
  return 0;
}

Id GetAttrKeyword(std::string_view word) {
  const AttrKeyword* keyword = FindAttrKeyword(word);
  return keyword ? keyword->id : Id::kNone;
}

uint32_t AttrKeywordValue(std::string_view word) {
  const AttrKeyword* keyword = FindAttrKeyword(word);
  return keyword ? ReadDigits(word.substr(keyword->prefix.size()), keyword->base) : 0;
}

// ALIGN5 ends up with the default alignment here, whereas the same number given as an argument to
// ApplyStyleWord is clamped to 2.
void ApplyAttrKeyword(std::string_view word, CaclOutPut& output) {
  const Id id = GetAttrKeyword(word);
  int value = static_cast<int>(AttrKeywordValue(word));
  // Written this way, an unknown alignment is the default one and not the nearest.
  if (id == Id::kAlign && value > kMaxAlign) value = _outputdata().align;
  if (id == Id::kVAlign && value > kMaxAlign) value = _outputdata().valign;
  // SetAttribute declines a colour, whose value is then stored unclamped.
  if (!SetAttribute(id, value, output.line)) output.line.color = value;
}

void ApplyStyleWord(const CFormular& f, Id id, std::span<const _qxvalue> args, CaclOutPut& output) {
  // The tests go from the highest ids down and depend on the order of the enumeration: colours
  // start at kColor, and draw types lie from kNoDraw up to there.
  if (id >= Id::kColor) {
    output.line.color = static_cast<int32_t>(ColorOf(f, id, args));
  } else if (id >= Id::kNoDraw) {
    output.SetCompiledDrawType(static_cast<uint8_t>(ToNumber(id) - kStyleIdOffset));
  } else if (id == Id::kAutoHide) {
    output.autoHide = true;
  } else {
    SetAttribute(id, args[0].ToInt(), output.line);
  }
}

}  // namespace tovmir
