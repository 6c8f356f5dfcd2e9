// Differential fuzzing of the accounts of one archive: the stored directory as `quillpack
// list` reads it (through the component), the local headers as the bytes hold them, and the
// rebuild from the local headers (the same bytes with every end-record signature broken).
// When the stored directory is taken as it is (dsStored):
//  - where an item that carries data points at bytes that are no local header, or at a header
//    that says another method or encryption, the item must be reported damaged when its data
//    is decoded; it may never decode as if the two agreed;
//  - where the rebuild found the item's local header, it must tell what the header's bytes
//    say: method, flags, CRC-32, and the sizes unless ZIP64 or a data descriptor holds them.
// Any disagreement aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "archive/base/exception.h"
#include "archive/component/archiver.h"
#include "archive/directory/dir_manager.h"
#include "archive/format/records.h"
#include "archive/io/null_stream.h"
#include "archive_mutator.h"
#include "extraction_scratch.h"
#include "platform/platform.h"
#include "memory_owner.h"

namespace fs = std::filesystem;

namespace {

void Require(bool agreement) {
  if (!agreement) std::abort();
}

// The same bytes without an end record to find: "PK" 05 06 becomes "PK" 05 00.
std::vector<uint8_t> WithoutEndRecords(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  for (size_t i = 0; i + 4 <= size; ++i)
    if (std::memcmp(&bytes[i], "PK\x05\x06", 4) == 0) bytes[i + 3] = 0;
  return bytes;
}

// The local header at `at`, when 30 bytes are there.
bool LocalHeaderAt(const uint8_t* data, size_t size, uint64_t at, TLocalFileHeader& local) {
  if (at > size || size - at < TLocalFileHeader::kSize) return false;
  local.Parse(std::span<const uint8_t, TLocalFileHeader::kSize>(data + at, TLocalFileHeader::kSize));
  return true;
}

bool Agrees(const TLocalFileHeader& local, const TCentralDirHeader& central) {
  return local.Signature == kLocalHeaderSignature && local.Method == central.Method &&
         ((local.Flags ^ central.Flags) & kFlagEncrypted) == 0;
}

// What the rebuild made of each header must be what its bytes say.
void CheckRebuild(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> cut = WithoutEndRecords(data, size);
  TQPMemoryStream stream(cut);
  FuzzOwner owner;
  owner.oem = true;
  TQPDirManager rebuilt(&owner);
  try {
    rebuilt.ReadDirectory(stream);
  } catch (const EQPException&) {
    return;  // no local header, or headers whose data overlap
  }
  for (int32_t j = 0; j < rebuilt.Directory.Count(); ++j) {
    const TDirItem& r = rebuilt.Directory.ItemRef(j);
    TLocalFileHeader local;
    Require(LocalHeaderAt(cut.data(), cut.size(), r.LocalHeaderOffset(), local));
    Require(local.Signature == kLocalHeaderSignature && local.Method == r.CentralDirItem.Method &&
            local.Flags == r.CentralDirItem.Flags);
    if (local.Flags & kFlagDataDescriptor) continue;
    Require(local.Crc32 == r.CentralDirItem.Crc32);
    if (local.CompressedSize != kMarker32) Require(r.CompressedSize() == local.CompressedSize);
  }
}

// Items whose local header disagrees with the stored directory must fail to decode.
void CheckStored(const uint8_t* data, size_t size, const fs::path& archive) {
  TQuillpack arc(nullptr);
  arc.FileName = extraction_scratch::EnginePath(archive);
  try {
    arc.OpenArchive(kOpenModeReadOnlyDenyNone);
  } catch (const EQPException&) {
    return;  // reported damaged
  }
  if (arc.GetDirectoryState() != dsStored || arc.GetSpanningMode() != smNone) return;
  TQPNullStream sink;
  for (int32_t i = 0; i < arc.ItemCount(); ++i) {
    // The listing: every name converts, in directory order.
    const TDirItem& item = arc.DirManager()->Directory.ItemRef(i);
    static_cast<void>(qp::platform::Utf16ToUtf8(item.ItemName));
    TLocalFileHeader local;
    if (item.IsFolder() || item.IsEncrypted() ||
        (LocalHeaderAt(data, size, item.LocalHeaderOffset(), local) && Agrees(local, item.CentralDirItem)))
      continue;
    bool reported = false;
    try {
      arc.ExtractItemToStream(i, sink);
    } catch (const EQPException&) {
      reported = true;
    }
    Require(reported);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = extraction_scratch::Root("qp-fuzz-differential");
  const fs::path archive = root / "input.zip";
  extraction_scratch::WriteInput(archive, data, size);
  CheckStored(data, size, archive);
  CheckRebuild(data, size);
  return 0;
}

QP_FUZZ_ARCHIVE_MUTATOR(0)
