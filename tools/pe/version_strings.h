// The publisher's version strings (`--version KEY=VALUE`): the keys a program's Properties
// show, checked values, and the four numbers of a dotted numeric version.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct VersionString {
  std::string Key;
  std::u16string Value;
};

// The keys that may be set, in the order Properties lists them.
const std::vector<std::string>& VersionKeys();

// "KEY=VALUE" as given on the command line (UTF-8). Throws EPeFormat with a message naming
// the problem: no '=', a key not among VersionKeys(), an empty, overlong, control-character or
// invalid UTF-8 value, or a FileVersion/ProductVersion of digits and dots that is not 1 to 4
// numbers of 0 to 65535.
VersionString ParseVersionString(const std::string& argument);

// The numbers of "1", "1.2", "1.2.3" or "1.2.3.4" (missing ones are 0); nullopt for any other
// text.
std::optional<std::array<uint16_t, 4>> NumericVersion(const std::u16string& text);
