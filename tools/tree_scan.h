// What the writer is to store, found on disk: the PATHs given on the command line, read
// relative to a base folder (-C), folders with all they hold, each as an entry with its
// stored name, size, time and attributes, sorted by name. Names are formed as the paths were
// given: "dist" stores "dist/...", "." stores the base folder's contents at the top.
// Everything that cannot be stored faithfully is collected as a problem naming its path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/write/write_entry.h"

struct TreeScanRequest {
  std::string Base;                 // empty for the current folder
  std::vector<std::string> Paths;
  std::vector<std::string> Leave;   // files not to store (the output and its temporary file)
  std::optional<int64_t> LatestTime;  // SOURCE_DATE_EPOCH: later times are stored as this
};

struct TreeScanResult {
  std::vector<TQPWriteEntry> Entries;  // sorted by name, each name once
  std::vector<std::string> Problems;   // one line each, the path first
};

TreeScanResult ScanTree(const TreeScanRequest& request);
