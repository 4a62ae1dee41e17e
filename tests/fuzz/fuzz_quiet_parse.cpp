// The editor's services on any text: the quiet parse, the relexing of a visible range after an
// edit, the colours, the word classes, the tips and the parsing of a user function's header.
//
// The input is the text before an edit, a NUL, and the text after it; two bytes before the first
// text choose the visible range and the caret.
#include "engine/formular.h"
#include "engine/text.h"
#include "fuzz_support.h"
#include "store/func_desc.h"
#include "ui/controls/syntax_rules.h"

using namespace tovmir;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::StoreDisk store;
  store.Load();
  return 0;
}

namespace {

void Explore(const CFormular& formula, std::wstring_view wide, int caret) {
  ui::ColorWords(formula, 0, 0, [](int, int, uint32_t) {});
  _worditem word;
  for (int index = 0; formula.GetNextWordItem(word, index);) {
    formula.ClassifyName(word);
    formula.GetWordClass(word.text, word.start);
    ui::MakeTip(ui::HoverWord(word));
  }
  formula.FindWordAtPos(caret);
  ui::FindOpenParen(wide, caret);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int first = data[0];
  const int span = data[1];
  const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t cut = rest.find('\0');
  const std::string before = rest.substr(0, cut);
  const std::string after = cut == std::string::npos ? before : rest.substr(cut + 1);

  CFormular formula;
  formula.SetIndex(nullptr, before.c_str());
  formula.ParseQuiet();
  std::wstring wide = GbkToWideStd(before);
  Explore(formula, wide, first);

  // As the control does after a key: the new text, and its visible lines lexed again.
  wide = GbkToWideStd(after);
  const std::string gbk = WideToGbkStd(wide);
  formula.SetIndex(nullptr, gbk.c_str());
  const auto [from, to] = ui::VisibleBytes(wide, first, span == 255 ? -1 : first + span);
  formula.RelexRange(from, to);
  ui::ColorWords(formula, from, 0, [](int, int, uint32_t) {});
  Explore(formula, wide, first + span);

  // As the user-function page reads a header.
  CFormular header(nullptr, gbk.c_str());
  if (header.Lex()) header.ParseFunctionDecl();
  return 0;
}
