// EQPWriteError: why the writer gave up, as a sentence that names the path concerned. The
// writer's caller prints it and removes what was written.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/platform.h"

class EQPWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A system error code as the words that go in parentheses behind such a sentence.
inline std::string SystemErrorWords(int error) { return qp::platform::Utf16ToUtf8(qp::platform::SystemErrorText(error)); }
