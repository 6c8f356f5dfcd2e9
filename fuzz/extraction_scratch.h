// The scratch folder of the extraction fuzz targets: one input archive and a destination
// folder "out" beside it, removed at exit; after each input nothing else may be there. It
// lives in /dev/shm (memory) where there is one, so that writing each input and extracting
// it costs no disk; it is made once per process, and each input only rewrites the archive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/base/run_settings.h"
#include "archive/component/events.h"
#include "platform/platform.h"

namespace extraction_scratch {

namespace fs = std::filesystem;

inline const fs::path& Root(const char* name) {
  static const fs::path root = [name] {
    std::error_code ignored;
    const fs::path base = fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path p = base / (std::string(name) + "-" + std::to_string(qp::platform::HighResCounter()));
    fs::create_directories(p);
    return p;
  }();
  // The fuzzer ends through exit(): leave no scratch folder behind.
  static const bool cleanupRegistered = [] {
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(root, ignored);
    });
    return true;
  }();
  (void)cleanupRegistered;
  return root;
}

inline std::u16string EnginePath(const fs::path& p) {
  std::u16string s = qp::platform::Utf8ToUtf16(p.string());
  for (char16_t& c : s)
    if (c == u'/') c = u'\\';
  return s;
}

inline void WriteInput(const fs::path& archive, const uint8_t* data, size_t size) {
  // stdio rather than a stream: an ofstream's locale and buffer set-up cost more than the write.
  FILE* f = std::fopen(archive.c_str(), "wb");
  if (!f) std::abort();
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) std::abort();
}

// Which machine the run is on, picked by the input's length: odd lengths run as on a single
// processor, where the engine decodes every item on the loop's own thread (no workers), even
// lengths with decode-ahead workers as on this machine. Both ways are fuzzed, and the first,
// which starts no threads, is also the cheaper.
inline TQPRunSettings ProcessorsFor(size_t size) {
  TQPRunSettings settings;
  if (size & 1) settings.Workers = 0;
  return settings;
}

// What one input may spend, as a file progress handler that cancels the run at the start of
// item kMaxItems + 1 or at output chunk kMaxChunks + 1. A few inputs that repeat an item or a
// small bomb many times (and, behind a password, the key derivation with each) would
// otherwise take most of the fuzzer's time; a cancelled run keeps the contract all the same.
// The counts live in the caller's frame, one pair per input.
struct RunBudget {
  static constexpr int kMaxItems = 8;
  static constexpr int kMaxChunks = 4;
  int items = 0;
  int chunks = 0;

  TQPFileProgressEvent Handler() {
    return [this](TComponent*, const std::u16string&, double, TQPProcessOperation, TQPProgressPhase phase,
                  bool& cancel) {
      if (phase == ppStart) cancel = ++items > kMaxItems;
      if (phase == ppProcess) cancel = ++chunks > kMaxChunks;
    };
  }
};

// Aborts when anything but the input and the destination appeared; empties the destination.
inline void CheckAndClear(const fs::path& root, const fs::path& archive, const fs::path& out) {
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path() != archive && entry.path() != out) std::abort();
  }
  // Removed in one pass where that works; a folder the run made read-only (attributes are
  // set) is opened up first, which needs a second walk.
  std::error_code failed;
  fs::remove_all(out, failed);
  if (!failed) return;
  std::error_code ignored;
  for (const auto& e : fs::recursive_directory_iterator(out, ignored))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(out, ignored);
}

}  // namespace extraction_scratch
