// Reading and writing the three-level resource directory. Reading bounds every offset by the
// section and the number of entries by a limit far above any real program; writing lays out
// the tables, then the data entries, the names and the data, each part aligned as a linker does.
#include "tools/pe/resource_tree.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// Caps the entries visited across all tables. The level check already holds the depth to three,
// but one table can be shared by many parents.
constexpr uint32_t kMaxEntries = 20000;
// The high bit marks a string name in a name field and a subdirectory in an offset field.
constexpr uint32_t kSubdirectory = 0x80000000u;

// Only ASCII letters are folded, for the case-insensitive order of string names.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

struct Reader {
  const Bytes& section;
  uint32_t sectionRva;
  std::vector<ResourceEntry> entries;
  uint32_t seen = 0;

  ResourceName NameAt(uint32_t field) const {
    // A clear high bit makes the low 16 bits a number. A set bit gives the section offset of a
    // length-prefixed UTF-16 string, whose length counts characters.
    if (!(field & kSubdirectory)) return ResourceName::Number(static_cast<uint16_t>(field));
    const uint32_t at = field & ~kSubdirectory;
    const uint16_t length = Get16(section, at, "a resource name");
    Need(section, at + 2, 2ull * length, "a resource name");
    ResourceName name{false, 0, {}};
    for (uint16_t i = 0; i < length; ++i) name.Text += static_cast<char16_t>(Get16(section, at + 2 + 2ull * i));
    return name;
  }

  void Leaf(uint32_t at, const ResourceName path[2], ResourceName language) {
    const uint32_t rva = Get32(section, at, "a resource data entry");
    const uint32_t size = Get32(section, at + 4, "a resource data entry");
    // The address is compared with the section's start before subtracting, so an address below the
    // section cannot wrap into a huge offset.
    if (rva < sectionRva || !Within(rva - sectionRva, size, section.size()))
      throw EPeFormat("resource data lies outside the resource section");
    ResourceEntry entry{path[0], path[1], language.Id, Get32(section, at + 8), {}};
    if (!language.IsId) throw EPeFormat("a resource language given as a name");
    entry.Data.assign(section.begin() + (rva - sectionRva), section.begin() + (rva - sectionRva) + size);
    entries.push_back(std::move(entry));
  }

  void Directory(uint32_t at, int level, ResourceName path[2]) {
    // The named and numbered counts are summed in 32 bits, so two counts of 65535 cannot wrap.
    const uint32_t count = uint32_t{Get16(section, at + 12, "a resource directory")} + Get16(section, at + 14);
    Need(section, at + 16, 8ull * count, "a resource directory");
    for (uint32_t i = 0; i < count; ++i) {
      if (++seen > kMaxEntries) throw EPeFormat("the resource directory has too many entries");
      const uint64_t entry = at + 16 + 8ull * i;
      const ResourceName name = NameAt(Get32(section, entry));
      const uint32_t target = Get32(section, entry + 4);
      const bool sub = (target & kSubdirectory) != 0;
      // Levels 0 and 1 must point to subdirectories and level 2 to data entries, so every leaf
      // sits exactly under a type and a name.
      if (sub != (level < 2)) throw EPeFormat("the resource directory does not have three levels");
      if (level == 2) {
        Leaf(target, path, name);
      } else {
        path[level] = name;
        Directory(target & ~kSubdirectory, level + 1, path);
      }
    }
  }
};

using Languages = std::map<uint16_t, const ResourceEntry*>;
using Names = std::map<ResourceName, Languages>;
using Types = std::map<ResourceName, Names>;

struct Layout {
  uint32_t tables = 0, dataEntries = 0, names = 0, data = 0, end = 0;
  std::map<std::u16string, uint32_t> nameOffsets;
};

Layout Plan(const Types& types, size_t entryCount) {
  Layout layout;
  // The root and each type and name table take a 16-byte header plus 8 bytes per entry. One type
  // with two names of one language each takes 24 + 32 + 2 × 24 = 104 bytes.
  uint32_t size = 16 + 8 * static_cast<uint32_t>(types.size());
  std::map<std::u16string, uint32_t> texts;
  const auto note = [&](const ResourceName& n) {
    if (!n.IsId) texts.emplace(n.Text, 0);
  };
  for (const auto& [type, names] : types) {
    note(type);
    size += 16 + 8 * static_cast<uint32_t>(names.size());
    for (const auto& [name, languages] : names) {
      note(name);
      size += 16 + 8 * static_cast<uint32_t>(languages.size());
    }
  }
  layout.dataEntries = size;
  layout.names = layout.dataEntries + 16 * static_cast<uint32_t>(entryCount);
  uint32_t at = layout.names;
  for (auto& [text, offset] : texts) {
    offset = at;
    // Each distinct string is stored once, as a 2-byte length plus 2 bytes per character: "ABC"
    // takes 8 bytes.
    at += 2 + 2 * static_cast<uint32_t>(text.size());
  }
  layout.nameOffsets = std::move(texts);
  layout.data = static_cast<uint32_t>(AlignUp(at, 8));
  return layout;
}

