// TQPWriteEntry: one item as the ZIP writer is to store it: its stored name, where its bytes
// come from, its size, time and attributes. The caller (the tool's tree scan) fills a sorted
// list of these; the writer owns nothing else of the file system.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

struct TQPWriteEntry {
  std::string Name;            // UTF-8, '/' between folders; a folder's name ends with '/'
  std::u16string Source;       // the file to read, in the platform's engine form; empty for folders
  std::string Shown;           // that file as the user named it (UTF-8), for messages
  std::string Content;         // the bytes of an item made in memory (Source empty), such as start.ini
  uint64_t Size = 0;           // bytes expected; reading more or fewer fails the item
  uint32_t DosDateTime = 0;    // DOS date (high 16 bits) and time (low 16 bits), local time
  int64_t UnixTime = 0;        // seconds since 1970 (UTC), for the extended timestamp field
  uint32_t Attributes = 0;     // DOS attributes: read-only, hidden, folder
  bool IsFolder() const { return !Name.empty() && Name.back() == '/'; }
};

// The item's file in messages: as the user named it, else as the writer was given it.
inline std::string ShownSource(const TQPWriteEntry& entry) {
  return entry.Shown.empty() ? qp::platform::Utf16ToUtf8(entry.Source) : entry.Shown;
}
