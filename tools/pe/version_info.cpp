// Setting the publisher's version strings in a version resource.
#include "tools/pe/version_info.h"

#include <cstdio>

#include "tools/pe/version_node.h"

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint16_t kUnicodeCodePage = 1200;

// Widens each byte to one UTF-16 unit, which is right only for ASCII; the callers pass
// VersionKeys() names and TableKey's hex digits.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A version resource with nothing in it yet: an application for Windows NT, version 0.
VersionNode EmptyVersion() {
  // The value is the 52-byte fixed block, zero except for the fields set below; its version
  // numbers at offsets 8 and 16 stay zero until SetFixed writes them.
  VersionNode root{u"VS_VERSION_INFO", 0, Bytes(52, 0), {}};
  Put32(root.Value, 0, kFixedSignature);
  Put32(root.Value, 4, 0x00010000);  // structure version 1.0
  Put32(root.Value, 20, 0x3F);       // VS_FFI_FILEFLAGSMASK
  Put32(root.Value, 32, 0x00040004); // VOS_NT_WINDOWS32
  Put32(root.Value, 36, 1);          // VFT_APP
  // One language and code-page pair: language 0 with the Unicode code page, the pair TableKey
  // falls back to anyway.
  VersionNode translation{u"Translation", 0, {}, {}};
  Append16(translation.Value, 0);
  Append16(translation.Value, kUnicodeCodePage);
  root.Children.push_back({u"VarFileInfo", 1, {}, {std::move(translation)}});
  return root;
}

// The key of the string table for the first translation the resource declares.
std::u16string TableKey(VersionNode& root) {
  // These defaults apply when there is no Translation or its value is shorter than one pair.
  uint16_t language = 0, codePage = kUnicodeCodePage;
  if (VersionNode* vars = root.Child(u"VarFileInfo"))
    if (VersionNode* translation = vars->Child(u"Translation"); translation && translation->Value.size() >= 4) {
      language = Get16(translation->Value, 0);
      codePage = Get16(translation->Value, 2);
    }
  char key[9];
  // Four hex digits each, language first: language 0x0409 with code page 1200 (0x04B0) gives
  // "040904B0"; nine chars hold the eight digits and the terminator.
  std::snprintf(key, sizeof key, "%04X%04X", language, codePage);
  return Ascii(key);
}

void SetFixed(Bytes& fixed, uint64_t at, const std::u16string& text) {
  if (const auto numbers = NumericVersion(text)) {
    Put32(fixed, at, uint32_t{(*numbers)[0]} << 16 | (*numbers)[1]);
    Put32(fixed, at + 4, uint32_t{(*numbers)[2]} << 16 | (*numbers)[3]);
  }
}

Bytes Applied(const Bytes* existing, const std::vector<VersionString>& strings) {
  VersionNode root = existing ? ReadVersionNode(*existing) : EmptyVersion();
  // A block built by EmptyVersion passes this check; a stub's block fails it when its key, size or
  // signature differ.
  if (root.Key != u"VS_VERSION_INFO" || root.Value.size() != 52 || Get32(root.Value, 0) != kFixedSignature)
    throw EPeFormat("the stub's version resource does not read");
  VersionNode* files = root.Child(u"StringFileInfo");
  if (!files) {
    // The new block goes in front of VarFileInfo. `files` points into root.Children, so nothing
    // may be added to that vector while `files` is in use.
    root.Children.insert(root.Children.begin(), VersionNode{u"StringFileInfo", 1, {}, {}});
    files = &root.Children.front();
  }
  // With no table at all, one is made for the first declared translation.
  if (files->Children.empty()) files->Children.push_back({TableKey(root), 1, {}, {}});
  for (VersionNode& table : files->Children) {
    for (const VersionString& s : strings) {
      VersionNode* node = table.Child(Ascii(s.Key));
      if (!node) node = &table.Children.emplace_back(VersionNode{Ascii(s.Key), 1, {}, {}});
      node->Type = 1;
      node->Value = TextValue(s.Value);
    }
  }
  // A key given twice leaves its last value in the tables, but the fixed numbers keep the last
  // value that was numeric.
  for (const VersionString& s : strings) {
    if (s.Key == "FileVersion") SetFixed(root.Value, 8, s.Value);
    if (s.Key == "ProductVersion") SetFixed(root.Value, 16, s.Value);
  }
  // Every length is recomputed on writing, so the changed values need no length bookkeeping here.
  return WriteVersionNode(root);
}

}  // namespace

void ApplyVersionStrings(std::vector<ResourceEntry>& entries, const std::vector<VersionString>& strings) {
  bool found = false;
  for (ResourceEntry& entry : entries) {
    // Every version entry is rewritten, whatever its name and language.
    if (entry.Type == ResourceName::Number(kRtVersion)) {
      entry.Data = Applied(&entry.Data, strings);
      found = true;
    }
  }
  // The new entry is named 1 and has language 0 and code page 0.
  if (!found) entries.push_back({ResourceName::Number(kRtVersion), ResourceName::Number(1), 0, 0, Applied(nullptr, strings)});
}
