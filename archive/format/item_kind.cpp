// The one judgement of an entry's kind (see item_kind.h).
#include "archive/format/item_kind.h"

#include "archive/format/dir_item.h"

namespace {

// The high 16 bits of the external attributes from a Unix writer: the file's mode.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixRegularFile = 0100000;

// The mode is believed only when the made-by host byte names Unix or OS X; a regular-file type
// there outweighs a set DOS folder bit.
bool UnixModeSaysRegularFile(const TCentralDirHeader& h) {
  const uint8_t host = static_cast<uint8_t>(h.VersionMadeBy >> 8);
  if (host != kHostUnix && host != kHostOsX) return false;
  return ((h.ExternalAttributes >> 16) & kUnixTypeMask) == kUnixRegularFile;
}

}  // namespace

TQPItemKind QPItemKindOf(const TDirItem& item) {
  const TCentralDirHeader& h = item.CentralDirItem;
  // The order decides: a trailing separator wins over everything, then missing sizes, then a clear
  // folder bit.
  if (QPNameIsFolder(item.ItemName)) return TQPItemKind::Folder;
  if (item.SizesUnknown) return TQPItemKind::Damaged;
  if ((h.ExternalAttributes & kFolderAttribute) == 0) return TQPItemKind::File;
  if (UnixModeSaysRegularFile(h)) return TQPItemKind::File;
  // A folder bit on an entry that holds data, and is not a Unix regular file, is damage; with both
  // sizes zero it is a folder.
  if (item.CompressedSize() != 0 || item.UncompressedSize() != 0) return TQPItemKind::Damaged;
  return TQPItemKind::Folder;
}

const char16_t* QPDamagedCause(const TDirItem& item) {
  return item.SizesUnknown ? u"streamed, and its data descriptor is missing"
                           : u"a folder by its attributes, yet it holds data";
}

uint32_t QPSearchAttributesOf(const TDirItem& item) {
  const uint32_t stored = item.CentralDirItem.ExternalAttributes;
  // Only a true folder keeps the folder bit; files and damaged entries lose it.
  return QPItemKindOf(item) == TQPItemKind::Folder ? stored : stored & ~kFolderAttribute;
}
