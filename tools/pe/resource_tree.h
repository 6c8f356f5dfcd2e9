// A program's resources as a flat list of entries (type, name, language: the three levels of
// the resource directory), read from the resource section and written back as a new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pe/byte_io.h"

inline constexpr uint16_t kRtIcon = 3;
inline constexpr uint16_t kRtGroupIcon = 14;
inline constexpr uint16_t kRtVersion = 16;
inline constexpr uint16_t kRtManifest = 24;

// A type or name: a number, or a string (stored in upper case by resource compilers).
struct ResourceName {
  bool IsId = true;
  uint16_t Id = 0;
  std::u16string Text;

  static ResourceName Number(uint16_t id) { return {true, id, {}}; }
  bool operator==(const ResourceName& other) const = default;
};

// The order of the directory: names before numbers, names without regard to ASCII letter
// case, numbers ascending.
bool operator<(const ResourceName& a, const ResourceName& b);

struct ResourceEntry {
  ResourceName Type;
  ResourceName Name;
  uint16_t Language = 0;
  uint32_t CodePage = 0;
  Bytes Data;
};

// The entries of the directory that starts `offset` bytes into `section` (the resource
// section's bytes as loaded at `sectionRva`), in directory order. Throws EPeFormat for a
// directory that does not have three levels, loops, or points outside the section.
std::vector<ResourceEntry> ReadResources(const Bytes& section, uint32_t offset, uint32_t sectionRva);

// The resource section of `entries` (any order, no two with the same type, name and
// language) to be loaded at `sectionRva`. Timestamps are zero, so equal input gives equal bytes.
Bytes WriteResources(std::vector<ResourceEntry> entries, uint32_t sectionRva);
