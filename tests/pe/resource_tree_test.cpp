// The resource directory: written and read back whole (names and numbers, several languages,
// directory order), and a damaged directory refused.
#include <gtest/gtest.h>

#include "tools/pe/resource_tree.h"

namespace {

constexpr uint32_t kRva = 0x5000;

std::vector<ResourceEntry> Sample() {
  ResourceName named{false, 0, u"SETUPDATA"};
  return {{ResourceName::Number(kRtManifest), ResourceName::Number(1), 0x409, 0, Bytes{'<', 'x', '/', '>'}},
          {ResourceName::Number(kRtVersion), ResourceName::Number(1), 0x407, 0, Bytes(37, 3)},
          {ResourceName::Number(kRtVersion), ResourceName::Number(1), 0x409, 1252, Bytes(5, 4)},
          {named, ResourceName::Number(7), 0, 0, Bytes{1, 2, 3}},
          {ResourceName::Number(kRtIcon), named, 0, 0, Bytes{}}};
}

TEST(ResourceTree, RoundTripsInDirectoryOrder) {
  const Bytes section = WriteResources(Sample(), kRva);
  const std::vector<ResourceEntry> back = ReadResources(section, 0, kRva);
  ASSERT_EQ(back.size(), 5u);
  // Named types first, then numbers ascending; languages ascending within a name.
  EXPECT_EQ(back[0].Type.Text, u"SETUPDATA");
  EXPECT_EQ(back[0].Data, (Bytes{1, 2, 3}));
  EXPECT_EQ(back[1].Type.Id, kRtIcon);
  EXPECT_EQ(back[1].Name.Text, u"SETUPDATA");
  EXPECT_EQ(back[2].Language, 0x407);
  EXPECT_EQ(back[3].Language, 0x409);
  EXPECT_EQ(back[3].CodePage, 1252u);
  EXPECT_EQ(back[3].Data, Bytes(5, 4));
  EXPECT_EQ(back[4].Type.Id, kRtManifest);
  // Equal input, equal bytes, whatever the order it came in.
  std::vector<ResourceEntry> reversed = Sample();
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(WriteResources(reversed, kRva), section);
}

TEST(ResourceTree, RefusesDuplicatesAndDamage) {
  std::vector<ResourceEntry> twice = Sample();
  twice.push_back(twice.front());
  EXPECT_THROW(WriteResources(twice, kRva), EPeFormat);

  const Bytes good = WriteResources(Sample(), kRva);
  Bytes loop = good;
  Put32(loop, 16 + 4, 0x80000000u);  // the first type's directory is the root again
  EXPECT_THROW(ReadResources(loop, 0, kRva), EPeFormat);
  Bytes many = good;
  Put16(many, 14, 0xFFFF);
  EXPECT_THROW(ReadResources(many, 0, kRva), EPeFormat);
  // The first data entry pointing behind the section.
  const std::vector<ResourceEntry> one = {Sample()[0]};
  Bytes outside = WriteResources(one, kRva);
  const uint32_t dataEntry = 3 * 24;
  Put32(outside, dataEntry, kRva + static_cast<uint32_t>(outside.size()) - 2);
  EXPECT_THROW(ReadResources(outside, 0, kRva), EPeFormat);
  EXPECT_NO_THROW(ReadResources(WriteResources(one, kRva), 0, kRva));
  Bytes cut = good;
  cut.resize(20);
  EXPECT_THROW(ReadResources(cut, 0, kRva), EPeFormat);
}

}  // namespace
