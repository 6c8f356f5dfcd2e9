// Typed passwords to the engine's ANSI bytes.
#include "tools/typed_password.h"

#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace pf = qp::platform;

namespace {

std::string ToEngine(const std::string& given, const std::u16string& text) {
  // Bytes that do not decode are taken as being in the engine's code page already.
  if (text.find(u'\uFFFD') != std::u16string::npos) return given;
  std::string ansi = pf::Utf16ToAnsi(text);
  // Characters the ANSI code page lacks would become '?': such a password is only meant in
  // UTF-8, and goes so.
  if (pf::AnsiToUtf16(ansi) != text) return pf::Utf16ToUtf8(text);
  return ansi;
}

}  // namespace

std::string PasswordFromTerminal(const std::string& typed) {
  return ToEngine(typed, pf::terminal::TypedText(typed));
}

std::string PasswordFromArgument(const std::string& argument) {
  return ToEngine(argument, pf::terminal::ArgumentText(argument));
}
