// Rebuilding the resource section. Code and data refer to each other by address, so no section
// that holds them may move; the resource section itself is reached only through its data
// directory (the data entries are written for its address), and the base relocations only
// through theirs. A resource section followed by nothing but the relocations is therefore
// rebuilt in place, the relocations moved behind it; any other layout gets a new section.
#include "tools/pe/resource_section.h"

#include <algorithm>

#include "tools/pe/pe_checksum.h"

namespace {

constexpr uint32_t kResourceCharacteristics = 0x40000040;  // initialised data, readable

// A section's extent, used to place the section behind it: its virtual size, or its raw size when
// the virtual size is zero.
uint32_t Span(const PeSection& s) { return s.VirtualSize != 0 ? s.VirtualSize : s.SizeOfRawData; }

// Only the directory `own` points into section `index`, and at its start.
bool OnlyDirectoryInside(const PeImage& image, int index, uint32_t own) {
  const PeSection& s = image.Sections()[index];
  for (uint32_t d = 0; d < image.DirectoryCount(); ++d) {
    const PeDirectory dir = image.Directory(d);
    // The certificate table's address is a file offset, not an address in the image.
    if (dir.VirtualAddress == 0 || d == kDirSecurity) continue;
    // The directory `own` must start exactly at the section's start, and any other directory
    // landing in the section disqualifies it. `own` pointing into a different section also fails,
    // because its address then differs.
    if (d == own ? dir.VirtualAddress != s.VirtualAddress : image.SectionOf(dir.VirtualAddress) == index) return false;
  }
  return true;
}

// The resource section, when it can be rebuilt where it is; -1 otherwise.
int InPlaceSection(const PeImage& image) {
  const PeDirectory resources = image.Directory(kDirResource);
  if (resources.VirtualAddress == 0) return -1;
  const int index = image.SectionOf(resources.VirtualAddress);
  if (index < 0 || !OnlyDirectoryInside(image, index, kDirResource)) return -1;
  const std::vector<PeSection>& sections = image.Sections();
  uint64_t fileEnd = uint64_t{sections[index].PointerToRawData} + sections[index].SizeOfRawData;
  if (sections[index].SizeOfRawData == 0) return -1;
  for (size_t j = index + 1; j < sections.size(); ++j) {
    // OnlyDirectoryInside passes a section that no directory points into, so the base-relocation
    // directory must exist. Since each following section must start at that directory's address,
    // at most one section can follow the resources, with its raw data directly behind theirs.
    if (!OnlyDirectoryInside(image, static_cast<int>(j), kDirBaseReloc) || image.Directory(kDirBaseReloc).VirtualAddress == 0 ||
        sections[j].SizeOfRawData == 0 || sections[j].PointerToRawData != fileEnd)
      return -1;
    fileEnd += sections[j].SizeOfRawData;
  }
  // If any section's data ends further on, the resources are not the file's tail and could not
  // grow without moving that data.
  return fileEnd == image.ImageEnd() ? index : -1;
}

void WriteSectionHeader(Bytes& out, uint64_t at, const PeSection& s) {
  // Zeroing first clears the name padding and the relocation and line-number fields at 24 to 35; a
  // name longer than 8 characters is cut.
  std::fill(out.begin() + at, out.begin() + at + 40, 0);
  std::copy_n(s.Name.begin(), std::min<size_t>(s.Name.size(), 8), out.begin() + at);
  Put32(out, at + 8, s.VirtualSize);
  Put32(out, at + 12, s.VirtualAddress);
  Put32(out, at + 16, s.SizeOfRawData);
  Put32(out, at + 20, s.PointerToRawData);
  Put32(out, at + 36, s.Characteristics);
}

// The headers' sums after the sections changed: image size, initialised data, checksum.
void Finish(PeImage& image, const PeSection& last, int64_t addedRaw) {
  Bytes& out = image.Data();
  // SizeOfImage is the end of the last section, rounded up to the section alignment: a section at
  // 0x5000 with 0x1234 bytes and 0x1000 alignment gives 0x7000.
  Put32(out, image.SizeOfImageOffset(), static_cast<uint32_t>(AlignUp(uint64_t{last.VirtualAddress} + Span(last), image.SectionAlignment())));
  const uint64_t initialised = image.OptionalOffset() + 8;
  // SizeOfInitializedData changes by the raw bytes gained or lost; a negative change wraps in 32
  // bits to the correct smaller value.
  Put32(out, initialised, static_cast<uint32_t>(Get32(out, initialised) + addedRaw));
  // The checksum goes last because it covers every other byte; its own field counts as zero, so
  // the old value does not matter.
  PeChecksum checksum(image.ChecksumOffset());
  checksum.Add(out.data(), out.size());
  Put32(out, image.ChecksumOffset(), checksum.Finish());
}

Bytes RebuildInPlace(const PeImage& image, int index, const std::vector<ResourceEntry>& entries) {
  PeSection rsrc = image.Sections()[index];
  // The data entries hold addresses, so the tree is written for the section's current address,
  // which stays the same.
  const Bytes data = WriteResources(entries, rsrc.VirtualAddress);
  Bytes out(image.Data().begin(), image.Data().begin() + rsrc.PointerToRawData);
  out.insert(out.end(), data.begin(), data.end());
  out.resize(AlignUp(out.size(), image.FileAlignment()), 0);
  // This value is signed because the resources may shrink. An old raw size of 0x1000 with 0x1234
  // new bytes at 0x200 alignment gives a new raw size of 0x1400, a change of +0x400.
  const int64_t addedRaw = static_cast<int64_t>(out.size() - rsrc.PointerToRawData) - rsrc.SizeOfRawData;
  rsrc.VirtualSize = static_cast<uint32_t>(data.size());
  rsrc.SizeOfRawData = static_cast<uint32_t>(out.size() - rsrc.PointerToRawData);
  // The section table lies in the headers, which come before any raw data, so HeaderOffset falls
  // inside the prefix already copied into out.
  WriteSectionHeader(out, rsrc.HeaderOffset, rsrc);
  PeSection previous = rsrc;
  for (size_t j = index + 1; j < image.Sections().size(); ++j) {
    PeSection moved = image.Sections()[j];
    const auto raw = image.Data().begin() + moved.PointerToRawData;
    moved.PointerToRawData = static_cast<uint32_t>(out.size());
    // The following section's raw bytes are copied unchanged behind the new resource data, and the
    // section gets the next aligned address after them.
    moved.VirtualAddress = static_cast<uint32_t>(AlignUp(uint64_t{previous.VirtualAddress} + Span(previous), image.SectionAlignment()));
    out.insert(out.end(), raw, raw + moved.SizeOfRawData);
    WriteSectionHeader(out, moved.HeaderOffset, moved);
    previous = moved;
  }
  PeImage result(std::move(out));
  result.SetDirectory(kDirResource, {rsrc.VirtualAddress, static_cast<uint32_t>(data.size())});
  if (static_cast<size_t>(index) + 1 < image.Sections().size())
    result.SetDirectory(kDirBaseReloc, {previous.VirtualAddress, image.Directory(kDirBaseReloc).Size});
  Finish(result, previous, addedRaw);
  return std::move(result.Data());
}

Bytes AddSection(const PeImage& image, const std::vector<ResourceEntry>& entries) {
  const std::vector<PeSection>& sections = image.Sections();
  const uint64_t headerAt = image.SectionTableOffset() + 40ull * sections.size();
  uint64_t firstData = image.SizeOfHeaders();
  for (const PeSection& s : sections)
    if (s.SizeOfRawData != 0) firstData = std::min<uint64_t>(firstData, s.PointerToRawData);
  // The new 40-byte entry follows the table and must end before the first section's data and
  // within SizeOfHeaders, which is not enlarged.
  if (headerAt + 40 > firstData) throw EPeFormat("the stub's headers have no room for another section");
  PeSection added;
  const bool hasResources = std::any_of(sections.begin(), sections.end(), [](const PeSection& s) { return s.Name == ".rsrc"; });
  added.Name = hasResources ? ".rsrc2" : ".rsrc";
  // Addresses rise through the table, so the last section ends highest, and the new section takes
  // the next aligned address after it.
  added.VirtualAddress = static_cast<uint32_t>(AlignUp(uint64_t{sections.back().VirtualAddress} + Span(sections.back()), image.SectionAlignment()));
  added.PointerToRawData = static_cast<uint32_t>(AlignUp(image.ImageEnd(), image.FileAlignment()));
  added.Characteristics = kResourceCharacteristics;
  added.HeaderOffset = headerAt;
  const Bytes data = WriteResources(entries, added.VirtualAddress);
  added.VirtualSize = static_cast<uint32_t>(data.size());
  added.SizeOfRawData = static_cast<uint32_t>(AlignUp(data.size(), image.FileAlignment()));
  // The old resource section's bytes stay where they are; only the resource directory is pointed
  // at the new section.
  Bytes out(image.Data().begin(), image.Data().begin() + image.ImageEnd());
  out.resize(added.PointerToRawData, 0);
  out.insert(out.end(), data.begin(), data.end());
  out.resize(uint64_t{added.PointerToRawData} + added.SizeOfRawData, 0);
  WriteSectionHeader(out, headerAt, added);
  // NumberOfSections is raised before the bytes are parsed again, so PeImage reads and checks the
  // new entry along with the rest.
  Put16(out, image.CoffOffset() + 2, static_cast<uint16_t>(sections.size() + 1));
  PeImage result(std::move(out));
  result.SetDirectory(kDirResource, {added.VirtualAddress, static_cast<uint32_t>(data.size())});
  Finish(result, added, added.SizeOfRawData);
  return std::move(result.Data());
}

}  // namespace

std::vector<ResourceEntry> ReadImageResources(const PeImage& image) {
  const PeDirectory dir = image.Directory(kDirResource);
  if (dir.VirtualAddress == 0) return {};
  const int index = image.SectionOf(dir.VirtualAddress);
  if (index < 0) throw EPeFormat("the resource directory lies outside every section");
  const PeSection& s = image.Sections()[index];
  // The directory's offset within the section and the section's address let the reader turn data
  // addresses into offsets: a directory at 0x6000 in a section at 0x5000 starts at offset 0x1000.
  return ReadResources(image.SectionBytes(s), dir.VirtualAddress - s.VirtualAddress, s.VirtualAddress);
}

Bytes ReplaceImageResources(const PeImage& image, const std::vector<ResourceEntry>& entries) {
  const int index = InPlaceSection(image);
  return index >= 0 ? RebuildInPlace(image, index, entries) : AddSection(image, entries);
}
