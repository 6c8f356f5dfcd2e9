// Branding the stub for `sfx -o`, and the whole file's checksum afterwards.
#include "tools/stub_branding.h"

#include <stdexcept>

#include "tools/pe/brand.h"
#include "tools/pe/pe_checksum.h"
#include "tools/pe/pe_image.h"

namespace pf = qp::platform;

namespace {

// A program image this large is no stub.
constexpr int64_t kMaxStubBytes = int64_t{256} << 20;

// The whole file, refused unread when it is larger than `limit`.
std::vector<uint8_t> ReadWhole(const std::string& path, int64_t limit, const std::string& what) {
  pf::File in;
  if (!in.Open(pf::Utf8ToUtf16(path), pf::fmOpenRead | pf::fmShareDenyWrite))
    throw std::runtime_error(path + ": cannot open the " + what + " (" + pf::Utf16ToUtf8(pf::SystemErrorText(in.LastError())) + ")");
  const int64_t size = in.Size();
  if (size < 0) throw std::runtime_error(path + ": cannot read the " + what);
  if (size > limit)
    throw std::runtime_error(path + ": the " + what + " has " + std::to_string(size) + " bytes, more than " +
                             std::to_string(limit >> 20) + " MiB");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (in.Read(bytes.data(), bytes.size()) != size) throw std::runtime_error(path + ": cannot read the " + what);
  return bytes;
}

}  // namespace

BrandedStub BrandStub(const std::string& stubPath, const std::string& iconPath, const std::vector<VersionString>& version) {
  BrandRequest request;
  request.Version = version;
  if (!iconPath.empty()) {
    try {
      request.Icon = ReadIconFile(ReadWhole(iconPath, static_cast<int64_t>(kMaxIconFileBytes), "icon file"));
    } catch (const EPeFormat& e) {
      throw std::runtime_error("--icon " + iconPath + ": " + e.what());
    }
  }
  try {
    BrandedStub stub;
    stub.Bytes = BrandProgram(ReadWhole(stubPath, kMaxStubBytes, "stub"), request);
    stub.ChecksumOffset = PeImage(stub.Bytes).ChecksumOffset();
    return stub;
  } catch (const EPeFormat& e) {
    throw std::runtime_error(stubPath + ": the stub cannot be branded: " + e.what());
  }
}

void StampChecksum(pf::File& out, uint64_t checksumOffset) {
  PeChecksum checksum(checksumOffset);
  std::vector<uint8_t> buffer(size_t{1} << 20);
  if (out.Seek(0, pf::SeekOrigin::Begin) != 0) throw std::runtime_error("cannot read the output back for its checksum");
  for (int64_t got; (got = out.Read(buffer.data(), buffer.size())) != 0;) {
    if (got < 0) throw std::runtime_error("cannot read the output back for its checksum");
    checksum.Add(buffer.data(), static_cast<size_t>(got));
  }
  uint8_t field[4];
  const uint32_t value = checksum.Finish();
  for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(value >> (8 * i));
  if (out.Seek(static_cast<int64_t>(checksumOffset), pf::SeekOrigin::Begin) != static_cast<int64_t>(checksumOffset) ||
      out.Write(field, sizeof field) != 4)
    throw std::runtime_error("cannot write the output's checksum");
}
