// Fuzzes opening through the component: the volume probes, spanning detection, the volume
// switches of the directory reader and the directory reader itself. The first byte picks
// the variant (names in the OEM code page, a self-extractor's name, the input cut into two
// volumes of a split set, the items renamed after opening); any input must open or raise
// EQPException, never hang.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/component/archiver.h"
#include "archive/base/exception.h"
#include "archive/format/ascii_fold.h"
#include "platform/platform.h"
#include "archive_mutator.h"

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

constexpr const char* kVolumeNames[] = {"/data.zip", "/data.exe", "/data.z01", "/data.ZIP", "/data_001.zip"};

void RemoveVolumes(const std::string& folder) {
  for (const char* name : kVolumeNames) std::remove((folder + name).c_str());
}

const std::string& Folder() {
  static const std::string folder = [] {
    // In memory where there is /dev/shm: the volumes are rewritten for every input.
    std::string dir = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/qp-fuzz-open-") +
                      std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    return dir;
  }();
  // The fuzzer ends through exit(): leave no scratch folder behind.
  static const bool cleanupRegistered = [] {
    std::atexit([] {
      RemoveVolumes(folder);
      rmdir(folder.c_str());
    });
    return true;
  }();
  (void)cleanupRegistered;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t variant = data[0];
  ++data;
  --size;
  const std::string folder = Folder();
  const bool exe = variant & 2;
  const bool split = variant & 4;
  RemoveVolumes(folder);

  std::string name = folder + (exe ? "/data.exe" : "/data.zip");
  if (split) {
    // The first part is volume 1, the rest the last volume.
    const size_t cut = size / 2;
    const char* first = exe ? "/data.exe" : (variant & 8) ? "/data_001.zip" : "/data.z01";
    WriteFile(folder + first, data, cut);
    WriteFile(folder + (exe ? "/data.ZIP" : "/data.zip"), data + cut, size - cut);
  } else {
    WriteFile(name, data, size);
  }

  TQuillpack archiver(nullptr);
  archiver.Options().OEMFileNames = variant & 1;
  archiver.FileName = qp::platform::Utf8ToUtf16(name);
  try {
    archiver.OpenArchive(kOpenModeReadOnlyDenyNone);
    TQPDirArray& dir = archiver.DirManager()->Directory;
    int32_t index;
    for (int32_t i = 0; i < dir.Count(); ++i) static_cast<void>(dir.FindName(dir.ItemRef(i).ItemName, index));
    // Bit 4: every item renamed after the names are listed (to the next item's name, so that
    // names collide, with a mark added); the list must stay in step, so that each new name
    // is found again, at an item of that name.
    if (variant & 16) {
      for (int32_t i = 0; i < dir.Count(); ++i) {
        const std::u16string renamed = dir.GetItem((i + 1) % dir.Count()).ItemName + u"~";
        dir.SetEntryName(i, renamed);
        if (!dir.FindName(renamed, index) || QPFoldAscii(dir.ItemRef(index).ItemName) != QPFoldAscii(renamed))
          std::abort();
      }
    }
  } catch (const EQPException&) {
  }
  archiver.CloseArchive();
  return 0;
}

QP_FUZZ_ARCHIVE_MUTATOR(1)
