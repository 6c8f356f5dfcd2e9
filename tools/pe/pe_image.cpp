// Reading a program image's headers. Only what a linker writes is accepted: a damaged or
// hostile stub is refused before anything is rewritten.
#include "tools/pe/pe_image.h"

#include <algorithm>

namespace {

constexpr uint16_t kMagic32 = 0x10B;
constexpr uint16_t kMagic64 = 0x20B;
constexpr uint16_t kMaxSections = 96;

// A power of two has a single bit set, so clearing its lowest set bit leaves zero; zero itself is
// excluded.
bool PowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

// The headers are checked as soon as the bytes are taken, so any PeImage that exists has passed
// ReadHeaders.
PeImage::PeImage(Bytes bytes) : bytes_(std::move(bytes)) { ReadHeaders(); }

void PeImage::ReadHeaders() {
  if (bytes_.size() < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z') throw EPeFormat("not a Windows program (no MZ header)");
  const uint32_t pe = Get32(bytes_, 60, "the DOS header");
  if (Get32(bytes_, pe, "the PE signature") != 0x00004550) throw EPeFormat("not a Windows program (no PE signature)");
  // The COFF file header follows the 4-byte signature: the section count is at +2 and the optional
  // header's size at +16.
  coffOffset_ = uint64_t{pe} + 4;
  const uint16_t sectionCount = Get16(bytes_, coffOffset_ + 2, "the file header");
  const uint16_t optionalSize = Get16(bytes_, coffOffset_ + 16, "the file header");
  optionalOffset_ = coffOffset_ + 20;
  const uint16_t magic = Get16(bytes_, optionalOffset_, "the optional header");
  if (magic != kMagic32 && magic != kMagic64) throw EPeFormat("an optional header of unknown kind");
  is64_ = magic == kMagic64;
  Need(bytes_, optionalOffset_, optionalSize, "the optional header");
  // NumberOfRvaAndSizes lies 16 bytes further in PE32+, whose wider fields before it outweigh the
  // BaseOfData field it lacks. The 8-byte directory entries follow right after it.
  const uint64_t countOffset = optionalOffset_ + (is64_ ? 108 : 92);
  directoriesOffset_ = countOffset + 4;
  // A count above 16 is read as 16, and Directory then returns an empty directory for every higher
  // index.
  directoryCount_ = std::min<uint32_t>(Get32(bytes_, countOffset, "the optional header"), 16);
  if (directoriesOffset_ + 8ull * directoryCount_ > optionalOffset_ + optionalSize)
    throw EPeFormat("the data directories run past the optional header");
  sectionAlignment_ = Get32(bytes_, optionalOffset_ + 32);
  fileAlignment_ = Get32(bytes_, optionalOffset_ + 36);
  sizeOfHeaders_ = Get32(bytes_, optionalOffset_ + 60);
  // For example, a file alignment of 512 with a section alignment of 4096 passes, while a file
  // alignment of 256 or 768 is refused.
  if (!PowerOfTwo(fileAlignment_) || !PowerOfTwo(sectionAlignment_) || fileAlignment_ < 512 || fileAlignment_ > 65536 ||
      sectionAlignment_ < fileAlignment_)
    throw EPeFormat("the image's alignments are not a linker's");
  sectionTableOffset_ = optionalOffset_ + optionalSize;
  ReadSections(sectionCount);
}

void PeImage::ReadSections(uint16_t count) {
  if (count == 0 || count > kMaxSections) throw EPeFormat("an image with " + std::to_string(count) + " sections");
  // Keeping the whole table inside the headers, and the headers inside the file, is what lets the
  // loop below read each 40-byte entry with unlabelled reads.
  if (sectionTableOffset_ + 40ull * count > sizeOfHeaders_ || sizeOfHeaders_ > bytes_.size())
    throw EPeFormat("the section table runs past the headers");
  uint32_t virtualEnd = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const uint64_t at = sectionTableOffset_ + 40ull * i;
    PeSection s;
    // A name takes up to 8 bytes and stops at the first zero; a full 8-byte name has no
    // terminator.
    for (int c = 0; c < 8 && bytes_[at + c] != 0; ++c) s.Name += static_cast<char>(bytes_[at + c]);
    s.VirtualSize = Get32(bytes_, at + 8);
    s.VirtualAddress = Get32(bytes_, at + 12);
    s.SizeOfRawData = Get32(bytes_, at + 16);
    s.PointerToRawData = Get32(bytes_, at + 20);
    s.Characteristics = Get32(bytes_, at + 36);
    s.HeaderOffset = at;
    if (s.SizeOfRawData != 0 && (!Within(s.PointerToRawData, s.SizeOfRawData, bytes_.size()) || s.PointerToRawData < sizeOfHeaders_))
      throw EPeFormat("section " + s.Name + " lies outside the file");
    // The headers are loaded at address 0: a section starts behind them.
    if (s.VirtualAddress < std::max(virtualEnd, sizeOfHeaders_) || s.VirtualAddress % sectionAlignment_ != 0)
      throw EPeFormat("section " + s.Name + " is out of order");
    virtualEnd = s.VirtualAddress + std::max(s.VirtualSize, s.SizeOfRawData);
    // The 32-bit sum wraps for a section running past 4 GiB: an address of 0xFFFFF000 with 0x2000
    // bytes gives 0x1000, which is below the start.
    if (virtualEnd < s.VirtualAddress) throw EPeFormat("section " + s.Name + " wraps around");
    sections_.push_back(s);
  }
}

// Sections without raw data hold no file bytes and are skipped, so the end is never less than the
// headers' size.
uint64_t PeImage::ImageEnd() const {
  uint64_t end = sizeOfHeaders_;
  for (const PeSection& s : sections_)
    if (s.SizeOfRawData != 0) end = std::max<uint64_t>(end, uint64_t{s.PointerToRawData} + s.SizeOfRawData);
  return end;
}

PeDirectory PeImage::Directory(uint32_t index) const {
  if (index >= directoryCount_) return {};
  return {Get32(bytes_, directoriesOffset_ + 8ull * index), Get32(bytes_, directoriesOffset_ + 8ull * index + 4)};
}

void PeImage::SetDirectory(uint32_t index, PeDirectory directory) {
  if (index >= directoryCount_) throw EPeFormat("the image has no data directory " + std::to_string(index));
  Put32(bytes_, directoriesOffset_ + 8ull * index, directory.VirtualAddress);
  Put32(bytes_, directoriesOffset_ + 8ull * index + 4, directory.Size);
}

int PeImage::SectionOf(uint32_t rva) const {
  for (size_t i = 0; i < sections_.size(); ++i) {
    const PeSection& s = sections_[i];
    // Subtracting before comparing keeps the test from overflowing for sections near the top of
    // the address space.
    if (rva >= s.VirtualAddress && rva - s.VirtualAddress < std::max(s.VirtualSize, s.SizeOfRawData)) return static_cast<int>(i);
  }
  return -1;
}

Bytes PeImage::SectionBytes(const PeSection& section) const {
  // A zero virtual size means the raw size is used. A virtual size of 0x1234 with 0x1400 raw bytes
  // gives 0x1234 bytes, and ReadSections has already placed the raw range inside the file.
  const uint32_t size = section.VirtualSize != 0 ? std::min(section.VirtualSize, section.SizeOfRawData) : section.SizeOfRawData;
  return Bytes(bytes_.begin() + section.PointerToRawData, bytes_.begin() + section.PointerToRawData + size);
}
