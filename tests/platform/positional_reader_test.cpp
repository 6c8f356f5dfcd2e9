// PositionalReader: reads at offsets that leave the position of the File it came from alone,
// short at the end of the file, from several threads at once; on Windows a file opened
// without sharing gives none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/threads.h"
#include "tests/platform/scratch.h"

namespace qp::platform::testing {
namespace {

using PositionalReaderTest = ScratchTest;

// Each byte depends on its own index, so bytes read from a wrong offset do not match the expected
// substring.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return s;
}

TEST_F(PositionalReaderTest, ReadsAtOffsetsWithoutMovingTheFile) {
  const std::string data = Pattern(200000);
  WriteFile(u"data.bin", data);
  File file;
  // The write-denying share mode still lets the reader open the file, unlike the exclusive mode
  // used in the Windows-only test below.
  ASSERT_TRUE(file.Open(Path(u"data.bin"), fmOpenRead | fmShareDenyWrite));
  char head[10];
  // Moves the file's own position to 10 before the reader exists, so the check further down shows
  // that neither opening nor reading through the reader reset or advanced it.
  ASSERT_EQ(file.Read(head, sizeof head), 10);

  PositionalReader reader;
  ASSERT_TRUE(reader.Open(file, Path(u"data.bin")));
  std::string got(5000, '\0');
  // 123456 + 5000 lies inside the 200000 bytes, so the whole block must come back.
  ASSERT_EQ(reader.ReadAt(123456, got.data(), got.size()).Bytes, 5000u);
  EXPECT_EQ(got, data.substr(123456, 5000));
  // Across the end: what there is; at and past the end: nothing, and no error.
  EXPECT_EQ(reader.ReadAt(data.size() - 100, got.data(), got.size()).Bytes, 100u);
  EXPECT_EQ(got.substr(0, 100), data.substr(data.size() - 100));
  // The first value is one past the last byte, and 1 << 62 is far beyond it.
  for (const uint64_t end : {uint64_t{data.size()}, uint64_t{1} << 62}) {
    const ReadResult atEnd = reader.ReadAt(end, got.data(), got.size());
    EXPECT_EQ(atEnd.Bytes, 0u);
    EXPECT_TRUE(atEnd.Outcome);
  }

  // The file goes on from where it was.
  EXPECT_EQ(file.Seek(0, SeekOrigin::Current), 10);
  char next[4];
  ASSERT_EQ(file.Read(next, sizeof next), 4);
  EXPECT_EQ(std::string(next, 4), data.substr(10, 4));

  // After Close, a read fails with a nonzero error code, unlike the successful zero-byte reads at
  // the end of the file.
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
  const ReadResult closed = reader.ReadAt(0, got.data(), 1);
  EXPECT_FALSE(closed.Outcome);
  EXPECT_NE(closed.Outcome.Error(), 0);
}

TEST_F(PositionalReaderTest, ThreadsReadTheirOwnRanges) {
  const std::string data = Pattern(1 << 20);
  WriteFile(u"data.bin", data);
  File file;
  // This share mode lets other handles read and write the file while the test runs.
  ASSERT_TRUE(file.Open(Path(u"data.bin"), fmOpenRead | fmShareDenyNone));
  PositionalReader reader;
  ASSERT_TRUE(reader.Open(file, Path(u"data.bin")));
  struct Job {
    const PositionalReader* reader;
    const std::string* data;
    uint64_t start;
    // Stays true only while every read succeeds, returns all 4096 bytes and matches the data.
    bool same = true;
  };
  Job jobs[4];
  Thread threads[4];
  for (int i = 0; i < 4; ++i) {
    // Starts 1000 apart with 4096-byte blocks, so the threads read overlapping bytes at the same
    // time. Each thread steps by 65536 while at + 4096 <= 1048576, so thread 3 reads at 3000,
    // 68536, … up to 986040: 16 reads.
    jobs[i] = {&reader, &data, static_cast<uint64_t>(i) * 1000};
    ASSERT_TRUE(threads[i].Start(
        [](void* context) {
          auto& job = *static_cast<Job*>(context);
          std::vector<char> block(4096);
          for (uint64_t at = job.start; at + block.size() <= job.data->size(); at += 65536) {
            const ReadResult r = job.reader->ReadAt(at, block.data(), block.size());
            const bool read = r.Outcome && r.Bytes == 4096;
            job.same = job.same && read && std::string(block.data(), block.size()) == job.data->substr(at, 4096);
          }
        },
        &jobs[i]));
  }
  // Join before reading the flags, so each one is final.
  for (auto& t : threads) t.Join();
  for (const auto& job : jobs) EXPECT_TRUE(job.same) << job.start;
}

#ifdef _WIN32
// Opened read-write and exclusive, the one case here where the reader's Open is expected to fail.
TEST_F(PositionalReaderTest, NoneForAFileOpenedWithoutSharing) {
  WriteFile(u"data.bin", "abc");
  File file;
  ASSERT_TRUE(file.Open(Path(u"data.bin"), fmOpenReadWrite | fmShareExclusive));
  PositionalReader reader;
  EXPECT_FALSE(reader.Open(file, Path(u"data.bin")));
}
#endif

// A File that was never opened; missing.bin is never created, and the reader stays closed.
TEST_F(PositionalReaderTest, NoneForAClosedFile) {
  File file;
  PositionalReader reader;
  EXPECT_FALSE(reader.Open(file, Path(u"missing.bin")));
  EXPECT_FALSE(reader.IsOpen());
}

}  // namespace
}  // namespace qp::platform::testing
