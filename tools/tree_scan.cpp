// Walking the given paths: following links that stay inside the tree (as zip does), refusing
// those that dangle, loop or lead out of it, refusing special files and names Windows cannot
// hold; the output file itself is passed over. The walk asks the system as little as it can:
// every question costs a lookup of the whole path, and on a tree of small files the scan runs
// while no worker has anything to compress yet. A folder's listing tells each entry's type
// (a link is resolved on its own), and a folder's resolved path is its parent's and its name.
#include "tools/tree_scan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "tools/engine_path.h"
#include "tools/stored_names.h"

namespace fs = std::filesystem;
namespace pf = qp::platform;

namespace {

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// The engine's form of a path found in the tree.
std::u16string EngineForm(const fs::path& path) { return EnginePath(Utf8(path)); }

bool Inside(const fs::path& path, const fs::path& root) {
  const auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

class TreeWalk {
 public:
  TreeWalk(const TreeScanRequest& request, TreeScanResult& result) : request_(request), result_(result) {}
  void Path(const fs::path& base, const std::string& given);

 private:
  void Visit(const fs::directory_entry& entry, const std::string& name, std::vector<fs::path>& folders);
  bool FollowLink(const fs::path& path, const std::vector<fs::path>& folders, fs::path& target);
  void Folder(const fs::path& path, const fs::path& resolved, const std::string& name, std::vector<fs::path>& folders);
  void Add(const fs::path& path, const fs::path* target, const std::string& name, bool folder);
  bool Left(const fs::path& path) const;
  void Problem(const fs::path& path, const std::string& what) { result_.Problems.push_back(Utf8(path) + ": " + what); }

  const TreeScanRequest& request_;
  TreeScanResult& result_;
  fs::path root_;  // the given path, resolved: links must stay below it
};

void TreeWalk::Path(const fs::path& base, const std::string& given) {
  const fs::path relative = PathOf(given).lexically_normal();
  if (relative.is_absolute() || relative.has_root_name() || (!relative.empty() && *relative.begin() == "..")) {
    result_.Problems.push_back(given + ": give paths inside " + (request_.Base.empty() ? "the current folder" : request_.Base) +
                               " (use -C to read them from another folder)");
    return;
  }
  std::string name;
  for (const fs::path& component : relative) {
    const std::string part = Utf8(component);
    if (part.empty() || part == ".") continue;
    const std::string problem = WindowsNameProblem(part);
    if (!problem.empty()) {
      result_.Problems.push_back(given + ": Windows cannot hold this name: " + problem);
      return;
    }
    name += (name.empty() ? "" : "/") + part;
  }
  const fs::path path = base / relative;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(path, error))) {
    Problem(path, "no such file or folder");
    return;
  }
  root_ = fs::weakly_canonical(path, error);
  std::vector<fs::path> folders;
  Visit(fs::directory_entry(path, error), name, folders);
}

// A link is followed when it leads to something inside the given tree that is not one of the
// folders it lies in; otherwise it is a problem.
bool TreeWalk::FollowLink(const fs::path& path, const std::vector<fs::path>& folders, fs::path& target) {
  std::error_code error;
  target = fs::canonical(path, error);
  if (error) {
    Problem(path, error == std::errc::too_many_symbolic_link_levels ? "a symbolic link that loops"
                                                                     : "a symbolic link that leads nowhere");
    return false;
  }
  if (!Inside(target, root_)) {
    Problem(path, "a symbolic link that leads out of the tree (to " + Utf8(target) + ")");
    return false;
  }
  if (std::find(folders.begin(), folders.end(), target) != folders.end()) {
    Problem(path, "a symbolic link to a folder it lies in: it loops");
    return false;
  }
  return true;
}

// Whether `path` is one of the files not to store. Resolving a path costs a system call per
// folder on the way, so only a file of the same name is resolved.
bool TreeWalk::Left(const fs::path& path) const {
  for (const std::string& leave : request_.Leave) {
    if (PathOf(leave).filename() != path.filename()) continue;
    std::error_code error;
    if (Utf8(fs::weakly_canonical(path, error)) == leave) return true;
  }
  return false;
}

