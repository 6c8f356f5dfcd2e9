// Extracting one item to disk, in steps: resolve the destination (OnExtractFile, the name
// checks, the folders), decide the overwrite, write through a pending file that removes
// itself unless committed, then time, attributes and flush, and commit.
#include <memory>

#include "archive/base/exception.h"
#include "archive/base/path_utils.h"
#include "archive/directory/dir_array.h"
#include "archive/extract/extract_run.h"
#include "archive/extract/pending_file.h"
#include "archive/extract/run_events.h"
#include "archive/extract/safe_path.h"
#include "archive/format/item_path.h"
#include "archive/io/file_stream.h"
#include "archive/source/archive_source.h"
#include "platform/platform.h"

namespace pf = qp::platform;

namespace {

uint32_t DosDateTimeOf(const TDirItem& item) {
  return static_cast<uint32_t>(item.CentralDirItem.Date) << 16 | item.CentralDirItem.Time;
}

}  // namespace

bool TQPExtractRun::OnRemovableDrive(const std::u16string& path) {
  // By letter, or the current drive's for a relative path; network shares are asked every time.
  size_t slot = 26;
  if (path.size() >= 2 && path[1] == u':') {
    const char16_t letter = path[0] | 0x20;
    if (letter < u'a' || letter > u'z') return QPIsOnRemovableDrive(path);
    slot = letter - u'a';
  } else if (path.size() >= 2 && (path[0] == u'\\' || path[0] == u'/') && (path[1] == u'\\' || path[1] == u'/')) {
    return QPIsOnRemovableDrive(path);
  }
  uint8_t& known = driveRemovable_[slot];
  if (known == 0) known = QPIsOnRemovableDrive(path) ? 1 : 2;
  return known == 1;
}

pf::Destination& TQPExtractRun::DestinationAt(const std::u16string& base) {
  // One destination for the run; a handler that changes BaseDir during the run gets a fresh
  // one, and the folders made sure of below the old one are asked about again.
  if (!destination_ || destination_->Root() != base) {
    destination_.reset();
    destination_.emplace(base);
    lastEnsuredDir_.clear();
    ensuredDirs_.clear();
  }
  return *destination_;
}

pf::Status TQPExtractRun::EnsureDirectory(const std::u16string& folder) {
  // Asking the file system again for a folder already made would cost a walk over every
  // component of the path for each file.
  if (!lastEnsuredDir_.empty() && folder == lastEnsuredDir_) return pf::Status();
  if (ensuredDirs_.count(folder) != 0) {
    lastEnsuredDir_ = folder;
    return pf::Status();
  }
  const pf::Status made = destination_->MakeFolders(folder);
  lastEnsuredDir_ = made ? folder : std::u16string();
  if (made) ensuredDirs_.insert(folder);
  return made;
}

bool TQPExtractRun::ResolveDestination(const TDirItem& item, const std::u16string& itemPath, std::u16string& name,
                                       uint32_t& attr, const std::u16string& base, std::u16string& dest) {
  const TComponent* component = borrows_.Component;
  name = itemPath;
  borrows_.Events.DoOnExtractFile(name, attr, item.ItemComment);
  // The dispatcher hands the handler's answer back in the stored form; paths are built from
  // the other. Without a handler the name comes back as it went, with nothing to turn.
  if (!QPIsEnginePath(name)) name = QPEnginePathOf(name);
  // A name below the destination must stay below it, whether stored or chosen by a handler
  // (so a handler that prefixes or renames cannot carry a stored "..\" out by accident).
  // Only a handler may send an item elsewhere, and only by giving a path from a root.
  const bool redirected = IsRootedPath(name) && name != itemPath;
  if (!redirected && !StaysInsideDestination(name)) throw EQPException(neCannotCreateFile, component, {name});
  // Whatever its origin, a name must reach a plain file: not a device, not a name that a NUL
  // cuts short or that Windows shortens by its trailing dots and blanks, since masks and
  // checks judged the full name.
  if (!IsPlainFileName(name)) throw EQPException(neCannotCreateFile, component, {name});
  // Neither a folder nor a file can be made of it: reported, before any folder is made for it.
  if (item.IsDamaged()) throw EQPException(neCorruptedItem, component, TQPEngineCause{QPDamagedCause(item)});

  const std::u16string folder = redirected ? std::u16string() : base;
  if (!borrows_.Options.CreateDirs) {
    const size_t sep = name.find_last_of(u"\\:");
    if (sep != std::u16string::npos) name = name.substr(sep + 1);
  } else {
    // Links are followed only in the destination the person chose (or in the whole of a
    // path a handler chose): one planted below it would lead the items elsewhere.
    const std::u16string tree = folder + QPFolderOf(name);
    const pf::Status made = tree.empty() ? pf::Status() : EnsureDirectory(tree);
    if (!made) throw EQPException(neCannotCreateFolder, component, {tree}).WithSystemError(made.Error());
  }
  if (item.IsFolder()) return false;
  dest = folder + name;
  return true;
}

