// Engine paths to POSIX paths and back, and the resolution of a path whose components may
// differ in letter case from the names on disk.
#include "platform/posix/path_mapping.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/folder_listings.h"

namespace qp::platform::posix {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Resolve(const std::string& path, bool foldLast, Lookup* lookup, FolderListings* listings) {
  if (path.empty()) {
    return path;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    // For anything but a symbolic link, lstat and stat tell the same.
    if (lookup != nullptr && !S_ISLNK(st.st_mode)) {
      lookup->state = Lookup::Found;
      lookup->st = st;
    }
    return path;
  }
  const int error = errno;
  if (error != ENOENT && error != ENOTDIR) {
    return path;
  }
  std::string folder, name;
  SplitPath(path, folder, name);
  if (name.empty() || name == "." || name == "..") {
    return path;
  }
  // A folder whose listing is kept exists under this very name: no need to ask again.
  const bool listed = foldLast && listings != nullptr && listings->IsListed(folder);
  const std::string resolvedFolder = folder.empty() || listed ? folder : Resolve(folder, true, nullptr, listings);
  std::string match;
  bool folded = false;
  if (foldLast) {
    folded = FindFolded(listings, resolvedFolder, name, match);
    if (folded) name = match;
  }
  std::string result = Join(resolvedFolder, name);
  // Nothing was substituted: this is the very path lstat just failed on, and stat would too.
  if (lookup != nullptr && !folded && result == path) {
    lookup->state = Lookup::Missing;
    lookup->error = error;
  }
  errno = ENOENT;
  return result;
}

}  // namespace

std::string ToNativePath(std::u16string_view path) {
  std::string native = Utf16ToUtf8(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

std::u16string FromNativePath(std::string_view native) {
  std::u16string path = Utf8ToUtf16(native);
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  return path;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  std::string s = path;
  while (s.size() > 1 && s.back() == '/') {
    s.pop_back();
  }
  const size_t slash = s.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = s;
  } else {
    folder = s.substr(0, slash == 0 ? 1 : slash);
    name = s.substr(slash + 1);
  }
}

std::string Join(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

bool FindFolded(FolderListings* listings, const std::string& folder, std::string_view name, std::string& match) {
  return listings != nullptr ? listings->FindFolded(folder, name, match) : FindFoldedOnce(folder, name, match);
}

std::string ResolveExisting(std::u16string_view path, FolderListings* listings, Lookup* lookup) {
  if (lookup != nullptr) *lookup = Lookup();
  return Resolve(ToNativePath(path), true, lookup, listings);
}

std::string ResolveForCreate(std::u16string_view path, FolderListings* listings) {
  const std::string native = ToNativePath(path);
  if (Exists(native)) {
    return native;
  }
  std::string folder, name;
  SplitPath(native, folder, name);
  if (folder.empty() || name.empty()) {
    return native;
  }
  // A name that differs from an existing one only in letter case is that file, as on
  // Windows: creating or renaming onto it replaces it instead of adding a second file.
  const std::string resolvedFolder = Resolve(folder, true, nullptr, listings);
  std::string match;
  if (FindFolded(listings, resolvedFolder, name, match)) return Join(resolvedFolder, match);
  return Join(resolvedFolder, name);
}

}  // namespace qp::platform::posix
