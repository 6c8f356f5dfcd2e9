// A Windows program image (PE32 or PE32+) read from its bytes: the headers' offsets, the
// fields the resource rewrite needs, the data directories and the section table, every offset
// checked against the file before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pe/byte_io.h"

inline constexpr uint32_t kDirResource = 2;
inline constexpr uint32_t kDirSecurity = 4;
inline constexpr uint32_t kDirBaseReloc = 5;

struct PeSection {
  std::string Name;
  uint32_t VirtualSize = 0;
  uint32_t VirtualAddress = 0;
  uint32_t SizeOfRawData = 0;
  uint32_t PointerToRawData = 0;
  uint32_t Characteristics = 0;
  uint64_t HeaderOffset = 0;  // where its 40-byte entry in the section table starts
};

struct PeDirectory {
  uint32_t VirtualAddress = 0;
  uint32_t Size = 0;
};

class PeImage {
 public:
  // Throws EPeFormat when `bytes` is not a program image this library can rewrite.
  explicit PeImage(Bytes bytes);

  const Bytes& Data() const { return bytes_; }
  Bytes& Data() { return bytes_; }
  bool Is64() const { return is64_; }
  uint32_t FileAlignment() const { return fileAlignment_; }
  uint32_t SectionAlignment() const { return sectionAlignment_; }
  uint32_t SizeOfHeaders() const { return sizeOfHeaders_; }
  const std::vector<PeSection>& Sections() const { return sections_; }
  // The end of the last section's data in the file: anything behind it is not the program's.
  uint64_t ImageEnd() const;
  uint32_t DirectoryCount() const { return directoryCount_; }
  PeDirectory Directory(uint32_t index) const;
  void SetDirectory(uint32_t index, PeDirectory directory);
  // The section whose virtual range holds `rva`, or -1.
  int SectionOf(uint32_t rva) const;
  // The file bytes of a section's data as loaded (raw data, cut to its virtual size).
  Bytes SectionBytes(const PeSection& section) const;

  uint64_t CoffOffset() const { return coffOffset_; }
  uint64_t OptionalOffset() const { return optionalOffset_; }
  uint64_t ChecksumOffset() const { return optionalOffset_ + 64; }
  uint64_t SizeOfImageOffset() const { return optionalOffset_ + 56; }
  uint64_t SectionTableOffset() const { return sectionTableOffset_; }

 private:
  void ReadHeaders();
  void ReadSections(uint16_t count);

  Bytes bytes_;
  bool is64_ = false;
  uint64_t coffOffset_ = 0;
  uint64_t optionalOffset_ = 0;
  uint64_t directoriesOffset_ = 0;
  uint64_t sectionTableOffset_ = 0;
  uint32_t directoryCount_ = 0;
  uint32_t fileAlignment_ = 0;
  uint32_t sectionAlignment_ = 0;
  uint32_t sizeOfHeaders_ = 0;
  std::vector<PeSection> sections_;
};
