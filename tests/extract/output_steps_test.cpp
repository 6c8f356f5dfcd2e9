// The output rule every decoder's output goes through (Progress and Write calls as zlib makes
// them over 1 MiB blocks; stored pieces; a whole-item output cut into zlib's calls; the size
// cap) and its recorded form played back on another sink.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "archive/extract/output_steps.h"
#include "archive/io/stream.h"

namespace {

// Logs every call as "P value" or "W count"; says stop at the call numbered `stopAt` (from 1),
// or throws a write error there.
class LogSink final : public IQPDecodeSink {
 public:
  bool Write(const uint8_t* data, size_t count) override {
    log.push_back("W " + std::to_string(count));
    bytes.append(reinterpret_cast<const char*>(data), count);
    return Go();
  }
  bool Progress(uint64_t processed) override {
    log.push_back("P " + std::to_string(processed));
    return Go();
  }
  std::vector<std::string> log;
  std::string bytes;
  size_t stopAt = 0;
  bool throwAtStop = false;

 private:
  bool Go() {
    if (log.size() != stopAt) return true;
    if (throwAtStop) throw EStreamIOError(false, 28);
    return false;
  }
};

TQPDecodeJob Job(uint64_t size) {
  TQPDecodeJob job;
  job.Method = TQPItemMethod::Deflate;
  job.UncompressedSize = size;
  return job;
}

constexpr size_t kChunk = TQPOutputSteps::kChunk;

}  // namespace

TEST(OutputSteps, ProgressIsTheBlocksInputOffsetPlusItsOutputSoFar) {
  const std::string data(300, 'x');
  const TQPDecodeJob job = Job(300);
  LogSink sink;
  TQPOutputSteps out(job, sink);
  out.BeginBlock(0);
  ASSERT_TRUE(out.Put(reinterpret_cast<const uint8_t*>(data.data()), 100));
  ASSERT_TRUE(out.Put(reinterpret_cast<const uint8_t*>(data.data()), 50));
  out.BeginBlock(4096);  // the next block starts 4096 compressed bytes in
  ASSERT_TRUE(out.Put(reinterpret_cast<const uint8_t*>(data.data()), 150));
  ASSERT_TRUE(out.Announce());  // a last call that gives nothing
  EXPECT_EQ(sink.log, (std::vector<std::string>{"P 0", "W 100", "P 100", "W 50", "P 4096", "W 150", "P 4246"}));
  EXPECT_EQ(out.Produced(), 300u);
  EXPECT_EQ(out.Status(), TQPDecodeStatus::Done);
}

TEST(OutputSteps, OutputPastTheStoredSizeIsCutAndDamagesTheItem) {
  const std::string data(100, 'y');
  const TQPDecodeJob job = Job(60);
  LogSink sink;
  TQPOutputSteps out(job, sink);
  EXPECT_TRUE(out.Put(reinterpret_cast<const uint8_t*>(data.data()), 40));
  EXPECT_FALSE(out.Put(reinterpret_cast<const uint8_t*>(data.data()), 60));
  EXPECT_EQ(out.Status(), TQPDecodeStatus::Damaged);
  EXPECT_EQ(sink.bytes.size(), 60u);
  EXPECT_EQ(out.Produced(), 60u);
  // Stopped for good: no further call reaches the sink.
  EXPECT_FALSE(out.Put(reinterpret_cast<const uint8_t*>(data.data()), 1));
  EXPECT_EQ(sink.log.size(), 4u);
}

TEST(OutputSteps, StoredPiecesCountThemselvesInTheProgressBeforeTheWrite) {
  const std::string data(0xFFFF * 2 + 10, 's');
  const TQPDecodeJob job = Job(data.size());
  LogSink sink;
  TQPOutputSteps out(job, sink);
  out.BeginBlock(1000);
  ASSERT_TRUE(out.Copy(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"P 66535", "W 65535", "P 132070", "W 65535", "P 132080", "W 10"}));
  EXPECT_EQ(sink.bytes, data);
}

