/*
 * Takes one temporary folder through the file operations in sequence: a missing file is written,
 * replaced, listed and removed, each step relying on the state left before it.
 */
#include <gmock/gmock.h>

#include "support/temp_folder.h"

namespace tovmir {
namespace {

using testing::UnorderedElementsAre;

TEST(Files, AreReplacedListedAndRemovedUnderChineseNames) {
  const TempFolder folder;
  const std::string name = WideToGbk(L"指标.ids");
  const std::string path = folder.Path(name);
  EXPECT_TRUE(g_files->IsMissing(path));
  EXPECT_TRUE(g_files->IsMissing(folder.Path("none\\file")));
  EXPECT_EQ(g_files->Open(path), nullptr);
  EXPECT_EQ(g_files->Create(folder.Path("none\\file")), nullptr);

  folder.Write(name, "the longer, old content");
  // Shorter than the content before it, so leftover bytes would show; CR LF and 0x1A would reveal
  // text-mode translation.
  folder.Write(name, "old\r\n\x1A");
  // The write itself succeeds, but the callback returns false, so the replacement is abandoned and
  // the old content must survive.
  EXPECT_FALSE(ReplaceFileContent(path, [](OutputFile& out) { return !out.Write("half"); }));
  EXPECT_EQ(ContentOf(path), "old\r\n\x1A");
  EXPECT_TRUE(ReplaceFileContent(path, [](OutputFile& out) { return out.Write("new"); }));
  EXPECT_EQ(ContentOf(path), "new");
  int fourBytes = 0;
  // The file holds three bytes, one short of the int.
  EXPECT_FALSE(ReadValue(*g_files->Open(path), fourBytes));

  EXPECT_TRUE(g_files->MakeFolder(folder.Path("Dll")));
  EXPECT_TRUE(g_files->MakeFolder(folder.Path("Dll")));
  // The Dll folder exists by now, yet the list names only the file.
  EXPECT_THAT(g_files->List(folder.Path()), UnorderedElementsAre(name));
  EXPECT_THAT(g_files->List(folder.Path("none")), UnorderedElementsAre());

  // A folder in a file's place is there, but cannot be read or replaced.
  EXPECT_FALSE(g_files->IsMissing(folder.Path("Dll")));
  EXPECT_EQ(g_files->Open(folder.Path("Dll")), nullptr);
  EXPECT_FALSE(g_files->Rename(path, folder.Path("Dll")));
  EXPECT_FALSE(g_files->Remove(folder.Path("Dll")));

  EXPECT_TRUE(g_files->Remove(path));
  EXPECT_TRUE(g_files->IsMissing(path));
  EXPECT_TRUE(g_files->Remove(path));
}

}  // namespace
}  // namespace tovmir
