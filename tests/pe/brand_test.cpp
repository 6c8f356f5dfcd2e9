// Branding a program image: small PE32 and PE32+ images made here, with and without a
// resource section, rewritten and read back: the resources, the moved relocations, the
// untouched code, the headers' sums; and the stubs that must be refused.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/pe/brand.h"
#include "tools/pe/icon_group.h"
#include "tools/pe/pe_checksum.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/resource_section.h"

namespace {

// Chooses what Image builds: is64 makes a PE32+ image, and the two flags add .rsrc and .reloc. The
// defaults, as Image({}) uses them, give a PE32 image with all three sections.
struct Layout {
  bool is64 = false;
  bool resources = true;
  bool relocations = true;
};

// Headers, then .text at 0x1000, [.rsrc with a manifest], [.reloc], each one file page.
Bytes Image(Layout layout) {
  const uint16_t optional = layout.is64 ? 0xF0 : 0xE0;
  // The bools count as 0 or 1, so this is .text plus the chosen extras. With all flags set it
  // gives 3 sections and a file of 0x400 + 3 * 0x200 = 0xA00 bytes.
  const uint16_t count = 1 + layout.resources + layout.relocations;
  Bytes b(0x400 + 0x200 * count, 0);
  b[0] = 'M', b[1] = 'Z';
  // Offset 60 says where the PE signature lies, here 0x40. The COFF header follows it at 0x44, so
  // the optional header starts at 0x58.
  Put32(b, 60, 0x40);
  Put32(b, 0x40, 0x4550);
  Put16(b, 0x44, layout.is64 ? 0x8664 : 0x14C);
  Put16(b, 0x46, count);
  Put16(b, 0x54, optional);
  // Data directories begin 96 bytes into a PE32 optional header and 112 bytes into a PE32+ one.
  // The refusal test below uses 0x58 + 96 directly, so it addresses PE32 stubs.
  const uint32_t o = 0x58, dirs = o + (layout.is64 ? 112 : 96);
  Put16(b, o, layout.is64 ? 0x20B : 0x10B);
  Put32(b, o + 32, 0x1000);
  Put32(b, o + 36, 0x200);
  // SizeOfImage is one page for the headers and one page per section, which is 0x4000 for three
  // sections.
  Put32(b, o + 56, 0x1000 * (1 + count));
  Put32(b, o + 60, 0x400);
  Put32(b, dirs - 4, 16);
  const char* names[] = {".text", ".rsrc", ".reloc"};
  uint32_t index = 0;
  // index counts only the sections written, so a left-out .rsrc leaves no gap and .reloc then
  // takes the second slot at 0x2000.
  for (int kind = 0; kind < 3; ++kind) {
    if ((kind == 1 && !layout.resources) || (kind == 2 && !layout.relocations)) continue;
    const uint32_t at = o + optional + 40 * index, va = 0x1000 * (index + 1), raw = 0x400 + 0x200 * index;
    std::copy_n(names[kind], std::strlen(names[kind]), b.begin() + at);
    Put32(b, at + 8, 0x100), Put32(b, at + 12, va), Put32(b, at + 16, 0x200), Put32(b, at + 20, raw);
    // The byte pattern differs per kind (.text runs 0, 1, 2, and .reloc runs 100, 101), so moved
    // or untouched bytes can be recognised. The resource tree then overwrites its own page.
    for (uint32_t i = 0; i < 0x100; ++i) b[raw + i] = static_cast<uint8_t>(kind * 50 + i);
    if (kind == 1) {
      // The tree is written with the section's own address, so its data entries point inside the
      // section. It holds one manifest of 40 'm' bytes, which branding must keep.
      const Bytes rsrc = WriteResources({{ResourceName::Number(kRtManifest), ResourceName::Number(1), 0x409, 0, Bytes(40, 'm')}}, va);
      std::copy(rsrc.begin(), rsrc.end(), b.begin() + raw);
      Put32(b, dirs + 8 * kDirResource, va), Put32(b, dirs + 8 * kDirResource + 4, static_cast<uint32_t>(rsrc.size()));
    }
    // The relocation directory names this section and its 0x100 used bytes, so branding has to
    // move it behind the grown .rsrc.
    if (kind == 2) Put32(b, dirs + 8 * kDirBaseReloc, va), Put32(b, dirs + 8 * kDirBaseReloc + 4, 0x100);
    ++index;
  }
  return b;
}

BrandRequest Request() {
  IconImage image{16, 16, 0, 1, 32, Bytes(3000, 0x5A)};
  return {{image, image}, {{"FileVersion", u"4.3.2.1"}, {"CompanyName", u"Beispiel"}}};
}

// Recomputes the header checksum over the whole file, leaving out the field at ChecksumOffset, so
// it can be compared with the stored value.
uint32_t Checksum(const Bytes& b, const PeImage& image) {
  PeChecksum sum(image.ChecksumOffset());
  sum.Add(b.data(), b.size());
  return sum.Finish();
}

TEST(Brand, RebuildsTheResourceSectionAndMovesTheRelocations) {
  for (bool is64 : {false, true}) {
    const Bytes stub = Image({is64, true, true});
    const PeImage before(stub);
    const PeImage after(BrandProgram(stub, Request()));
    ASSERT_EQ(after.Sections().size(), 3u);
    EXPECT_EQ(after.Is64(), is64);
    EXPECT_EQ(after.SectionBytes(after.Sections()[0]), before.SectionBytes(before.Sections()[0]));
    const PeSection& reloc = after.Sections()[2];
    // .reloc follows .rsrc, which starts at 0x2000, rounded up to a page: a .rsrc of 0x1900 bytes
    // would put .reloc at 0x4000.
    EXPECT_EQ(reloc.VirtualAddress, 0x2000 + AlignUp(after.Sections()[1].VirtualSize, 0x1000));
    EXPECT_EQ(after.SectionBytes(reloc), before.SectionBytes(before.Sections()[2]));
    EXPECT_EQ(after.Directory(kDirBaseReloc).VirtualAddress, reloc.VirtualAddress);
    EXPECT_EQ(Get32(after.Data(), after.SizeOfImageOffset()), reloc.VirtualAddress + 0x1000);
    EXPECT_EQ(Get32(after.Data(), after.ChecksumOffset()), Checksum(after.Data(), after));
    const std::vector<ResourceEntry> entries = ReadImageResources(after);
    ASSERT_EQ(entries.size(), 5u);  // two icons, the group, the version, the manifest
    // Entries come sorted by type number, and the manifest type is the highest of the five, so the
    // stub's manifest comes last.
    EXPECT_EQ(entries[4].Data, Bytes(40, 'm'));
    EXPECT_EQ(BrandProgram(stub, Request()), after.Data()) << "the same input must give the same bytes";
  }
}

TEST(Brand, AddsASectionWhereThereIsNone) {
  const PeImage after(BrandProgram(Image({false, false, false}), Request()));
  ASSERT_EQ(after.Sections().size(), 2u);
  EXPECT_EQ(after.Sections()[1].Name, ".rsrc");
  EXPECT_EQ(after.Sections()[1].VirtualAddress, 0x2000u);
  EXPECT_EQ(after.Directory(kDirResource).VirtualAddress, 0x2000u);
  // Four entries remain: two icons, their group and the version, with no manifest because the stub
  // had none.
  EXPECT_EQ(ReadImageResources(after).size(), 4u);
}

TEST(Brand, RefusesStubsItCannotRewrite) {
  // One byte now lies beyond the last section's raw page, and a stub with such trailing data is
  // refused.
  Bytes overlay = Image({});
  overlay.push_back('P');
  EXPECT_THROW(BrandProgram(overlay, Request()), EPeFormat);
  Bytes signedStub = Image({});
  // A non-zero first field in the certificate directory marks the stub as signed, and a signed
  // stub is refused.
  Put32(signedStub, 0x58 + 96 + 8 * kDirSecurity, static_cast<uint32_t>(signedStub.size()));
  EXPECT_THROW(BrandProgram(signedStub, Request()), EPeFormat);
  // One section whose entry ends 40 bytes short of the headers' end: no room for another.
  Bytes full = Image({false, false, false});
  // The optional header grows by 0x80 to 0x160, which moves the section table to 0x1B8.
  Put16(full, 0x54, 0xE0 + 0x80);
  std::copy_n(full.begin() + 0x58 + 0xE0, 40, full.begin() + 0x58 + 0x160);
  // SizeOfHeaders shrinks to 0x200. The one entry ends at 0x1E0, leaving 32 bytes, fewer than the
  // 40 a new entry needs.
  Put32(full, 0x58 + 60, 0x200);
  // .text's raw data moves to 0x200 to match the erase below, which removes bytes 0x200 to 0x3FF.
  Put32(full, 0x58 + 0x160 + 20, 0x200);
  full.erase(full.begin() + 0x200, full.begin() + 0x400);
  EXPECT_EQ(PeImage(full).Sections().size(), 1u);
  EXPECT_THROW(BrandProgram(full, Request()), EPeFormat);
  // The cuts fall inside the DOS header (before its field at 60), the optional header, the first
  // section entry, and .text's raw page.
  for (size_t cut : {size_t{40}, size_t{0x60}, size_t{0x150}, size_t{0x500}}) {
    Bytes truncated = Image({});
    truncated.resize(cut);
    EXPECT_THROW(BrandProgram(truncated, Request()), EPeFormat) << cut;
  }
  Bytes overHeaders = Image({false, false, false});
  Put32(overHeaders, 0x58 + 0xE0 + 12, 0);  // .text at address 0, over the headers (a fuzzer's find)
  EXPECT_THROW(BrandProgram(overHeaders, Request()), EPeFormat);
  Bytes wrongRoot = Image({});
  Put32(wrongRoot, 0x400 + 0x200 + 20, 0x7FFFFFF0);  // the manifest type's directory, far outside
  EXPECT_THROW(BrandProgram(wrongRoot, Request()), EPeFormat);
}

TEST(Brand, KeepsIconsOtherGroupsStillName) {
  // Builds a group through ReplaceApplicationIcon, then rewrites the icon id at offset 12 of each
  // 14-byte entry after the 6-byte header. The second entry's id sits at byte 32.
  const auto group = [](std::vector<uint16_t> ids) {
    std::vector<IconImage> images(ids.size(), IconImage{16, 16, 0, 1, 32, Bytes(4, 1)});
    std::vector<ResourceEntry> made;
    ReplaceApplicationIcon(made, images);
    Bytes data = made.back().Data;
    for (size_t i = 0; i < ids.size(); ++i) Put16(data, 6 + 14 * i + 12, ids[i]);
    return data;
  };
  std::vector<ResourceEntry> entries;
  for (uint16_t id : {1, 2, 3}) entries.push_back({ResourceName::Number(kRtIcon), ResourceName::Number(id), 0, 0, Bytes(8, static_cast<uint8_t>(id))});
  entries.push_back({ResourceName::Number(kRtGroupIcon), ResourceName::Number(5), 0x407, 0, group({1, 2})});
  entries.push_back({ResourceName::Number(kRtGroupIcon), ResourceName::Number(9), 0x407, 0, group({2, 3})});
  ReplaceApplicationIcon(entries, {IconImage{32, 32, 0, 1, 32, Bytes(6, 7)}, IconImage{16, 16, 0, 1, 32, Bytes(6, 8)}});
  std::vector<uint16_t> icons;
  for (const ResourceEntry& e : entries)
    if (e.Type.Id == kRtIcon) icons.push_back(e.Name.Id);
  EXPECT_EQ(icons, (std::vector<uint16_t>{2, 3, 1, 4}));  // icon 1 only the replaced group named
  // The replaced group comes last and keeps group 5's name and language. It counts two images,
  // which name ids 1 and 4.
  const ResourceEntry& replaced = entries.back();
  EXPECT_EQ(replaced.Name.Id, 5);
  EXPECT_EQ(replaced.Language, 0x407);
  EXPECT_EQ(Get16(replaced.Data, 4), 2);
  EXPECT_EQ(Get16(replaced.Data, 6 + 12), 1);
  EXPECT_EQ(Get16(replaced.Data, 6 + 14 + 12), 4);
}

TEST(PeChecksum, PiecesOfAnySizeSumAsTheWhole) {
  Bytes data(10001);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  // Word by word, the checksum field (at 0x100) counted as zero, as the loader's tools sum it.
  uint64_t sum = 0;
  for (size_t i = 0; i < data.size(); i += 2) {
    // The four checksum bytes, at words 0x100 and 0x102, count as zero, and an odd last byte gets
    // a zero high half.
    const uint32_t word = (i == 0x100 || i == 0x102) ? 0 : data[i] | (i + 1 < data.size() ? data[i + 1] << 8 : 0);
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  // After a last fold the file's length is added, 10001 here.
  const uint32_t expected = static_cast<uint32_t>(((sum & 0xFFFF) + (sum >> 16)) & 0xFFFF) + static_cast<uint32_t>(data.size());
  // Pieces of 1 and 3 bytes split words across Add calls and start on odd offsets, while 4096 and
  // the whole file do not.
  for (size_t piece : {size_t{1}, size_t{3}, size_t{4096}, data.size()}) {
    PeChecksum checksum(0x100);
    for (size_t at = 0; at < data.size(); at += piece) checksum.Add(data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(checksum.Finish(), expected) << piece;
  }
}

}  // namespace
