// What the extract and test commands share: masks, progress and Ctrl+C.
#include "tools/selection.h"

#include <atomic>
#include <csignal>

#include "archive/format/item_path.h"
#include "platform/platform.h"
#include "tools/engine_path.h"
#include "tools/progress_bar.h"
#include "tools/terminal_text.h"

namespace pf = qp::platform;

namespace {

// Set by the signal handler and read by the progress callbacks and Interrupted().
std::atomic<bool> interrupted{false};

// C linkage for a function handed to std::signal.
extern "C" void OnInterrupt(int) { interrupted = true; }

}  // namespace

void RunOnSelection(TQuillpack& archiver, const std::vector<std::string>& masks, const std::string& exclusion,
                    TQPProcessOperation operation) {
  const auto run = [&](const std::u16string& mask, const std::u16string& exclude) {
    if (operation == poTest)
      archiver.TestFiles(mask, archiver.Options().SearchAttr, exclude);
    else
      archiver.ExtractFiles(mask, archiver.Options().SearchAttr, exclude);
  };
  // Masks are written with either separator; the engine compares the single mask (and its
  // exclusion) with stored names and the mask lists with engine paths.
  const std::u16string exclude = pf::Utf8ToUtf16(exclusion);
  // With no mask, "*.*" selects everything; a single mask goes to the engine as given, with the
  // exclusion in stored form.
  if (masks.size() <= 1) {
    run(masks.empty() ? std::u16string(u"*.*") : pf::Utf8ToUtf16(masks[0]), QPStoredFormOf(exclude));
  } else {
    // Several masks are appended to the component's lists, and the run's empty mask and exclusion
    // then let those lists decide the selection.
    for (const std::string& m : masks) archiver.FileMasks.push_back(EnginePath(m));
    if (!exclude.empty()) archiver.ExclusionMasks.push_back(QPEnginePathOf(exclude));
    run(u"", u"");
  }
}

std::string ShownItemName(const std::u16string& name, bool terminal) {
  // The stored form, converted to UTF-8, gives the '/' separators.
  const std::string text = pf::Utf16ToUtf8(QPStoredFormOf(name));
  return terminal ? EscapeControls(text) : EscapeLineBreaks(text);
}

int TaggedItems(TQuillpack& archiver, bool withFolders) {
  const TQPDirArray& dir = archiver.DirManager()->Directory;
  int count = 0;
  // Tags from the last run are counted over the whole directory.
  for (int32_t i = 0; i < dir.Count(); ++i) {
    const TDirItem& item = dir.ItemRef(i);
    if (item.IsTagged && (withFolders || !item.IsFolder())) ++count;
  }
  return count;
}

const char* RebuiltDirectoryNotice(TQPDirectoryState state) {
  switch (state) {
    case dsStored:
      return nullptr;
    case dsRebuiltCutOff:
      return "the archive is cut off (no end of central directory record); only the items found by their "
             "local headers were read, some may be missing";
    case dsRebuiltDamaged:
      return "the archive's central directory is damaged; only the items found by their local headers were "
             "read, some may be missing";
  }
  // Reached only for a state outside the listed ones.
  return nullptr;
}

void ConnectProgress(TQuillpack& archiver, ProgressBar& bar) {
  archiver.OnFileProgress = [&bar](TComponent*, const std::u16string& name, double, TQPProcessOperation,
                                   TQPProgressPhase phase, bool& cancel) {
    // The name is taken only when an item starts; the other phases leave the bar's item as it is.
    if (phase == ppStart) bar.SetItem(pf::Utf16ToUtf8(name));
    // Every event copies the flag, so Ctrl+C takes effect at the next event from either callback.
    cancel = interrupted;
  };
  archiver.OnOverallProgress = [&bar](TComponent*, double progress, TQPProcessOperation, TQPProgressPhase,
                                      bool& cancel) {
    bar.SetPercent(progress);
    cancel = interrupted;
  };
}

void CatchInterrupt() { std::signal(SIGINT, OnInterrupt); }

// Restores the default, so a later Ctrl+C ends the process again; the flag keeps its value.
void ReleaseInterrupt() { std::signal(SIGINT, SIG_DFL); }

// Stays true once set, because nothing shown here resets it.
bool Interrupted() { return interrupted; }
