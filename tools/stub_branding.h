// The publisher's icon and version strings on the stub of `sfx -o`: the stub read and branded
// in memory before the output is created, and the program's checksum set once the archive is
// behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/pe/version_strings.h"

struct BrandedStub {
  std::vector<uint8_t> Bytes;
  uint64_t ChecksumOffset = 0;
};

// The stub at `stubPath` with the icon of `iconPath` (none when empty) and the version
// strings. Throws std::runtime_error naming the file and the reason when either cannot be used.
BrandedStub BrandStub(const std::string& stubPath, const std::string& iconPath, const std::vector<VersionString>& version);

// Sets the checksum field at `checksumOffset` of the open file `out` to the checksum of the
// whole file (program and archive), as Windows computes it for the file. Throws on a failed
// read or write.
void StampChecksum(qp::platform::File& out, uint64_t checksumOffset);
