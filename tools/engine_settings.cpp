// The tool's reading of QP_WORKERS and QP_INFLATER.
#include "tools/engine_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::optional<unsigned> WorkersFromEnvironment() {
  const char* setting = std::getenv("QP_WORKERS");
  if (setting == nullptr) return std::nullopt;
  char* end = nullptr;
  const long n = std::strtol(setting, &end, 10);
  if (end == setting || *end != '\0' || n < 0) return std::nullopt;
  // The engine caps the count far below this; the cap here only keeps the cast exact.
  return static_cast<unsigned>(std::min<long>(n, 1024));
}

TQPRunSettings RunSettingsFromEnvironment() {
  TQPRunSettings settings;
  settings.Workers = WorkersFromEnvironment();
  const char* inflater = std::getenv("QP_INFLATER");
  if (inflater != nullptr && std::strcmp(inflater, "zlib") == 0) settings.Inflater = TQPInflaterChoice::Zlib;
  return settings;
}
