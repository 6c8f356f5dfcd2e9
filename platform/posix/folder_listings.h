// FolderListings: the listings of folders that one destination checked for its
// case-insensitive lookup, kept with the destination that owns them (nothing process-wide).
// A listing, once scanned, is trusted for the owner's lifetime and kept in step with the
// files the owner creates and removes itself: an extraction run pays one scan per folder
// instead of one per file. A name that another process adds meanwhile, differing only in
// letter case from one being extracted, is then not seen. One thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace qp::platform::posix {

// Folds a name for the case-insensitive lookup (lower case is the folded form).
std::u16string FoldKey(std::string_view name);

// A name on disk under its folded key.
struct ListedName {
  std::string name;
  bool shared = false;  // other names on disk fold to the same key
};
using FolderListing = std::unordered_map<std::u16string, ListedName>;

class FolderListings {
 public:
  FolderListings() = default;
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;

  // Case-insensitive lookup of `name` inside `folder` ("" for the current folder), scanning
  // the folder the first time. Writes the name as it is on disk into `match`.
  bool FindFolded(const std::string& folder, std::string_view name, std::string& match);
  // Whether `folder` has been scanned (so it exists under this very name and FindFolded
  // answers without asking the disk).
  bool IsListed(const std::string& folder) const;
  // Keep the listings in step with changes the owner makes itself.
  void NoteCreated(const std::string& path);
  void NoteRemoved(const std::string& path);

 private:
  using Listing = FolderListing;

  // The listing of `dir`, scanned afresh; null when the folder cannot be read.
  Listing* Scan(const std::string& dir);

  std::unordered_map<std::string, Listing> folders_;
};

// The same lookup without keeping anything: the folder is scanned for this one question.
bool FindFoldedOnce(const std::string& folder, std::string_view name, std::string& match);

}  // namespace qp::platform::posix
