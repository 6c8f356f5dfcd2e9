// Fuzzes the stub branding's readers with hostile bytes: the input is read as an icon file and
// as a program image to brand. Either it is refused with EPeFormat, or the branded image reads
// back whole: its headers parse, its resources hold the icon group and the version resource
// made here, and it can be branded again (an EPeFormat escaping from there is a find).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/pe/brand.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/resource_section.h"

namespace {

BrandRequest Request() {
  Bytes bitmap(40 + 16 * 16 * 4 + 16 * 4, 0);
  Put32(bitmap, 0, 40);
  Put32(bitmap, 4, 16);
  Put32(bitmap, 8, 32);
  Put16(bitmap, 12, 1);
  Put16(bitmap, 14, 32);
  return {{IconImage{16, 16, 0, 1, 32, bitmap}}, {{"FileVersion", u"1.2.3.4"}, {"CompanyName", u"Fuzz"}}};
}

void CheckBranded(const Bytes& branded) {
  const PeImage image(branded);
  int groups = 0, versions = 0;
  for (const ResourceEntry& entry : ReadImageResources(image)) {
    groups += entry.Type == ResourceName::Number(kRtGroupIcon);
    versions += entry.Type == ResourceName::Number(kRtVersion);
  }
  if (groups == 0 || versions == 0) std::abort();
  const PeImage again(BrandProgram(branded, Request()));
  if (ReadImageResources(again).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);
  try {
    ReadIconFile(input);
  } catch (const EPeFormat&) {
  }
  Bytes branded;
  try {
    branded = BrandProgram(input, Request());
  } catch (const EPeFormat&) {
    return 0;
  }
  CheckBranded(branded);
  return 0;
}
