// What the tool lets its environment adjust in the engine: QP_WORKERS (worker threads for
// decoding and for compressing) and QP_INFLATER=zlib (zlib's streaming inflate for every item).
// The engine itself reads no environment; the tool reads these once and hands them on.
#pragma once

#include <optional>

#include "archive/base/run_settings.h"

// QP_WORKERS when it is a whole number of zero or more; unset otherwise.
std::optional<unsigned> WorkersFromEnvironment();

// The run settings the extract and test commands give their component.
TQPRunSettings RunSettingsFromEnvironment();
