// The self-extractor's start-up, as the tool prepares it: the stub to put in front, the
// start.ini item that names the file to open after the extraction, and the one line that
// tells how the output will start.
#pragma once

#include <string>
#include <vector>

#include "archive/write/write_entry.h"

// `chosen` when given; otherwise sfxstub.exe beside the tool, then the one this build made.
// Throws std::runtime_error when there is none.
std::string FindStub(const std::string& chosen);

// Adds the item start.ini whose first line is `run`, which must name a file among `entries`
// ('/' or '\' between folders) by a name that stays inside the destination and names a plain
// file on Windows (the self-extractor's own rules for that line); throws std::runtime_error
// otherwise, or when the tree already holds a start.ini. Keeps `entries` sorted.
void AddStartIni(std::vector<TQPWriteEntry>& entries, const std::string& run);

// "OUTPUT starts in setup mode ..." or "OUTPUT starts with its window ...", and what it opens.
std::string HowItStarts(const std::string& output, const std::string& run);