std::unique_ptr<TQPPendingFile> TQPExtractRun::DecideOverwrite(const TDirItem& item, const std::u16string& name,
                                                               std::u16string& dest) {
  // Most items are new: a create that fails when the name is taken settles that in one step,
  // where asking and then creating would take two. A name that is taken goes the full way.
  pf::Destination& destination = *destination_;
  if (std::unique_ptr<TQPPendingFile> created = TQPPendingFile::CreateIfNew(destination, dest)) return created;
  bool replacing = destination.FileExists(dest);
  const TQPOptions& options = borrows_.Options;
  if (replacing) {
    if (!options.ReplaceReadOnly && (destination.GetFileAttributes(dest) & pf::faReadOnly) != 0) return nullptr;
    switch (options.OverwriteMode) {
      case omPrompt: {
        bool confirm = false;
        const std::u16string asked = dest;
        borrows_.Events.DoOnConfirmOverwrite(name, dest, confirm);
        if (!confirm) return nullptr;
        // The handler may have chosen another path, which may not exist.
        if (dest != asked) replacing = destination.FileExists(dest);
        break;
      }
      case omAlways:
        break;
      case omNever:
        return nullptr;
      case omIfNewer:
      case omIfOlder: {
        const auto existing = static_cast<int32_t>(static_cast<uint32_t>(destination.FileDosDateTime(dest)));
        const auto archived = static_cast<int32_t>(DosDateTimeOf(item));
        const bool write = options.OverwriteMode == omIfNewer ? archived > existing : archived < existing;
        if (!write) return nullptr;
        break;
      }
    }
  }
  std::unique_ptr<TQPPendingFile> pending;
  const pf::Status created = TQPPendingFile::Create(destination, dest, replacing, pending);
  if (!created)
    throw EQPException(neCannotCreateFile, borrows_.Component, {dest}).WithSystemError(created.Error());
  return pending;
}

void TQPExtractRun::ExtractOneItem(int32_t index, const std::u16string& itemPath, const std::u16string& base) {
  const TDirItem& item = borrows_.Source.DirManager()->Directory.ItemRef(index);
  std::u16string name;
  uint32_t attr = item.CentralDirItem.ExternalAttributes;
  std::u16string dest;
  DestinationAt(base);
  if (!ResolveDestination(item, itemPath, name, attr, base, dest)) return;
  std::unique_ptr<TQPPendingFile> pending = DecideOverwrite(item, name, dest);
  if (!pending) return;

  // A failed, cancelled or skipped item leaves nothing behind (the pending file goes with
  // this frame), and a file it was to replace stays as it was.
  if (!DecodeItem(index, itemPath, pending->Stream()) || cancel_) return;
  const TQPOptions& options = borrows_.Options;
  // Data that a removable drive did not take in full is not there, whatever the writes said.
  const pf::Status finished = pending->Finish(DosDateTimeOf(item), options.SetAttributes ? &attr : nullptr,
                                              options.FlushBuffers && OnRemovableDrive(dest));
  if (!finished) throw EQPException(neWriteError, borrows_.Component, {}, finished.Error());
  const pf::Status committed = pending->Commit();
  if (!committed)
    throw EQPException(neCannotCreateFile, borrows_.Component, {dest}).WithSystemError(committed.Error());
}
