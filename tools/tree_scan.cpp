// Walking the given paths: following links that stay inside the tree (as zip does), refusing
// those that dangle, loop or lead out of it, refusing special files and names Windows cannot
// hold; the output file itself is passed over.
#include "tools/tree_scan.h"

#include <algorithm>
#include <chrono>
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
  void Visit(const fs::path& path, const std::string& name, std::vector<fs::path>& folders);
  bool FollowLink(const fs::path& path, const std::vector<fs::path>& folders);
  void Folder(const fs::path& path, const std::string& name, std::vector<fs::path>& folders);
  void Add(const fs::path& path, const std::string& name, bool folder, uint64_t size);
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
  Visit(path, name, folders);
}

// A link is followed when it leads to something inside the given tree that is not one of the
// folders it lies in; otherwise it is a problem.
bool TreeWalk::FollowLink(const fs::path& path, const std::vector<fs::path>& folders) {
  std::error_code error;
  const fs::path target = fs::canonical(path, error);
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

void TreeWalk::Visit(const fs::path& path, const std::string& name, std::vector<fs::path>& folders) {
  std::error_code error;
  const fs::file_status link = fs::symlink_status(path, error);
  if (fs::is_symlink(link) && !FollowLink(path, folders)) return;
  const fs::file_status status = fs::status(path, error);
  if (error) {
    Problem(path, "cannot read it (" + error.message() + ")");
  } else if (fs::is_directory(status)) {
    Folder(path, name, folders);
  } else if (fs::is_regular_file(status)) {
    if (Left(path)) return;
    const uint64_t size = fs::file_size(path, error);
    if (error) Problem(path, "cannot read it (" + error.message() + ")");
    else Add(path, name, false, size);
  } else {
    Problem(path, "a special file (FIFO, device or socket): only files and folders can be stored");
  }
}

void TreeWalk::Folder(const fs::path& path, const std::string& name, std::vector<fs::path>& folders) {
  std::error_code error;
  folders.push_back(fs::canonical(path, error));
  if (!name.empty()) Add(path, name + "/", true, 0);
  fs::directory_iterator it(path, error), end;
  if (error) Problem(path, "cannot read the folder (" + error.message() + ")");
  for (; !error && it != end; it.increment(error)) {
    const std::string child = Utf8(it->path().filename());
    const std::string problem = WindowsNameProblem(child);
    if (!problem.empty()) Problem(it->path(), "Windows cannot hold this name: " + problem);
    else Visit(it->path(), name.empty() ? child : name + "/" + child, folders);
  }
  if (error) Problem(path, "cannot read the folder (" + error.message() + ")");
  folders.pop_back();
}

void TreeWalk::Add(const fs::path& path, const std::string& name, bool folder, uint64_t size) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  int64_t seconds = error ? 0 : std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
  if (request_.LatestTime && seconds > *request_.LatestTime) seconds = *request_.LatestTime;
  TQPWriteEntry entry;
  entry.Name = name;
  entry.Source = folder ? std::u16string() : EngineForm(path);
  if (!folder) entry.Shown = Utf8(path);
  entry.Size = size;
  entry.UnixTime = seconds;
  entry.DosDateTime = pf::DosDateTimeFromUnix(seconds);
  const uint32_t attributes = pf::GetFileAttributes(EngineForm(path));
  entry.Attributes = (attributes == pf::kInvalidAttributes ? 0 : attributes & (pf::faReadOnly | pf::faHidden)) |
                     (folder ? uint32_t{pf::faDirectory} : 0u);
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
