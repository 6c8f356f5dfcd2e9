// How the tree scan forms stored names and times: a folder with its contents under its own
// name, "." for a folder's contents at the top, a path given twice or inside another stored
// once, paths outside the base refused, later times capped, the output left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/tree_scan.h"

namespace fs = std::filesystem;

namespace {

// Each test gets base/dist holding a.txt ("a"), sub/b.txt ("bb") and an empty folder.
class TreeScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, and emptied first, so leftovers from an earlier run cannot
    // change the results.
    base_ = fs::temp_directory_path() / ("qp-scan-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "dist" / "sub");
    fs::create_directories(base_ / "dist" / "empty");
    std::ofstream(base_ / "dist" / "a.txt") << "a";
    std::ofstream(base_ / "dist" / "sub" / "b.txt") << "bb";
  }
  void TearDown() override { fs::remove_all(base_); }

  // An empty base means the fixture's folder; tests set leave_ and latest_ before calling.
  TreeScanResult Scan(std::vector<std::string> paths, std::string base = "") {
    TreeScanRequest request;
    request.Base = base.empty() ? base_.string() : base;
    request.Paths = std::move(paths);
    request.Leave = leave_;
    request.LatestTime = latest_;
    return ScanTree(request);
  }
  static std::vector<std::string> Names(const TreeScanResult& result) {
    std::vector<std::string> names;
    for (const TQPWriteEntry& entry : result.Entries) names.push_back(entry.Name);
    return names;
  }

  fs::path base_;
  std::vector<std::string> leave_;
  std::optional<int64_t> latest_;
};

TEST_F(TreeScanTest, NamesAreFormedAsThePathsWereGiven) {
  // Folders, the empty one too, carry a trailing slash, and the list is sorted.
  EXPECT_EQ(Names(Scan({"dist"})),
            (std::vector<std::string>{"dist/", "dist/a.txt", "dist/empty/", "dist/sub/", "dist/sub/b.txt"}));
  // With "." the contents are stored without a prefix, and the folder itself gets no entry.
  EXPECT_EQ(Names(Scan({"."}, (base_ / "dist").string())),
            (std::vector<std::string>{"a.txt", "empty/", "sub/", "sub/b.txt"}));
  // The "./" is dropped, b.txt inside the given sub/ is stored once, and the order does not follow
  // the input.
  EXPECT_EQ(Names(Scan({"dist/./sub/", "dist/sub/b.txt", "dist/a.txt"})),
            (std::vector<std::string>{"dist/a.txt", "dist/sub/", "dist/sub/b.txt"}));
  const TreeScanResult sizes = Scan({"dist/sub/b.txt"});
  ASSERT_EQ(sizes.Entries.size(), 1u);
  // The size is the file's byte count: two for "bb".
  EXPECT_EQ(sizes.Entries[0].Size, 2u);
  EXPECT_FALSE(sizes.Entries[0].Source.empty());
}

TEST_F(TreeScanTest, PathsOutsideTheBaseAndMissingOnesAreProblems) {
  // A parent escape, an absolute path and a missing name each give exactly one problem, which
  // quotes the path.
  for (const std::string path : {"../dist", "/etc", "nosuch"}) {
    const TreeScanResult result = Scan({path}, (base_ / "dist").string());
    ASSERT_EQ(result.Problems.size(), 1u) << path;
    EXPECT_NE(result.Problems[0].find(path), std::string::npos) << result.Problems[0];
  }
}

TEST_F(TreeScanTest, LaterTimesAreCappedAndTheOutputIsLeftOut) {
  latest_ = 946684800;  // 2000-01-01
  // The leave list holds the canonical path, and a.txt then disappears from the names.
  leave_ = {fs::weakly_canonical(base_ / "dist" / "a.txt").string()};
  const TreeScanResult result = Scan({"dist"});
  EXPECT_EQ(Names(result), (std::vector<std::string>{"dist/", "dist/empty/", "dist/sub/", "dist/sub/b.txt"}));
  for (const TQPWriteEntry& entry : result.Entries) {
    // Each entry, folders included, is capped, since the files were just written after that time.
    EXPECT_EQ(entry.UnixTime, 946684800) << entry.Name;
    // Bit 0x10 is set for folders and only for them.
    EXPECT_EQ(entry.IsFolder(), (entry.Attributes & 0x10) != 0) << entry.Name;
  }
}

}  // namespace
