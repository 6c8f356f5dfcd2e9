// The one failure of the program-image library: a stub, an icon file or a publisher's value
// that cannot be used, with a message that says which and why.
#pragma once

#include <stdexcept>
#include <string>

class EPeFormat : public std::runtime_error {
 public:
  explicit EPeFormat(const std::string& message) : std::runtime_error(message) {}
};
