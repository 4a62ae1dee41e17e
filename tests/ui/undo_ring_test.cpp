/*
 * Checks the undo ring, the records made for it, the conversions between character and byte
 * positions, tab expansion and the colour runs. Flat text holds one `\n` per line break and
 * positions count a break as one, while the records hold `\r\n`. State turns marked strings into
 * texts and selections, RecordFor makes a record from the states before and after an edit, and
 * Undone applies it to the later text, which must give back the earlier one. The last test joins
 * these steps with the merging in the ring.
 */
#include "ui/controls/undo_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/controls/color_runs.h"

namespace tovmir::ui {
namespace {

// The braces fill UNDOINFO in the order of its fields; a record that only removes text leaves
// `inserted` empty.
UNDOINFO Rec(int type, int position, std::wstring removed, std::wstring inserted = {}) {
  return {type, position, std::move(removed), std::move(inserted)};
}

// What the control does for an undo: the inserted text's positions give way to the removed text.
std::wstring Undone(const std::wstring& flat, const UNDOINFO& record) {
  const int size = static_cast<int>(flat.size());
  // Both ends are clamped to the text, since substr throws for a start beyond the size. Undoing a
  // paste of `A\r\nB` over `x` at 1 in `中A\nB\n`: PositionCount gives 3, so positions 1 to 4 give
  // way to `x` and `中x\n` comes back.
  const int start = std::min(record.position, size);
  const int end = std::min(start + PositionCount(record.inserted), size);
  return flat.substr(0, start) + FlattenLineBreaks(record.removed) + flat.substr(end);
}

TEST(UndoRing, FortyChangesLeaveTheNewestTwentyNine) {
  UndoRing ring;
  EXPECT_FALSE(ring.CanUndo());
  EXPECT_FALSE(ring.Pop());
  // The position doubles as the number of the change, so the pops tell which ones survived: 39
  // down to 11 are 29 changes, and 0 to 10 were dropped.
  for (int i = 0; i < 40; ++i) ring.AddUndo(Rec(kUndoInsert, i, {}, L"x"));
  for (int i = 39; i >= 11; --i) {
    ASSERT_TRUE(ring.CanUndo()) << i;
    EXPECT_EQ(ring.Pop()->position, i);
  }
  EXPECT_FALSE(ring.CanUndo());
  EXPECT_FALSE(ring.Pop());
  // The ring goes on working after it was emptied, across its wrap.
  ring.AddUndo(Rec(kUndoInsert, 7, {}, L"y"));
  EXPECT_EQ(ring.Pop()->position, 7);
  ring.AddUndo(Rec(kUndoInsert, 8, {}, L"y"));
  ring.Clear();
  EXPECT_FALSE(ring.CanUndo());
}

TEST(UndoRing, MergesRunsOfDeleteAndBackspaceOnly) {
  struct Case {
    const char* name;
    std::vector<UNDOINFO> added;
    std::vector<UNDOINFO> expected;  // newest first
  };
  // Type 3 is Delete, 4 Backspace and 5 typing. Deletes merge when they share a position, and the
  // later text is appended. A Backspace merges when it ends where the newest record starts, and
  // its text goes in front: `\r\n` at 5 covers one position and so reaches the `e` at 6, while `b`
  // at 3 ends at 4 and misses the `a` at 5.
  const Case cases[] = {
      {"five Deletes at one place",
       {Rec(3, 2, L"a"), Rec(3, 2, L"b"), Rec(3, 2, L"\r\n"), Rec(3, 2, L"中"), Rec(3, 2, L"d")},
       {Rec(3, 2, L"ab\r\n中d")}},
      {"five Backspaces towards the start",
       {Rec(4, 6, L"e"), Rec(4, 5, L"\r\n"), Rec(4, 4, L"中"), Rec(4, 3, L"\t"), Rec(4, 2, L"a")},
       {Rec(4, 2, L"a\t中\r\ne")}},
      {"Delete elsewhere", {Rec(3, 2, L"a"), Rec(3, 3, L"b")}, {Rec(3, 3, L"b"), Rec(3, 2, L"a")}},
      {"Backspace not adjacent",
       {Rec(4, 5, L"a"), Rec(4, 3, L"b")},
       {Rec(4, 3, L"b"), Rec(4, 5, L"a")}},
      {"Delete after Backspace",
       {Rec(4, 2, L"a"), Rec(3, 2, L"b")},
       {Rec(3, 2, L"b"), Rec(4, 2, L"a")}},
      {"typing does not merge",
       {Rec(5, 1, {}, L"a"), Rec(5, 2, {}, L"b")},
       {Rec(5, 2, {}, L"b"), Rec(5, 1, {}, L"a")}},
  };
  for (const Case& c : cases) {
    UndoRing ring;
    for (const UNDOINFO& record : c.added) ring.AddUndo(record);
    for (const UNDOINFO& want : c.expected) {
      const auto got = ring.Pop();
      // Stops before the empty result of a drained ring is dereferenced.
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(got->type, want.type) << c.name;
      EXPECT_EQ(got->position, want.position) << c.name;
      EXPECT_EQ(got->removed, want.removed) << c.name;
      EXPECT_EQ(got->inserted, want.inserted) << c.name;
    }
    // A record left here would mean that the ring kept apart what should have merged.
    EXPECT_FALSE(ring.CanUndo()) << c.name;
  }
}

TEST(UndoRing, ConvertsBetweenCharactersAndBytes) {
  // a 中 é tab b 一 ×: 1 2 2 1 1 2 2 bytes. GBK has the pinyin letters and the multiplication sign.
  const std::wstring text = L"a中\u00e9\tb\u4e00\u00d7";
  // The text has 7 characters but n runs to 8, so 11 stands twice: a position beyond the end
  // counts as the end.
  const int bytes[] = {0, 1, 3, 5, 6, 7, 9, 11, 11};
  for (int n = 0; n < 9; ++n) EXPECT_EQ(CharToByte(text, n), bytes[n]) << n;
  EXPECT_EQ(CharToByte(text, -3), 0);
  EXPECT_EQ(CharToByte(text, 9), static_cast<int>(WideToGbkStd(text).size()));
  struct Case {
    int b, chars;
  };
  // A byte inside a two-byte character gives the position after that character: `中` has bytes 1
  // and 2, so byte 2 gives 2, just as byte 3 does. Beyond the end the result stays at 7. A
  // negative offset comes back unchanged, whereas CharToByte turns one into 0.
  const Case toChars[] = {{0, 0}, {1, 1}, {2, 2},  {3, 2},  {4, 3},  {5, 3},
                          {7, 5}, {9, 6}, {11, 7}, {50, 7}, {-5, -5}};
  for (const Case& c : toChars) EXPECT_EQ(ByteToChar(text, c.b), c.chars) << c.b;
  EXPECT_EQ(ByteToChar(L"", 4), 0);
  // `\r\n`, `\r` and `\n` each count as one break, so four letters and three breaks make 7.
  EXPECT_EQ(PositionCount(L"A\r\nB\rC\nD"), 7);
  EXPECT_EQ(FlattenLineBreaks(L"A\r\nB\rC\nD"), L"A\nB\nC\nD");
  EXPECT_EQ(WithCrLf(L"A\nB"), L"A\r\nB");
}

TEST(UndoRing, ExpandsTabsToEveryThirdColumnThenEverySixth) {
  // The stops are multiples of 3 up to 96 and multiples of 6 from there. A tab that is already at
  // a stop goes on to the next one, as 3 to 6.
  const int cases[][2] = {{0, 3}, {3, 6}, {4, 6}, {95, 96}, {96, 102}, {100, 102}, {102, 108}};
  for (const auto& c : cases) EXPECT_EQ(NextTabColumn(c[0]), c[1]) << c[0];
  int column = 0;
  // `abcd` ends at column 4, so the first tab fills two columns up to 6; `x` ends at 7 and the
  // second tab fills two up to 9. `column` is both input and output.
  EXPECT_EQ(ExpandTabs(L"abcd\tx\t", column), L"abcd  x  ");
  EXPECT_EQ(column, 9);
  // A piece goes on from the column where the one before it ended.
  EXPECT_EQ(ExpandTabs(L"\t", column), L"   ");
  EXPECT_EQ(column, 12);
}

TEST(ColorRuns, ColoursRangesAsTheirOwnerAsks) {
  struct Call {
    int from, to;
    RunColor color;
  };
  struct Case {
    const char* name;
    std::vector<Call> calls;
    std::vector<COLORINFO> runs;
  };
  constexpr RunColor R = 1, G = 2, B = 3;
  // A run has only a start and lasts until the next one, so the last has no end. Colouring 1 to 7
  // in the fifth case drops the starts 2, 4 and 6 and adds one at 7, because byte 7 had the colour
  // of the run from 6. Neighbours may share a colour: a run that already starts at 2 stays there
  // when it becomes R like the one before it.
  const Case cases[] = {
      {"first run", {{4, 8, R}}, {{4, R}}},
      {"words from the start; the last one runs on",
       {{0, 3, R}, {3, 4, G}, {4, 9, B}, {9, 10, G}},
       {{0, R}, {3, G}, {4, B}, {9, G}}},
      {"no split without a change of colour", {{0, 3, R}, {3, 6, R}, {6, 9, G}}, {{0, R}, {6, G}}},
      {"inside a run: the bytes after keep their colour",
       {{0, 3, R}, {3, 20, G}, {20, 21, R}, {5, 8, B}},
       {{0, R}, {3, G}, {5, B}, {8, G}, {20, R}}},
      {"runs that began inside are gone",
       {{0, 2, R}, {2, 4, G}, {4, 6, B}, {6, 8, G}, {8, 9, R}, {1, 7, B}},
       {{0, R}, {1, B}, {7, G}, {8, R}}},
      {"a run at the range's end stays",
       {{0, 2, R}, {2, 4, G}, {4, 6, B}, {2, 4, R}},
       {{0, R}, {2, R}, {4, B}}},
      {"recolouring the same words changes nothing",
       {{0, 3, R}, {3, 4, G}, {4, 9, B}, {0, 3, R}, {3, 4, G}, {4, 9, B}},
       {{0, R}, {3, G}, {4, B}}},
      {"before the first run",
       {{10, 12, R}, {12, 13, G}, {2, 4, B}},
       {{2, B}, {4, kNoRunColor}, {10, R}, {12, G}}},
      {"an empty range does nothing", {{0, 3, R}, {3, 20, G}, {5, 5, B}}, {{0, R}, {3, G}}},
  };
  for (const Case& c : cases) {
    ColorRuns runs;
    for (const Call& call : c.calls) runs.SetColor(call.from, call.to, call.color);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(runs.Runs().size(), c.runs.size()) << c.name;
    for (size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(runs.Runs()[i].start, c.runs[i].start) << c.name << " run " << i;
      EXPECT_EQ(runs.Runs()[i].color, c.runs[i].color) << c.name << " run " << i;
    }
  }
}

TEST(ColorRuns, PaintingReadsTheRunOfAByteInAnyOrder) {
  ColorRuns runs;
  EXPECT_EQ(runs.RunAt(5).color, kNoRunColor);
  EXPECT_EQ(runs.RunAt(5).next, -1);
  // Each word colours two bytes and skips two, which still belong to its run: word 0 sets 2 to 4,
  // but its run lasts until word 1 starts at 6.
  for (int word = 0; word < 100; ++word) runs.SetColor(word * 4 + 2, word * 4 + 4, word);
  EXPECT_EQ(runs.Runs().size(), 100u);
  // Byte 0 lies before the first run and gets a span without colour that ends at 2; in the last
  // run `next` is -1. The bytes jump back from 500 to 205 and then 9, so an answer must not depend
  // on the lookup before it.
  const struct {
    int byte, start;
    RunColor color;
    int next;
  } cases[] = {{0, 0, kNoRunColor, 2}, {2, 2, 0, 6},       {5, 2, 0, 6},        {6, 6, 1, 10},
               {399, 398, 99, -1},     {500, 398, 99, -1}, {205, 202, 50, 206}, {9, 6, 1, 10}};
  for (const auto& c : cases) {
    const ColorRuns::Span span = runs.RunAt(c.byte);
    EXPECT_EQ(span.start, c.start) << c.byte;
    EXPECT_EQ(span.color, c.color) << c.byte;
    EXPECT_EQ(span.next, c.next) << c.byte;
  }
}

// The text and selection of a control, with the caret as `|` or the selection between `[` and `]`;
// `~` stands for a line break.
EditState State(const std::wstring& marked, std::wstring& text) {
  text.clear();
  int start = -1, end = -1;
  for (wchar_t c : marked) {
    if (c == L'|') {
      // Marks are not added to the text, so its size so far is the position of the mark: `a[b~中]c`
      // gives a selection from 1 to 4.
      start = end = static_cast<int>(text.size());
    } else if (c == L'[') {
      start = static_cast<int>(text.size());
    } else if (c == L']') {
      end = static_cast<int>(text.size());
    } else {
      text += c == L'~' ? L'\n' : c;
    }
  }
  return {text, start, end};
}

TEST(UndoRing, RecordsEveryChangeAtItsTruePosition) {
  struct Case {
    const char* name;
    EditInput input;
    std::wstring before, after;
    std::optional<UNDOINFO> record;
  };
  // The kind of input alone does not settle the type of the record. Backspace gives 4 for one
  // character, but 1 when it removes a selection or a whole word. In the last case the caret is at
  // 2 before and after, so the changed position 1 has to come from comparing the texts.
  const Case cases[] = {
      {"Backspace over a letter", {EditKind::kBackspace}, L"ab|c", L"a|c", Rec(4, 1, L"b")},
      {"Backspace over a Chinese character",
       {EditKind::kBackspace},
       L"公式|c",
       L"公|c",
       Rec(4, 1, L"式")},
      {"Backspace over a tab", {EditKind::kBackspace}, L"a\t|c", L"a|c", Rec(4, 1, L"\t")},
      {"Backspace over a line break",
       {EditKind::kBackspace},
       L"均线~|收盘",
       L"均线|收盘",
       Rec(4, 2, L"\r\n")},
      {"Backspace at position 1", {EditKind::kBackspace}, L"中|x", L"|x", Rec(4, 0, L"中")},
      {"Backspace at the start", {EditKind::kBackspace}, L"|x", L"|x", std::nullopt},
      {"Backspace over a selection",
       {EditKind::kBackspace},
       L"a[b~中]c",
       L"a|c",
       Rec(1, 1, L"b\r\n中")},
      {"Delete at a line break", {EditKind::kDelete}, L"中|~x", L"中|x", Rec(3, 1, L"\r\n")},
      {"Delete at the end", {EditKind::kDelete}, L"中x|", L"中x|", std::nullopt},
      {"typed over a selection", {EditKind::kTyped}, L"a[中]c", L"ax|c", Rec(5, 1, L"中", L"x")},
      {"typed Enter", {EditKind::kTyped}, L"ab|", L"ab~|", Rec(5, 2, {}, L"\r\n")},
      {"typed in overwrite mode", {EditKind::kTyped}, L"a|中c", L"ax|c", Rec(5, 1, L"中", L"x")},
      {"a typed key that changes nothing", {EditKind::kTyped}, L"a|b", L"a|b", std::nullopt},
      {"pasted text",
       {EditKind::kReplace, kUndoInsert, L"A\r\nB"},
       L"中[x]~",
       L"中A~B|~",
       Rec(2, 1, L"x", L"A\r\nB")},
      {"cut", {EditKind::kReplace, kUndoCut}, L"[中~]x", L"|x", Rec(1, 0, L"中\r\n")},
      {"a word deleted by a key of its own",
       {EditKind::kBackspace},
       L"ab 中文|~",
       L"ab |~",
       Rec(1, 3, L"中文")},
      {"a key that changes nothing", {EditKind::kOther}, L"a|b", L"ab|", std::nullopt},
      {"a key that changes the text",
       {EditKind::kOther},
       L"ab|c",
       L"a~|c",
       Rec(2, 1, L"b", L"\r\n")},
  };
  for (const Case& c : cases) {
    std::wstring before, after;
    const EditState was = State(c.before, before);
    const EditState is = State(c.after, after);
    const std::optional<UNDOINFO> got = RecordFor(c.input, was, is);
    ASSERT_EQ(got.has_value(), c.record.has_value()) << c.name;
    // Both are empty here, as the assertion above has made sure, so there is nothing to compare.
    if (!got) continue;
    EXPECT_EQ(got->type, c.record->type) << c.name;
    EXPECT_EQ(got->position, c.record->position) << c.name;
    EXPECT_EQ(got->removed, c.record->removed) << c.name;
    EXPECT_EQ(got->inserted, c.record->inserted) << c.name;
    EXPECT_EQ(Undone(after, *got), before) << c.name;
  }
}

// Edits a Chinese formula with line breaks as the control would, recording each one, and undoes
// them all: each undo must give back the text before the edit it undoes.
TEST(UndoRing, UndoingEveryRecordGivesBackEveryText) {
  // The edits below use fixed indexes into this text, where the breaks are at 16 and 30. Changing
  // it, or an earlier edit, shifts what the later ones hit.
  std::wstring text = L"均线:=MA(CLOSE,5);\n\t上穿:CROSS(均线,\n 10);";
  std::vector<std::wstring> texts = {text};
  UndoRing ring;
  const auto edit = [&](EditKind kind, int start, int end, const std::wstring& typed = {}) {
    const std::wstring was = text;
    if (kind == EditKind::kBackspace && start == end) {
      text.erase(start - 1, 1);
      end = start = start - 1;
    } else if (kind == EditKind::kDelete && start == end) {
      text.erase(start, 1);
    } else {
      text.replace(start, end - start, typed);
      // The caret ends up behind the typed text, with nothing selected.
      end = start = start + static_cast<int>(typed.size());
    }
    const auto record = RecordFor({kind}, {was, start, end}, {text, start, end});
    // A failure returns from the lambda only, so the test would go on with the text changed and no
    // record added.
    ASSERT_TRUE(record);
    ring.AddUndo(*record);
  };
  // Backspace five times over "\n 10" and the comma, from the end of " 10".
  for (int caret = 32; caret > 27; --caret) {
    std::wstring was = text;
    // Takes indexes 31 down to 27, each one just before the last, so that the five records merge
    // into one at position 27.
    text.erase(caret - 1, 1);
    ring.AddUndo(
        *RecordFor({EditKind::kBackspace}, {was, caret, caret}, {text, caret - 1, caret - 1}));
  }
  // One text is saved per record expected in the ring, not per key press; saving one inside the
  // loop would put the undo loop below out of step.
  texts.push_back(text);
  edit(EditKind::kTyped, 5, 5, L"式");
  texts.push_back(text);
  // Delete over the line break and the tab, twice at one place.
  for (int i = 0; i < 2; ++i) {
    std::wstring was = text;
    // The index stays at 18 because each erase pulls the next character into that place; the two
    // records share a position and merge.
    text.erase(18, 1);
    ring.AddUndo(*RecordFor({EditKind::kDelete}, {was, 18, 18}, {text, 18, 18}));
  }
  texts.push_back(text);
  edit(EditKind::kTyped, 0, 2, L"长");
  texts.push_back(text);

  // Five texts stand for four records, so the loop ends at 1 and compares each undone text with
  // the one saved before it.
  for (size_t i = texts.size() - 1; i > 0; --i) {
    const auto record = ring.Pop();
    ASSERT_TRUE(record) << i;
    text = Undone(text, *record);
    EXPECT_EQ(text, texts[i - 1]) << i;
  }
  // Holds only if the five Backspaces and the two Deletes each became a single record.
  EXPECT_FALSE(ring.CanUndo());
}

}  // namespace
}  // namespace tovmir::ui
