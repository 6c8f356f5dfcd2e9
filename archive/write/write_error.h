// EQPWriteError: why the writer gave up, as a sentence that names the path concerned. The
// writer's caller prints it and removes what was written.
#pragma once

#include <stdexcept>
#include <string>

class EQPWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