TEST(OutputSteps, AWholeOutputIsCutAsZlibsCallsOverOneBlock) {
  struct Case {
    uint64_t size;
    bool streamEnds;
    std::vector<std::string> log;
  };
  const std::string k = std::to_string(kChunk), k2 = std::to_string(2 * kChunk);
  const std::vector<Case> cases = {
      {0, true, {"P 0"}},
      {10, false, {"P 0", "W 10"}},
      // A full last output: zlib calls once more unless it saw the stream's end.
      {kChunk, true, {"P 0", "W " + k}},
      {kChunk, false, {"P 0", "W " + k, "P " + k}},
      {2 * kChunk + 7, true, {"P 0", "W " + k, "P " + k, "W " + k, "P " + k2, "W 7"}},
  };
  const std::string output(2 * kChunk + 7, 'w');
  for (const Case& c : cases) {
    const TQPDecodeJob job = Job(c.size);
    LogSink sink;
    TQPOutputSteps out(job, sink);
    EXPECT_TRUE(out.PutWhole(reinterpret_cast<const uint8_t*>(output.data()), c.streamEnds));
    EXPECT_EQ(sink.log, c.log) << c.size << " " << c.streamEnds;
    EXPECT_EQ(out.Produced(), c.size);
  }
}

TEST(OutputSteps, ASinkThatSaysStopCancels) {
  const std::string data(10, 'c');
  for (size_t stopAt : {1u, 2u}) {
    const TQPDecodeJob job = Job(10);
    LogSink sink;
    sink.stopAt = stopAt;
    TQPOutputSteps out(job, sink);
    EXPECT_FALSE(out.Put(reinterpret_cast<const uint8_t*>(data.data()), 10));
    EXPECT_EQ(out.Status(), TQPDecodeStatus::Cancelled);
    EXPECT_EQ(out.Produced(), 0u);  // a refused write is not counted
  }
}

TEST(RecordedSteps, PlaysTheSameCallsAndBytesAndStopsWhereTheRealSinkSays) {
  const std::string data = "abcdefghij";
  uint8_t buffer[10];
  TQPRecordedSteps recorded;
  recorded.Reset(buffer, sizeof buffer);
  const TQPDecodeJob job = Job(10);
  TQPOutputSteps out(job, recorded);
  ASSERT_TRUE(out.Put(reinterpret_cast<const uint8_t*>(data.data()), 4));
  ASSERT_TRUE(out.Put(reinterpret_cast<const uint8_t*>(data.data()) + 4, 6));
  EXPECT_FALSE(recorded.Write(buffer, 1)) << "past the stored size";

  LogSink direct;
  TQPOutputSteps again(job, direct);
  ASSERT_TRUE(again.Put(reinterpret_cast<const uint8_t*>(data.data()), 4));
  ASSERT_TRUE(again.Put(reinterpret_cast<const uint8_t*>(data.data()) + 4, 6));

  LogSink played;
  const TQPDecodeResult result = recorded.Play(played, TQPDecodeStatus::CheckFailed);
  EXPECT_EQ(result.Status, TQPDecodeStatus::CheckFailed);  // the decoder's verdict, after the calls
  EXPECT_EQ(played.log, direct.log);
  EXPECT_EQ(played.bytes, data);

  LogSink stopping;
  stopping.stopAt = 3;
  EXPECT_EQ(recorded.Play(stopping, TQPDecodeStatus::Done).Status, TQPDecodeStatus::Cancelled);
  EXPECT_EQ(stopping.log.size(), 3u);

  LogSink failing;
  failing.stopAt = 2;
  failing.throwAtStop = true;
  const TQPDecodeResult failed = recorded.Play(failing, TQPDecodeStatus::Done);
  EXPECT_EQ(failed.Status, TQPDecodeStatus::WriteFailed);
  EXPECT_EQ(failed.SystemError, 28);

  const std::atomic<bool> stop{true};
  recorded.Reset(buffer, sizeof buffer, &stop);
  EXPECT_FALSE(recorded.Progress(0)) << "a run that ends stops the recording";
}
