// The publisher's version strings: what is refused on the command line, and the version
// resource they make, with the stub's other strings kept and the fixed numbers set.
#include <gtest/gtest.h>

#include "tools/pe/version_info.h"
#include "tools/pe/version_node.h"

namespace {

// Returns the refusal's message, or "accepted", so the tests can search for the words of the
// reason.
std::string Refusal(const std::string& argument) {
  try {
    ParseVersionString(argument);
    return "accepted";
  } catch (const EPeFormat& e) {
    return e.what();
  }
}

bool Says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(VersionStrings, AcceptsTheKnownKeys) {
  // Only the first '=' splits the argument, so later ones stay in the value, and the UTF-8 text
  // becomes UTF-16.
  const VersionString s = ParseVersionString("CompanyName=Müller & Söhne = GmbH");
  EXPECT_EQ(s.Key, "CompanyName");
  EXPECT_EQ(s.Value, u"Müller & Söhne = GmbH");
  // One code point above U+FFFF becomes two UTF-16 units.
  EXPECT_EQ(ParseVersionString("Comments=\xF0\x9F\x93\xA6").Value, u"\U0001F4E6");
  // A FileVersion made of more than numbers and dots is still accepted as a string.
  EXPECT_EQ(ParseVersionString("FileVersion=2.0 beta").Value, u"2.0 beta");
  EXPECT_EQ(VersionKeys().size(), 9u);
  for (const std::string& key : VersionKeys()) EXPECT_EQ(Refusal(key + "=1"), "accepted") << key;
}

TEST(VersionStrings, RefusesWithTheReason) {
  EXPECT_TRUE(Says(Refusal("CompanyName"), "KEY=VALUE expected"));
  EXPECT_TRUE(Says(Refusal("Company=X"), "unknown key (one of FileDescription, FileVersion"));
  // Keys are matched with their letter case.
  EXPECT_TRUE(Says(Refusal("companyname=X"), "unknown key"));
  EXPECT_TRUE(Says(Refusal("ProductName="), "an empty value"));
  EXPECT_TRUE(Says(Refusal("ProductName=a\tb"), "control character"));
  // 1025 characters is one over the limit.
  EXPECT_TRUE(Says(Refusal("ProductName=" + std::string(1025, 'x')), "longer than 1024"));
  // Each of these is a byte sequence that UTF-8 does not allow.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xE2\x82", "\xFF"})
    EXPECT_TRUE(Says(Refusal(std::string("Comments=") + bad), "not valid UTF-8")) << bad;
  // These have too many parts, an empty part, a part over 16 bits, or a dangling dot.
  for (const char* bad : {"1.2.3.4.5", "1..2", "65536", "1.", ".1", "1.2.3.123456"})
    EXPECT_TRUE(Says(Refusal(std::string("FileVersion=") + bad), "1 to 4 numbers of 0 to 65535")) << bad;
}

TEST(VersionStrings, NumericVersions) {
  // Missing parts become zero and leading zeros are dropped; anything but digits and dots, or an
  // empty string, gives no value.
  EXPECT_EQ(NumericVersion(u"1.2.3.4"), (std::array<uint16_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(NumericVersion(u"65535.0"), (std::array<uint16_t, 4>{65535, 0, 0, 0}));
  EXPECT_EQ(NumericVersion(u"007"), (std::array<uint16_t, 4>{7, 0, 0, 0}));
  EXPECT_FALSE(NumericVersion(u"1.2b"));
  EXPECT_FALSE(NumericVersion(u""));
}

// Reads the node's value as little-endian 16-bit units and drops one closing zero unit.
std::u16string Text(const VersionNode& node) {
  std::u16string text;
  for (size_t i = 0; i + 1 < node.Value.size(); i += 2) text += static_cast<char16_t>(Get16(node.Value, i));
  if (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

TEST(VersionInfo, NewResourceAndKeptStrings) {
  std::vector<ResourceEntry> entries;
  ApplyVersionStrings(entries, {{"FileVersion", u"1.2.3.4"}, {"ProductName", u"Erste"}});
  ASSERT_EQ(entries.size(), 1u);
  VersionNode root = ReadVersionNode(entries[0].Data);
  EXPECT_EQ(Get32(root.Value, 8), 0x00010002u);
  EXPECT_EQ(Get32(root.Value, 12), 0x00030004u);
  VersionNode* table = &root.Child(u"StringFileInfo")->Children.at(0);
  EXPECT_EQ(table->Key, u"000004B0");
  // Applied again: the product changes, the file version string stays, a new string comes.
  ApplyVersionStrings(entries, {{"ProductName", u"Zweite"}, {"ProductVersion", u"5.6 final"}});
  root = ReadVersionNode(entries[0].Data);
  table = &root.Child(u"StringFileInfo")->Children.at(0);
  EXPECT_EQ(Text(*table->Child(u"FileVersion")), u"1.2.3.4");
  EXPECT_EQ(Text(*table->Child(u"ProductName")), u"Zweite");
  EXPECT_EQ(Text(*table->Child(u"ProductVersion")), u"5.6 final");
  EXPECT_EQ(Get32(root.Value, 16), 0u);  // not numeric: the fixed product version stays
  // Writing the parsed tree again yields exactly the stored bytes.
  EXPECT_EQ(WriteVersionNode(root), entries[0].Data);
}

TEST(VersionInfo, RefusesADamagedResource) {
  std::vector<ResourceEntry> entries;
  ApplyVersionStrings(entries, {{"Comments", u"x"}});
  Bytes& data = entries[0].Data;
  // The length at offset 0 now claims one byte past the data.
  Put16(data, 0, static_cast<uint16_t>(data.size() + 1));
  EXPECT_THROW(ApplyVersionStrings(entries, {{"Comments", u"y"}}), EPeFormat);
  // The length is restored, so only the signature is damaged in the next check.
  Put16(data, 0, static_cast<uint16_t>(data.size()));
  Put32(data, 40, 0x12345678);  // the fixed information's signature
  EXPECT_THROW(ApplyVersionStrings(entries, {{"Comments", u"y"}}), EPeFormat);
}

}  // namespace
