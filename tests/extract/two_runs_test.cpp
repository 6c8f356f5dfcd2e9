// Two extraction runs alive at once, one started from a handler of the other: each run
// writes through a destination of its own, so what the inner run made and held does not
// decide how the outer one writes afterwards.
#include "archive/base/exception.h"
#include "tests/extract/extract_fixture.h"

namespace extract_test {
namespace {

class TwoRuns : public ExtractTest {};

#ifndef _WIN32
// The outer run made its folder sub before the inner run; a folder then swapped for a link
// (as someone sharing the destination could) is not written through by the outer run, even
// though the inner run was the last to make folders and files.
TEST_F(TwoRuns, AnInnerRunLeavesTheOuterRunsDestinationAsItWas) {
  namespace fs = std::filesystem;
  const std::u16string other = root_ + u"other\\";
  const std::string inner = ZipBuilder().Add(Entry("b/x.txt", "inner")).Add(Entry("y.txt", "why")).Build();
  std::ofstream(Native(root_ + u"inner.zip"), std::ios::binary).write(inner.data(), static_cast<std::streamsize>(inner.size()));
  ASSERT_TRUE(fs::create_directories(Native(root_ + u"elsewhere")));

  TestArchiver second{nullptr};
  second.FileName = root_ + u"inner.zip";
  second.BaseDir = other;
  second.OpenArchive(kOpenModeReadOnlyDenyNone);
  std::vector<int32_t> failures;
  arc_.OnProcessFileFailure = [&](TComponent*, const std::u16string&, TQPProcessOperation, int32_t native, int32_t,
                                  const std::u16string&, TQPAction&) { failures.push_back(native); };
  arc_.OnExtractFile = [&](TComponent*, std::u16string& name, uint32_t&, const std::string&) {
    if (name != u"sub\\two.txt") return;
    second.ExtractFiles(u"*.*", 10431, u"");
    fs::rename(At("sub"), At("sub.old"));
    fs::create_directory_symlink(Native(root_ + u"elsewhere"), At("sub"));
  };
  Open(ZipBuilder().Add(Entry("sub/one.txt", "one")).Add(Entry("sub/two.txt", "two")).Add(Entry("three.txt", "3")));
  ExtractAll();
  second.CloseArchive();

  EXPECT_EQ(failures, (std::vector<int32_t>{neCannotCreateFile}));
  EXPECT_TRUE(fs::is_empty(Native(root_ + u"elsewhere")));
  EXPECT_EQ(Read("sub.old/one.txt"), "one");
  EXPECT_EQ(Read("three.txt"), "3");
  std::ifstream innerFile(Native(other + u"b\\x.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(innerFile), {}), "inner");
  EXPECT_TRUE(fs::exists(Native(other + u"y.txt")));
}
#endif

// Two components extracting the same archive one after the other into two destinations,
// the second from a handler of the first: both trees come out whole and alike.
TEST_F(TwoRuns, NestedRunsIntoTwoDestinationsBothComplete) {
  ZipBuilder builder;
  for (int i = 0; i < 12; ++i)
    builder.Add(Entry("d" + std::to_string(i % 3) + "/F" + std::to_string(i) + ".txt", TextLike(100 + i, i), i % 2));
  const std::string bytes = builder.Build();
  std::ofstream(Native(root_ + u"copy.zip"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::u16string other = root_ + u"other\\";
  TestArchiver second{nullptr};
  second.FileName = root_ + u"copy.zip";
  second.BaseDir = other;
  second.OpenArchive(kOpenModeReadOnlyDenyNone);
  int started = 0;
  arc_.OnExtractFile = [&](TComponent*, std::u16string&, uint32_t&, const std::string&) {
    if (++started == 5) second.ExtractFiles(u"*.*", 10431, u"");
  };
  Open(bytes);
  ExtractAll();
  second.CloseArchive();
  for (int i = 0; i < 12; ++i) {
    const std::string name = "d" + std::to_string(i % 3) + "/F" + std::to_string(i) + ".txt";
    EXPECT_EQ(Read(name), TextLike(100 + i, i)) << name;
    std::ifstream copy(Native(other) / name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), TextLike(100 + i, i)) << name;
  }
}

}  // namespace
}  // namespace extract_test
