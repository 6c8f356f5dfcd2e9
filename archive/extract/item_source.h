// IQPItemSource: the archive as the decoding of one item sees it, offered by the component
// that owns the archive. It selects the volume an item starts on, positions and reads the
// archive's bytes (on into the next volumes of a set), and opens an encrypted item with the
// component's password loop. The run borrows it for its own length; nothing here knows the
// events of a run.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "archive/extract/item_decoder.h"

class IQPItemDecryptor;
class TQPFileStream;
struct TDirItem;

class IQPItemSource : public IQPBlockSource {
 public:
  // Makes the volume that holds `item` current and positions the archive on its local header;
  // false when that offset lies outside the archive.
  [[nodiscard]] virtual bool SeekToItem(const TDirItem& item) = 0;
  // The position the next ReadBlock reads from, in the current volume.
  virtual uint64_t Position() = 0;
  // Skips `count` bytes forward from the position.
  virtual void Skip(uint64_t count) = 0;
  // How far an item's data may run from the start of a volume: the start of the central
  // directory in a single file, no limit (UINT64_MAX) across volumes.
  virtual uint64_t DataEnd() const = 0;
  // The archive as one file that other threads may read at positions of their own; null when
  // the archive is a set of volumes or not a file.
  virtual TQPFileStream* ConcurrentArchive() = 0;
  // The password loop: true once a password opens `header`, false when the item is skipped.
  [[nodiscard]] virtual bool OpenWithPassword(IQPItemDecryptor& decryptor, std::span<const uint8_t> header,
                                              const std::u16string& storedName) = 0;
  // The password in force now (read on the loop's thread only).
  virtual const std::string& CurrentPassword() const = 0;
  // The volume's file name for messages.
  virtual std::u16string ShownVolumeName() const = 0;
};
