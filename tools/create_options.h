// The options of `quillpack create` and of `quillpack sfx -o`, their table, and the password
// they ask for. Both commands share them; --run, --stub, --icon and --version belong to sfx only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/write/zip_writer.h"
#include "tools/option_table.h"
#include "tools/pe/version_strings.h"

struct CreateOptions {
  bool Sfx = false;
  std::string Output;
  std::string Base;          // -C
  int Level = 6;
  std::string Run;           // --run: an item's stored name
  bool AskPassword = false;  // --password
  std::string PasswordFile;  // --password-file
  bool Classic = false;      // --classic
  std::string Stub;          // --stub
  std::string Icon;          // --icon: an .ico file
  std::vector<VersionString> Version;  // --version KEY=VALUE, checked, each key once
  bool Quiet = false;        // -q
  std::vector<std::string> Paths;
};

// The options of `sfx` (sfx true) or of `create`, each bound to its field of `options`.
OptionTable WriterOptionTable(bool sfx, CreateOptions& options);

// 0, or 2 with the message and the usage line on stderr for a usage error.
int ParseCreateOptions(const std::vector<std::string>& args, bool sfx, CreateOptions& options);

// The password the options ask for (typed twice on the terminal, or the first line of the
// file), as UTF-8 bytes; nullopt without encryption. Throws std::runtime_error with the reason
// when it cannot be had (no terminal, the two differ, an empty password, an unreadable file).
std::optional<std::string> PasswordForOptions(const CreateOptions& options);
