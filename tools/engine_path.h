// A path from the command line on its way to the engine: every command converts its paths
// here, so that one spelling means the same file to all of them.
#pragma once

#include <string>

#include "archive/format/item_path.h"
#include "platform/platform.h"

// UTF-8 with either separator in, the engine's form out (UTF-16, '\' separators).
inline std::u16string EnginePath(const std::string& path) {
  return QPEnginePathOf(qp::platform::Utf8ToUtf16(path));
}
