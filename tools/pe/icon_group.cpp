// Replacing the application icon. An icon group (GRPICONDIR) is the icon file's directory
// with each image's file offset replaced by the number of its RT_ICON resource.
#include "tools/pe/icon_group.h"

#include <algorithm>
#include <set>

namespace {

bool IsType(const ResourceEntry& e, uint16_t type) { return e.Type == ResourceName::Number(type); }

// The icon numbers a group names (a damaged group names none).
std::set<uint16_t> Members(const Bytes& group) {
  std::set<uint16_t> ids;
  if (group.size() < 6) return ids;
  const uint16_t count = Get16(group, 4);
  // A group is a 6-byte header followed by 14-byte entries, each holding its icon number in its
  // last two bytes. The loop stops at the first entry that does not fit, so a 30-byte group that
  // claims 3 images yields only the first (6+14 fits, 20+14 does not).
  for (uint32_t i = 0; i < count && Within(6 + 14ull * i, 14, group.size()); ++i) ids.insert(Get16(group, 6 + 14ull * i + 12));
  return ids;
}

// Writes the icon file's header and each image's directory entry, with the two-byte resource
// number ids[i] in place of the file's four-byte offset; ids needs one number for every image.
Bytes GroupOf(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
  Bytes group;
  Append16(group, 0);
  Append16(group, 1);
  Append16(group, static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const IconImage& image = images[i];
    group.insert(group.end(), {image.Width, image.Height, image.ColorCount, 0});
    Append16(group, image.Planes);
    Append16(group, image.BitCount);
    Append32(group, static_cast<uint32_t>(image.Data.size()));
    Append16(group, ids[i]);
  }
  return group;
}

}  // namespace

void ReplaceApplicationIcon(std::vector<ResourceEntry>& entries, const std::vector<IconImage>& images) {
  ResourceName name = ResourceName::Number(1);
  uint16_t language = 0;
  // Every group-icon entry sorts before every other entry, then by name and language, so the
  // result is the lowest-named group in its lowest language. By ResourceName's order, a
  // string-named group comes before any numbered one.
  const auto first = std::min_element(entries.begin(), entries.end(), [](const ResourceEntry& a, const ResourceEntry& b) {
    if (IsType(a, kRtGroupIcon) != IsType(b, kRtGroupIcon)) return IsType(a, kRtGroupIcon);
    return a.Name < b.Name || (a.Name == b.Name && a.Language < b.Language);
  });
  if (first != entries.end() && IsType(*first, kRtGroupIcon)) {
    name = first->Name;
    language = first->Language;
    // Every language of the group goes, and the images no remaining group names.
    std::set<uint16_t> unused;
    for (const ResourceEntry& e : entries)
      if (IsType(e, kRtGroupIcon) && e.Name == name) unused.merge(Members(e.Data));
    // The members are gathered before the group is erased, and the other groups are scanned only
    // afterwards, so an image that another group shares survives.
    std::erase_if(entries, [&](const ResourceEntry& e) { return IsType(e, kRtGroupIcon) && e.Name == name; });
    for (const ResourceEntry& e : entries)
      if (IsType(e, kRtGroupIcon))
        for (uint16_t id : Members(e.Data)) unused.erase(id);
    std::erase_if(entries, [&](const ResourceEntry& e) { return IsType(e, kRtIcon) && e.Name.IsId && unused.count(e.Name.Id); });
  }
  std::set<uint16_t> taken;
  for (const ResourceEntry& e : entries)
    if (IsType(e, kRtIcon) && e.Name.IsId) taken.insert(e.Name.Id);
  std::vector<uint16_t> ids;
  // Takes the lowest numbers no kept RT_ICON uses: with 1, 2 and 5 taken, three images get 3, 4
  // and 6. A uint16_t past 65535 wraps to 0, which means every number was tried.
  for (uint16_t id = 1; ids.size() < images.size(); ++id) {
    if (id == 0) throw EPeFormat("no free icon numbers left in the stub");
    if (!taken.count(id)) ids.push_back(id);
  }
  for (size_t i = 0; i < images.size(); ++i)
    entries.push_back({ResourceName::Number(kRtIcon), ResourceName::Number(ids[i]), language, 0, images[i].Data});
  entries.push_back({ResourceName::Number(kRtGroupIcon), name, language, 0, GroupOf(images, ids)});
}
