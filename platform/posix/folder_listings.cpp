// The folder listings of one destination and the case folding of the lookup, which stands in
// for a Windows file system's behaviour (volume "data.Z01" found as "data.z01").
#include "platform/posix/folder_listings.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/posix/path_mapping.h"

namespace qp::platform::posix {
namespace {

// Simple case folding for the scripts that file names of this kind use: ASCII, Latin-1,
// Latin Extended-A, basic Greek and Cyrillic. Lower-case is the folded form.
char16_t Fold(char16_t c) {
  if (c < 0x80) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  }
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return static_cast<char16_t>(c | 1);
  }
  if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1)) {
    return static_cast<char16_t>(c + 1);
  }
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c == 0x3C2) return 0x3C3;  // final sigma
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

// Round-robin extraction into more folders than this rescans; one run rarely writes to so
// many folders at once.
constexpr size_t kMaxListedFolders = 256;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string FolderKey(const std::string& folder) {
  return folder.empty() ? std::string(".") : folder;
}

// Reads the names of `dir` into `names`; false when the folder cannot be read. Names that
// fold alike: the smallest is taken, so the choice does not depend on the order in which the
// file system lists them.
bool ReadNames(const std::string& dir, FolderListing& names) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* entry = readdir(d)) {
    const std::string entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    auto [it, inserted] = names.try_emplace(FoldKey(entryName));
    if (inserted) {
      it->second.name = entryName;
    } else {
      it->second.shared = true;
      if (entryName < it->second.name) it->second.name = entryName;
    }
  }
  closedir(d);
  return true;
}

}  // namespace

std::u16string FoldKey(std::string_view name) {
  std::u16string key = Utf8ToUtf16(name);
  for (char16_t& c : key) {
    c = Fold(c);
  }
  return key;
}

FolderListings::Listing* FolderListings::Scan(const std::string& dir) {
  if (folders_.size() >= kMaxListedFolders && folders_.count(dir) == 0) folders_.clear();
  Listing& listing = folders_[dir];
  listing.clear();
  if (!ReadNames(dir, listing)) {
    folders_.erase(dir);
    return nullptr;
  }
  return &listing;
}

bool FolderListings::FindFolded(const std::string& folder, std::string_view name, std::string& match) {
  const std::string dir = FolderKey(folder);
  const std::u16string key = FoldKey(name);
  const auto found = folders_.find(dir);
  Listing* listing = found != folders_.end() ? &found->second : Scan(dir);
  for (int attempt = 0; listing != nullptr && attempt < 2; ++attempt) {
    // Listed but gone: the listing was stale after all; scan once more.
    if (attempt == 1 && (listing = Scan(dir)) == nullptr) return false;
    const auto it = listing->find(key);
    if (it == listing->end()) return false;
    if (Exists(Join(folder, it->second.name))) {
      match = it->second.name;
      return true;
    }
  }
  return false;
}

bool FolderListings::IsListed(const std::string& folder) const {
  return folders_.count(FolderKey(folder)) != 0;
}

// Adds our own new name, so an extraction into one folder keeps its listing instead of
// rescanning after every file. A change by another process is missed: the lookup is a
// convenience, not a guarantee.
void FolderListings::NoteCreated(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  const auto found = folders_.find(FolderKey(folder));
  if (found == folders_.end()) return;
  auto [it, inserted] = found->second.try_emplace(FoldKey(name), ListedName{name});
  if (!inserted && it->second.name != name) it->second.shared = true;
}

void FolderListings::NoteRemoved(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  const auto found = folders_.find(FolderKey(folder));
  if (found == folders_.end()) return;
  Listing& listing = found->second;
  const auto it = listing.find(FoldKey(name));
  // The only name of its fold is gone. When another name of the same fold may remain on
  // disk, a fresh scan is the simple way to know which.
  if (it != listing.end() && it->second.name == name && !it->second.shared) {
    listing.erase(it);
  } else {
    folders_.erase(found);
  }
}

bool FindFoldedOnce(const std::string& folder, std::string_view name, std::string& match) {
  FolderListing names;
  if (!ReadNames(FolderKey(folder), names)) return false;
  const auto it = names.find(FoldKey(name));
  if (it == names.end() || !Exists(Join(folder, it->second.name))) return false;
  match = it->second.name;
  return true;
}

}  // namespace qp::platform::posix
