// The follow-up launch's rules and the German texts that explain a refused launch. A name
// from start.ini passes the same checks as an item name before anything under it is opened.
#include "app/follow_up.h"

#include "app/display_path.h"
#include "app/text_lines.h"
#include "archive/base/exception.h"
#include "archive/extract/safe_path.h"
#include "platform/platform.h"

namespace {

constexpr char16_t kStartIni[] = u"start.ini";

std::u16string Quoted(const std::u16string& name) { return u"\u201E" + name + u"\u201C"; }

TFollowUp Refused(std::u16string text) { return {{}, std::move(text)}; }

}  // namespace

std::u16string AbortedLaunchText() {
  return u"Das Entpacken wurde abgebrochen.\r\n"
         u"Die Datei, die start.ini nennt, wird deshalb nicht gestartet.";
}

TFollowUp DecideFollowUp(const TRunRecord& record, const std::u16string& baseDir) {
  // A start.ini that the archive does not hold was left by someone else (an earlier
  // extraction, or any program writing to a shared temporary folder): never read.
  const TItemOutcome ini = record.Outcome(kStartIni);
  if (ini == TItemOutcome::NotInArchive) return {};
  if (record.Aborted()) return Refused(AbortedLaunchText());
  // Without a destination the items went to the current folder, while "\start.ini" is the
  // drive's root: not the file this run wrote.
  if (ini != TItemOutcome::InPlace || baseDir.empty())
    return Refused(u"start.ini konnte nicht in den Zielordner entpackt werden.\r\n"
                   u"Es wird keine Datei gestartet.");
  // A destination typed with a trailing backslash gives a doubled one here, which the file
  // system accepts.
  const std::u16string iniPath = baseDir + u"\\" + kStartIni;
  if (!qp::platform::FileExists(iniPath)) return {};
  const std::vector<std::u16string> lines = ReadTextFileLines(iniPath);
  if (lines.empty())
    throw Exception(u"List index out of bounds (0): " + DisplayPath(iniPath) + u" holds no line");
  const std::u16string& line = lines[0];
  std::u16string name = line;
  for (char16_t& c : name)
    if (c == u'/') c = u'\\';
  if (!StaysInsideDestination(name) || !IsPlainFileName(name))
    return Refused(u"start.ini nennt " + Quoted(line) + u", keine Datei im Zielordner.\r\n"
                   u"Sie wird zur Sicherheit nicht gestartet.");
  // An item that failed leaves the file it was to replace as it was: that older copy is not
  // what the archive meant to start.
  if (record.Outcome(name) == TItemOutcome::NotInPlace)
    return Refused(Quoted(line) + u" konnte nicht entpackt werden.\r\n"
                   u"Die Datei, die start.ini nennt, wird deshalb nicht gestartet.");
  const std::u16string target = baseDir + u"\\" + line;
  return qp::platform::FileExists(target) ? TFollowUp{target, {}} : TFollowUp{};
}
