// The pending file of one item: a replaced file changes only on commit, an uncommitted one
// leaves nothing behind, and a flush the drive refuses is a failure with its cause.
#include "archive/extract/pending_file.h"

#include "tests/extract/extract_fixture.h"

namespace extract_test {
namespace {

class PendingFile : public ExtractTest {};

TEST_F(PendingFile, ReplacesOnlyOnCommitAndRemovesItselfOtherwise) {
  Put("keep.txt", "old");
  const std::u16string dest = dest_ + u"keep.txt";
  qp::platform::Destination destination(dest_);
  {
    // Not committed (a failure or a cancel): the old file stays, no temporary one is left.
    std::unique_ptr<TQPPendingFile> pending;
    ASSERT_TRUE(TQPPendingFile::Create(destination, dest, true, pending));
    ASSERT_NE(pending, nullptr);
    pending->Stream().WriteBuffer("new", 3);
  }
  EXPECT_EQ(Read("keep.txt"), "old");
  EXPECT_EQ(Everything(), (std::vector<std::string>{"out", "out/keep.txt"}));

  std::unique_ptr<TQPPendingFile> pending;
  ASSERT_TRUE(TQPPendingFile::Create(destination, dest, true, pending));
  ASSERT_NE(pending, nullptr);
  pending->Stream().WriteBuffer("new", 3);
  EXPECT_EQ(Read("keep.txt"), "old");
  ASSERT_TRUE(pending->Finish(0x21210000, nullptr, false));
  ASSERT_TRUE(pending->Commit());
  pending.reset();
  EXPECT_EQ(Read("keep.txt"), "new");
  EXPECT_EQ(Everything(), (std::vector<std::string>{"out", "out/keep.txt"}));
}

TEST_F(PendingFile, AFlushThatFailsIsReportedWithItsCause) {
  std::filesystem::create_directories(Native(dest_));
  qp::platform::Destination destination(dest_);
  std::unique_ptr<TQPPendingFile> pending;
  ASSERT_TRUE(TQPPendingFile::Create(destination, dest_ + u"new.txt", false, pending));
  ASSERT_NE(pending, nullptr);
  pending->Stream().Handle().Close();  // a drive that went away takes the handle with it
  const qp::platform::Status flushed = pending->Finish(0x21210000, nullptr, true);
  EXPECT_FALSE(flushed);
  EXPECT_NE(flushed.Error(), 0);
  pending.reset();
  EXPECT_FALSE(Exists("new.txt"));
}

TEST_F(PendingFile, CreateReportsTheSystemsCause) {
  qp::platform::Destination destination(dest_);
  std::unique_ptr<TQPPendingFile> pending;
  const qp::platform::Status created = TQPPendingFile::Create(destination, dest_ + u"no\\such\\folder\\x.txt", false, pending);
  EXPECT_EQ(pending, nullptr);
  EXPECT_NE(created.Error(), 0);
}

}  // namespace
}  // namespace extract_test
