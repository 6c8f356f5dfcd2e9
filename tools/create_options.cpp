// Parsing the writer commands' options and asking for their password.
#include "tools/create_options.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace {

bool NeedsValue(const std::string& word) {
  return word == "-o" || word == "-C" || word == "--level" || word == "--run" || word == "--password-file" ||
         word == "--stub" || word == "--icon" || word == "--version";
}

bool Usage(const std::string& message) {
  std::fprintf(stderr, "quillpack: %s (see quillpack --help)\n", message.c_str());
  return false;
}

bool ParseLevel(const std::string& text, int& level) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  level = std::stoi(text);
  return level <= 12;
}

// A publisher's version string, refused here with the reason so that nothing is written.
bool TakeVersion(const std::string& value, CreateOptions& options) {
  try {
    VersionString string = ParseVersionString(value);
    for (const VersionString& earlier : options.Version)
      if (earlier.Key == string.Key) return Usage("--version " + string.Key + " given twice");
    options.Version.push_back(std::move(string));
    return true;
  } catch (const std::exception& e) {
    return Usage(e.what());
  }
}

bool TakeValue(const std::string& word, const std::string& value, CreateOptions& options) {
  if (word == "-o") options.Output = value;
  else if (word == "-C") options.Base = value;
  else if (word == "--level") return ParseLevel(value, options.Level) || Usage("--level takes 0 to 12, not " + value);
  else if (word == "--run") options.Run = value;
  else if (word == "--password-file") options.PasswordFile = value;
  else if (word == "--stub") options.Stub = value;
  else if (word == "--icon") options.Icon = value;
  else if (word == "--version") return TakeVersion(value, options);
  return true;
}

bool TakeFlag(const std::string& word, CreateOptions& options) {
  if (word == "--password") options.AskPassword = true;
  else if (word == "--classic") options.Classic = true;
  else if (word == "-q") options.Quiet = true;
  else return false;
  return true;
}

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

bool ParseCreateOptions(const std::vector<std::string>& args, bool sfx, CreateOptions& options) {
  options.Sfx = sfx;
  bool onlyPaths = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (onlyPaths || word.empty() || word[0] != '-' || word == "-") {
      options.Paths.push_back(word);
    } else if (word == "--") {
      onlyPaths = true;
    } else if (!sfx && (word == "--run" || word == "--stub" || word == "--icon" || word == "--version")) {
      return Usage(word + " belongs to sfx");
    } else if (NeedsValue(word)) {
      if (i + 1 == args.size()) return Usage(word + " needs a value");
      if (!TakeValue(word, args[++i], options)) return false;
    } else if (!TakeFlag(word, options)) {
      return Usage("unknown option " + word);
    }
  }
  if (!sfx && options.Output.empty() && !options.Paths.empty()) {
    options.Output = options.Paths.front();
    options.Paths.erase(options.Paths.begin());
  }
  if (options.Output.empty()) return Usage(sfx ? "sfx needs -o OUTPUT" : "create needs ARCHIVE");
  if (options.Paths.empty()) return Usage("nothing to store: give one or more PATHs");
  if (options.AskPassword && !options.PasswordFile.empty()) return Usage("--password or --password-file, not both");
  if (options.Classic && !options.AskPassword && options.PasswordFile.empty())
    return Usage("--classic needs --password or --password-file");
  return true;
}

std::optional<std::string> PasswordForOptions(const CreateOptions& options) {
  std::string password;
  if (!options.PasswordFile.empty()) {
    std::ifstream file(std::filesystem::path(std::u8string(options.PasswordFile.begin(), options.PasswordFile.end())));
    if (!file) throw std::runtime_error(options.PasswordFile + ": cannot read the password file");
    std::getline(file, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
  } else if (options.AskPassword) {
    if (!qp::platform::terminal::StdinIsTerminal())
      throw std::runtime_error("--password asks on the terminal; without one, use --password-file FILE");
    password = ReadTypedLine("Password: ");
    if (ReadTypedLine("Password again: ") != password) throw std::runtime_error("the two passwords differ");
  } else {
    return std::nullopt;
  }
  if (password.empty()) throw std::runtime_error("an empty password protects nothing");
  return password;
}
