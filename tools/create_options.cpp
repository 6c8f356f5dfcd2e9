// Parsing the writer commands' options and asking for their password.
#include "tools/create_options.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/terminal/terminal.h"
#include "tools/option_table.h"

namespace {

// Returns an empty string on success, else the message. Only one or two digits pass the first
// check, so std::stoi never sees a sign or overflows: "7" gives 7, while "-1" and "007" are
// refused there and "13" by the bound below.
std::string TakeLevel(const std::string& text, int& level) {
  const std::string refused = "--level takes 0 to 12, not " + text;
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return refused;
  level = std::stoi(text);
  return level <= 12 ? "" : refused;
}

// For the self-extractor's own options: create refuses them by name rather than calling
// them unknown.
void SfxOnly(OptionTable& table, bool sfx) {
  // Each call follows the option it concerns in WriterOptionTable: the one just added to the
  // table.
  if (!sfx) table.Refused("belongs to sfx");
}

// A publisher's version string, refused here with the reason so that nothing is written.
std::string TakeVersion(const std::string& value, CreateOptions& options) {
  // ParseVersionString throws with its reason. The reason is returned as a message so that the
  // table reports it as a usage error before anything is written.
  try {
    VersionString string = ParseVersionString(value);
    // A key already taken is refused: "--version FileVersion=1.0 --version FileVersion=2.0"
    // returns "--version FileVersion given twice" on the second.
    for (const VersionString& earlier : options.Version)
      if (earlier.Key == string.Key) return "--version " + string.Key + " given twice";
    options.Version.push_back(std::move(string));
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

// The prompt goes to stderr and is flushed before echo is turned off, so it shows before the
// typing. Echo is restored at the end of the inner scope, and a newline is printed because the
// Enter key was not echoed. End of input yields an empty line, which PasswordForOptions later
// refuses.
std::string ReadTypedLine(const char* prompt) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  std::string line;
  {
    qp::platform::terminal::EchoOff quiet;
    if (!std::getline(std::cin, line)) line.clear();
  }
  std::fputs("\n", stderr);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return qp::platform::Utf16ToUtf8(qp::platform::terminal::TypedText(line));
}

}  // namespace

// The table binds its handlers to fields of `options` by reference, so `options` must outlive
// every Parse. The order of the entries below is the order of the --help lines.
OptionTable WriterOptionTable(bool sfx, CreateOptions& options) {
  OptionTable table(sfx ? "sfx" : "create", sfx ? "" : "ARCHIVE.zip", "PATH...");
  table.Text("-o", sfx ? "OUTPUT.exe" : "ARCHIVE.zip", options.Output, "the file to write");
  // `create` takes its ARCHIVE as the first PATH; -o is still understood there.
  if (sfx) table.Required(); else table.Unlisted();
  table.Text("-C", "DIR", options.Base, "reads the PATHs inside DIR: -C dist . stores the contents\n"
                                      "of dist at the top");
  table.Func("--level", "N", [&options](const std::string& v) { return TakeLevel(v, options.Level); },
             "0 stores, 1 (fastest) to 12 (smallest) deflate; default 6,\n"
             "the size of zip -6 or less in well under half its time;\n"
             "1-5 faster, 7 deeper throughout, 8-9 deeper searches,\n"
             "10-12 optimal parsing (slow)");
  table.Text("--run", "FILE", options.Run,
             "store a start.ini naming FILE (a file among the items,\n"
             "named as stored), which the self-extractor opens after\n"
             "extracting");
  SfxOnly(table, sfx);
  table.Flag("--password", options.AskPassword,
             "asks for the password twice on the terminal. Items are\n"
             "encrypted with AES-256; item names stay readable to anyone");
  table.Text("--password-file", "FILE", options.PasswordFile, "the password is the first line of FILE");
  table.Flag("--classic", options.Classic, "the traditional PKZIP encryption instead of AES-256, which\n"
             "is weak");
  table.Text("--stub", "FILE", options.Stub, "the stub to put in front (default: sfxstub.exe beside\n"
                                            "the tool, else the build's own)");
  SfxOnly(table, sfx);
  table.Text("--icon", "FILE.ico", options.Icon,
             "the program's icon in Explorer: the images of the icon\n"
             "file (bitmaps or PNG, several sizes; at most 64 images\n"
             "and 4 MiB) replace the stub's application icon");
  SfxOnly(table, sfx);
  table.Func("--version", "KEY=VALUE", [&options](const std::string& v) { return TakeVersion(v, options); },
             "a string of the program's version information\n"
             "(Properties, Details); repeatable, each KEY once:\n"
             "FileVersion, ProductVersion, CompanyName, ProductName,\n"
             "FileDescription, LegalCopyright, OriginalFilename,\n"
             "InternalName, Comments. A FileVersion or ProductVersion\n"
             "of 1 to 4 dotted numbers (0 to 65535 each) also sets the\n"
             "numeric version; the stub's other strings stay. Icon and\n"
             "version are written into the stub's resources before the\n"
             "archive; a bad icon file, key or value is refused before\n"
             "anything is written. Sign the output afterwards, never\n"
             "the stub before");
  SfxOnly(table, sfx);
  table.Flag("-q", options.Quiet, "no progress and no summary");
  return table;
}

// When create has no -o, the first PATH is taken as the archive: "create out.zip a b" gives Output
// "out.zip" and Paths {a, b}. The later checks see the result of that shift.
int ParseCreateOptions(const std::vector<std::string>& args, bool sfx, CreateOptions& options) {
  options.Sfx = sfx;
  const OptionTable table = WriterOptionTable(sfx, options);
  const std::string refused = table.Parse(args, options.Paths);
  if (!refused.empty()) return UsageError(table, refused);
  if (!sfx && options.Output.empty() && !options.Paths.empty()) {
    options.Output = options.Paths.front();
    options.Paths.erase(options.Paths.begin());
  }
  if (options.Output.empty()) return UsageError(table, sfx ? "sfx needs -o OUTPUT" : "create needs ARCHIVE");
  if (options.Paths.empty()) return UsageError(table, "nothing to store: give one or more PATHs");
  if (options.AskPassword && !options.PasswordFile.empty())
    return UsageError(table, "--password or --password-file, not both");
  // --classic chooses the scheme only, so it needs one of the two password sources.
  if (options.Classic && !options.AskPassword && options.PasswordFile.empty())
    return UsageError(table, "--classic needs --password or --password-file");
  return 0;
}

// The file wins when set. ParseCreateOptions refuses both together, so the order only matters for
// callers that skip it. A trailing \r is dropped for files saved with CRLF line ends. An empty
// file leaves the password empty, and the check at the end refuses it.
std::optional<std::string> PasswordForOptions(const CreateOptions& options) {
  std::string password;
  if (!options.PasswordFile.empty()) {
    std::ifstream file(std::filesystem::path(std::u8string(options.PasswordFile.begin(), options.PasswordFile.end())));
    if (!file) throw std::runtime_error(options.PasswordFile + ": cannot read the password file");
    std::getline(file, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
  } else if (options.AskPassword) {
    // The terminal check comes first, so piped input is never read as a password.
    if (!qp::platform::terminal::StdinIsTerminal())
      throw std::runtime_error("--password asks on the terminal; without one, use --password-file FILE");
    password = ReadTypedLine("Password: ");
    if (ReadTypedLine("Password again: ") != password) throw std::runtime_error("the two passwords differ");
  } else {
    return std::nullopt;
  }
  // This applies to both sources: an empty first line of the file or an empty typed password.
  if (password.empty()) throw std::runtime_error("an empty password protects nothing");
  return password;
}