void TreeWalk::Visit(const fs::directory_entry& entry, const std::string& name, std::vector<fs::path>& folders) {
  const fs::path& path = entry.path();
  std::error_code error;
  // What the entry resolves to: a link's target, else the folder's resolved path and its name
  // (the given path itself for the first).
  fs::path resolved;
  const bool link = entry.is_symlink(error);
  if (link && !FollowLink(path, folders, resolved)) return;
  if (resolved.empty()) resolved = folders.empty() ? root_ : folders.back() / path.filename();
  // The entry's own type is known from the listing; a link's is asked for.
  const bool folder = !error && entry.is_directory(error);
  const bool file = !error && !folder && entry.is_regular_file(error);
  const fs::path* target = link ? &resolved : nullptr;
  if (error) {
    Problem(path, "cannot read it (" + error.message() + ")");
  } else if (folder) {
    if (!name.empty()) Add(path, target, name + "/", true);
    Folder(path, resolved, name, folders);
  } else if (file) {
    if (!Left(path)) Add(path, target, name, false);
  } else {
    Problem(path, "a special file (FIFO, device or socket): only files and folders can be stored");
  }
}

void TreeWalk::Folder(const fs::path& path, const fs::path& resolved, const std::string& name,
                      std::vector<fs::path>& folders) {
  std::error_code error;
  folders.push_back(resolved);
  fs::directory_iterator it(path, error), end;
  if (error) Problem(path, "cannot read the folder (" + error.message() + ")");
  for (; !error && it != end; it.increment(error)) {
    const std::string child = Utf8(it->path().filename());
    const std::string problem = WindowsNameProblem(child);
    if (!problem.empty()) Problem(it->path(), "Windows cannot hold this name: " + problem);
    else Visit(*it, name.empty() ? child : name + "/" + child, folders);
  }
  if (error) Problem(path, "cannot read the folder (" + error.message() + ")");
  folders.pop_back();
}

// Size, time and attributes come from one question to the system. A link's size and time are
// its resolved target's (`target`: systems differ in what they tell of a link itself), its
// attributes its own, as the system gives them for its name. A folder that cannot be asked (it
// was just listed) is stored with neither time nor attributes.
void TreeWalk::Add(const fs::path& path, const fs::path* target, const std::string& name, bool folder) {
  const std::u16string source = EngineForm(path);
  pf::FileFacts facts;
  if (!pf::GetFileFacts(target ? EngineForm(*target) : source, facts) && !folder) {
    Problem(path, "cannot read it (" + pf::Utf16ToUtf8(pf::SystemErrorText(pf::LastSystemError())) + ")");
    return;
  }
  if (target) {
    const uint32_t own = pf::GetFileAttributes(source);
    facts.Attributes = own == pf::kInvalidAttributes ? 0 : own;
  }
  int64_t seconds = facts.UnixTime;
  if (request_.LatestTime && seconds > *request_.LatestTime) seconds = *request_.LatestTime;
  TQPWriteEntry entry;
  entry.Name = name;
  if (!folder) entry.Source = source;
  if (!folder) entry.Shown = Utf8(path);
  entry.Size = folder ? 0 : facts.Size;
  entry.UnixTime = seconds;
  entry.DosDateTime = pf::DosDateTimeFromUnix(seconds);
  entry.Attributes = (facts.Attributes & (pf::faReadOnly | pf::faHidden)) | (folder ? uint32_t{pf::faDirectory} : 0u);
  result_.Entries.push_back(std::move(entry));
}

}  // namespace

TreeScanResult ScanTree(const TreeScanRequest& request) {
  TreeScanResult result;
  const fs::path base = request.Base.empty() ? fs::current_path() : PathOf(request.Base);
  std::error_code error;
  if (!fs::is_directory(base, error)) {
    result.Problems.push_back(request.Base + ": not a folder");
    return result;
  }
  TreeWalk walk(request, result);
  for (const std::string& given : request.Paths) walk.Path(base, given);
  std::vector<TQPWriteEntry>& entries = result.Entries;
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  // A path given twice, or inside another given path, is stored once.
  entries.erase(std::unique(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Name == b.Name; }),
                entries.end());
  std::vector<std::string> names;
  for (const TQPWriteEntry& entry : entries) names.push_back(entry.Name);
  for (std::string& collision : CaseCollisions(names)) result.Problems.push_back(std::move(collision));
  return result;
}