struct Writer {
  Bytes out;
  Layout layout;
  uint32_t nextTable = 0, nextEntry = 0;

  // A string name's field is its string's offset with the high bit set; `at` finds every text,
  // since Plan noted all type and name strings.
  uint32_t NameField(const ResourceName& n) const { return n.IsId ? n.Id : (layout.nameOffsets.at(n.Text) | kSubdirectory); }

  // A directory table of `count` entries at the next free place; returns its offset.
  uint32_t Table(size_t named, size_t ids) {
    const uint32_t at = nextTable;
    Put16(out, at + 12, static_cast<uint16_t>(named));
    Put16(out, at + 14, static_cast<uint16_t>(ids));
    // Tables are handed out in the order WriteResources visits them, with the sizes Plan counted,
    // so they fill exactly the space before the data entries.
    nextTable += 16 + 8 * static_cast<uint32_t>(named + ids);
    return at;
  }

  template <typename Map>
  static size_t Named(const Map& map) {
    return static_cast<size_t>(std::count_if(map.begin(), map.end(), [](const auto& item) { return !item.first.IsId; }));
  }
};

}  // namespace

bool operator<(const ResourceName& a, const ResourceName& b) {
  // String names sort before numbers, which puts a table's named entries first, matching the order
  // its two counts give.
  if (a.IsId != b.IsId) return !a.IsId;
  if (a.IsId) return a.Id < b.Id;
  return std::lexicographical_compare(a.Text.begin(), a.Text.end(), b.Text.begin(), b.Text.end(),
                                      [](char16_t x, char16_t y) { return Upper(x) < Upper(y); });
}

std::vector<ResourceEntry> ReadResources(const Bytes& section, uint32_t offset, uint32_t sectionRva) {
  Reader reader{section, sectionRva, {}};
  ResourceName path[2];
  reader.Directory(offset, 0, path);
  return std::move(reader.entries);
}

Bytes WriteResources(std::vector<ResourceEntry> entries, uint32_t sectionRva) {
  Types types;
  for (const ResourceEntry& e : entries)
    if (!types[e.Type][e.Name].emplace(e.Language, &e).second) throw EPeFormat("two resources of the same type, name and language");
  Writer w;
  w.layout = Plan(types, entries.size());
  uint32_t dataAt = w.layout.data;
  // Each datum is padded to 8 bytes from an 8-aligned start, so the total does not depend on
  // order: starting at 136, sizes 5 and 10 end at 144 and 160.
  for (const ResourceEntry& e : entries) dataAt = static_cast<uint32_t>(AlignUp(dataAt + e.Data.size(), 8));
  w.out.assign(dataAt, 0);
  for (const auto& [text, at] : w.layout.nameOffsets) {
    Put16(w.out, at, static_cast<uint16_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) Put16(w.out, at + 2 + 2 * i, text[i]);
  }
  w.nextEntry = w.layout.dataEntries;
  dataAt = w.layout.data;
  // The root is the first table, at offset 0; each type table is taken before its name tables,
  // depth first, in the map's order.
  const uint32_t root = w.Table(Writer::Named(types), types.size() - Writer::Named(types));
  uint32_t slot = root + 16;
  for (const auto& [type, names] : types) {
    const uint32_t typeTable = w.Table(Writer::Named(names), names.size() - Writer::Named(names));
    Put32(w.out, slot, w.NameField(type));
    Put32(w.out, slot + 4, typeTable | kSubdirectory);
    slot += 8;
    uint32_t nameSlot = typeTable + 16;
    for (const auto& [name, languages] : names) {
      const uint32_t languageTable = w.Table(0, languages.size());
      Put32(w.out, nameSlot, w.NameField(name));
      Put32(w.out, nameSlot + 4, languageTable | kSubdirectory);
      nameSlot += 8;
      uint32_t languageSlot = languageTable + 16;
      for (const auto& [language, entry] : languages) {
        Put32(w.out, languageSlot, language);
        // With its high bit clear, a language entry points to its 16-byte data entry: address,
        // size, code page, then a reserved zero.
        Put32(w.out, languageSlot + 4, w.nextEntry);
        languageSlot += 8;
        // The stored address is sectionRva plus the offset, so the tree is correct only in a
        // section loaded at sectionRva.
        Put32(w.out, w.nextEntry, sectionRva + dataAt);
        Put32(w.out, w.nextEntry + 4, static_cast<uint32_t>(entry->Data.size()));
        Put32(w.out, w.nextEntry + 8, entry->CodePage);
        w.nextEntry += 16;
        std::copy(entry->Data.begin(), entry->Data.end(), w.out.begin() + dataAt);
        dataAt = static_cast<uint32_t>(AlignUp(dataAt + entry->Data.size(), 8));
      }
    }
  }
  return w.out;
}
