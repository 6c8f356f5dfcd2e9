// Testing a freshly written archive with the engine: its directory, every item's data, CRC
// and, for encrypted items, the password and authentication code.
#include "tools/archive_check.h"

#include <stdexcept>

#include "platform/platform.h"
#include "tools/counting_archiver.h"
#include "tools/selection.h"
#include "tools/typed_password.h"

// Opens the archive with the counting component, tests every item with failures ignored, and
// closes it before deciding, so the file is released before any error is thrown. Checks run in
// order: item count or rebuilt directory first, then the first test failure, then items skipped
// for want of the password.
void CheckWrittenArchive(const std::u16string& path, size_t items, const std::optional<std::string>& password) {
  CountingArchiver archiver;
  archiver.FileName = path;
  if (password) archiver.SetPassword(PasswordFromTerminal(*password));
  std::string failure;
  archiver.OnProcessFileFailure = [&](TComponent*, const std::u16string& name, TQPProcessOperation, int32_t, int32_t,
                                      const std::u16string& message, TQPAction& action) {
    // Only the first failure is kept for the message; fxaIgnore lets the test go on through the
    // remaining items.
    if (failure.empty()) failure = qp::platform::Utf16ToUtf8(name) + ": " + qp::platform::Utf16ToUtf8(message);
    action = fxaIgnore;
  };
  archiver.OpenArchive(kOpenModeReadOnlyDenyNone);
  const int32_t found = archiver.DirManager()->Directory.Count();
  // A non-null notice about a rebuilt directory counts as the engine not reading the archive as
  // written, even when the item count matches.
  const bool rebuilt = RebuiltDirectoryNotice(archiver.GetDirectoryState()) != nullptr;
  RunOnSelection(archiver, {}, "", poTest);
  archiver.CloseArchive();
  if (rebuilt || found != static_cast<int32_t>(items))
    throw std::runtime_error("the engine does not read the archive written (" + std::to_string(found) + " of " +
                             std::to_string(items) + " items found); nothing kept");
  if (!failure.empty()) throw std::runtime_error("the archive written fails its test: " + failure + "; nothing kept");
  // Each skip is a password the engine would not accept, so any skip means the given password does
  // not open the archive.
  if (archiver.skipped > 0) throw std::runtime_error("the archive written does not open with its password; nothing kept");
}
