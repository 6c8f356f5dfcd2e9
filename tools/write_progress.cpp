// The writer's progress line.
#include "tools/write_progress.h"

#include <chrono>
#include <cstdio>

#include "platform/terminal/terminal.h"

namespace {

// Minimum gap between redraws; Update calls that come sooner draw nothing.
constexpr int64_t kRedrawMs = 200;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The line is drawn only when requested and stderr is a terminal; otherwise Update returns at once
// and Finish finds nothing shown.
WriteProgress::WriteProgress(bool wanted) : enabled_(wanted && qp::platform::terminal::StderrIsTerminal()) {}

void WriteProgress::Start(uint64_t items, uint64_t bytes) {
  totalItems_ = items;
  totalBytes_ = bytes;
  // Starting lastDraw_ at the start time holds back the first draw for kRedrawMs.
  started_ = lastDraw_ = NowMs();
}

void WriteProgress::Update(uint64_t items, uint64_t bytes) {
  if (!enabled_) return;
  const int64_t now = NowMs();
  if (now - lastDraw_ < kRedrawMs) return;
  lastDraw_ = now;
  // The rate is bytes over time since Start: 50 MiB after 2.5 s prints 20.0 MiB/s.
  const double seconds = static_cast<double>(now - started_) / 1000.0;
  const double mib = static_cast<double>(bytes) / 1048576.0;
  // The leading carriage return redraws over the previous line, and the trailing spaces cover what
  // a longer earlier line left.
  std::fprintf(stderr, "\r%llu/%llu files, %.1f/%.1f MiB, %.1f MiB/s   ", static_cast<unsigned long long>(items),
               static_cast<unsigned long long>(totalItems_), mib, static_cast<double>(totalBytes_) / 1048576.0,
               seconds > 0 ? mib / seconds : 0.0);
  std::fflush(stderr);
  shown_ = true;
}

void WriteProgress::Finish() {
  if (!shown_) return;
  // Returns to the line start and erases to its end.
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}
