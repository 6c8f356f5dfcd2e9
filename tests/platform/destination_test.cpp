// Destinations as objects: each holds its own chosen folder and its own folder listings, so
// two used at once (one after the other, interleaved, or on two threads) know nothing of each
// other, and one that ends takes nothing of the other with it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/platform/scratch.h"

namespace qp::platform::testing {
namespace {

using DestinationTest = ScratchTest;

std::u16string Numbered(const std::u16string& stem, int i) {
  return stem + Utf8ToUtf16(std::to_string(i));
}

// Writes `count` files into folders below `root` through a destination of its own, and
// creates each one a second time, as a replaced file is.
void Fill(const std::u16string& root, int count, bool& ok) {
  Destination destination(root);
  ok = true;
  for (int i = 0; i < count && ok; ++i) {
    const std::u16string folder = root + Numbered(u"\\d", i % 7) + u"\\Sub";
    File file;
    const std::u16string name = folder + Numbered(u"\\f", i) + u".txt";
    ok = destination.MakeFolders(folder) && destination.CreateNew(name, file) &&
         file.Write("x", 1) == 1 && !destination.CreateNew(name, file) && destination.FileExists(name) &&
         destination.Create(name, file) && file.Write("yz", 2) == 2;
  }
}

TEST_F(DestinationTest, TwoDestinationsOnTwoThreadsStayApart) {
  bool firstOk = false, secondOk = false;
  std::thread first(Fill, Path(u"one"), 120, std::ref(firstOk));
  std::thread second(Fill, Path(u"two"), 120, std::ref(secondOk));
  first.join();
  second.join();
  EXPECT_TRUE(firstOk);
  EXPECT_TRUE(secondOk);
  for (const char16_t* root : {u"one", u"two"}) {
    for (int i = 0; i < 120; ++i) {
      const std::u16string name = std::u16string(root) + Numbered(u"\\d", i % 7) + u"\\Sub" + Numbered(u"\\f", i) + u".txt";
      EXPECT_EQ(ReadFile(name), "yz") << Utf16ToUtf8(name);
    }
  }
}

TEST_F(DestinationTest, NamesInAnotherCaseAreTheSameFileInEachDestination) {
  Destination first(Path(u"one"));
  Destination second(Path(u"two"));
  File file;
  ASSERT_TRUE(first.MakeFolders(Path(u"one\\Docs")));
  ASSERT_TRUE(second.MakeFolders(Path(u"two\\DOCS")));
  ASSERT_TRUE(first.CreateNew(Path(u"one\\Docs\\Read.me"), file));
  ASSERT_TRUE(second.CreateNew(Path(u"two\\DOCS\\Read.me"), file));
  // Each finds its own file in any letter case, and only its own.
  EXPECT_FALSE(first.CreateNew(Path(u"one\\docs\\READ.ME"), file));
  EXPECT_FALSE(second.CreateNew(Path(u"two\\docs\\READ.ME"), file));
  EXPECT_TRUE(first.FileExists(Path(u"one\\DOCS\\read.me")));
  EXPECT_TRUE(second.MoveFileReplace(Path(u"two\\docs\\read.me"), Path(u"two\\docs\\Moved.me")));
  EXPECT_TRUE(first.FileExists(Path(u"one\\docs\\read.me")));
  EXPECT_FALSE(second.FileExists(Path(u"two\\docs\\read.me")));
  EXPECT_TRUE(second.DeleteFile(Path(u"two\\docs\\MOVED.ME")));
  const Status gone = second.DeleteFile(Path(u"two\\docs\\moved.me"));
  EXPECT_FALSE(gone);
  EXPECT_NE(gone.Error(), 0);
  file.Close();
  EXPECT_TRUE(first.DeleteFile(Path(u"one\\docs\\read.me")));
}

#ifndef _WIN32
// One destination's safety does not rest on which destination was used last: with the
// chosen folder held by the destination, a folder of the first swapped for a link is still
// not entered after the second made its folders and files, and after the second has ended.
TEST_F(DestinationTest, AFolderSwappedForALinkIsRefusedWhicheverDestinationWasUsedLast) {
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::create_directories(NativePath(Path(u"elsewhere"))));
  Destination first(Path(u"one"));
  ASSERT_TRUE(first.MakeFolders(Path(u"one\\a")));
  File file;
  {
    Destination second(Path(u"two"));
    ASSERT_TRUE(second.MakeFolders(Path(u"two\\b")));
    fs::rename(NativePath(Path(u"one\\a")), NativePath(Path(u"one\\a.old")));
    fs::create_directory_symlink(NativePath(Path(u"elsewhere")), NativePath(Path(u"one\\a")));
    ASSERT_TRUE(second.CreateNew(Path(u"two\\b\\x"), file));
    EXPECT_FALSE(first.CreateNew(Path(u"one\\a\\x"), file));
    EXPECT_TRUE(second.Create(Path(u"two\\b\\x"), file));
  }
  EXPECT_FALSE(first.Create(Path(u"one\\a\\y"), file));
  const Status refused = first.MakeFolders(Path(u"one\\a\\c"));
  EXPECT_EQ(refused.Error(), ELOOP);
  EXPECT_TRUE(fs::is_empty(NativePath(Path(u"elsewhere"))));
  // A file created without any destination is not judged by one: the link is followed.
  EXPECT_TRUE(file.Create(Path(u"one\\a\\plain")));
  EXPECT_TRUE(fs::exists(NativePath(Path(u"elsewhere\\plain"))));
}
#endif

}  // namespace
}  // namespace qp::platform::testing
