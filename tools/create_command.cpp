// `quillpack create ARCHIVE PATH...` and `quillpack sfx -o OUTPUT PATH...`: a ZIP archive (for
// sfx behind the self-extractor's stub) of files and folders, from the tool's own writer. The
// output is written to a temporary file beside it, opened again by the engine and every item
// tested, as the stub will, and only then renamed into place: on any failure nothing is left
// and an existing OUTPUT is untouched.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/write/piece_queue.h"
#include "archive/write/write_error.h"
#include "archive/write/zip_writer.h"
#include "platform/platform.h"
#include "platform/worker.h"
#include "tools/archive_check.h"
#include "tools/commands.h"
#include "tools/create_options.h"
#include "tools/engine_path.h"
#include "tools/engine_settings.h"
#include "tools/salt_source.h"
#include "tools/selection.h"
#include "tools/start_ini.h"
#include "tools/stub_branding.h"
#include "tools/tree_scan.h"
#include "tools/write_progress.h"

namespace fs = std::filesystem;
namespace pf = qp::platform;

namespace {

std::string Canonical(const std::string& path) {
  std::error_code error;
  const std::u8string text = fs::weakly_canonical(fs::path(std::u8string(path.begin(), path.end())), error).u8string();
  return std::string(text.begin(), text.end());
}

// A temporary name beside the output, unique to this run.
std::string TemporaryBeside(const std::string& output) {
  uint8_t random[6] = {};
  if (!pf::SystemRandomBytes(random, sizeof random)) throw EQPWriteError("no random source for a temporary name");
  std::string suffix;
  for (uint8_t b : random) suffix += "0123456789abcdef"[b & 15];
  return output + ".tmp-" + suffix;
}

std::optional<int64_t> SourceDateEpoch() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (!value || !*value) return std::nullopt;
  char* end = nullptr;
  const long long seconds = std::strtoll(value, &end, 10);
  if (*end != '\0' || seconds < 0) throw EQPWriteError(std::string("SOURCE_DATE_EPOCH is not a number of seconds: ") + value);
  return seconds;
}

// The items to store, or the problems found, all of them on stderr.
std::vector<TQPWriteEntry> Scan(const CreateOptions& options, const std::string& temporary) {
  TreeScanRequest request;
  request.Base = options.Base;
  request.Paths = options.Paths;
  request.Leave = {Canonical(options.Output), Canonical(temporary)};
  request.LatestTime = SourceDateEpoch();
  TreeScanResult result = ScanTree(request);
  if (!result.Problems.empty()) {
    for (const std::string& problem : result.Problems) std::fprintf(stderr, "quillpack: %s\n", problem.c_str());
    throw EQPWriteError(std::to_string(result.Problems.size()) + " path(s) cannot be stored; nothing written");
  }
  if (result.Entries.empty()) throw EQPWriteError("the PATHs hold nothing to store");
  return std::move(result.Entries);
}

void WriteStub(pf::File& out, const std::vector<uint8_t>& branded, const std::string& temporary) {
  if (out.Write(branded.data(), branded.size()) != static_cast<int64_t>(branded.size())) throw EQPWriteError("cannot write " + temporary);
}

void CopyStub(pf::File& out, const std::string& stub, const std::string& temporary) {
  pf::File in;
  if (!in.Open(EnginePath(stub), pf::fmOpenRead | pf::fmShareDenyWrite))
    throw EQPWriteError(stub + ": cannot open the stub (" + pf::Utf16ToUtf8(pf::SystemErrorText(in.LastError())) + ")");
  std::vector<char> buffer(size_t{1} << 20);
  for (int64_t got; (got = in.Read(buffer.data(), buffer.size())) != 0;) {
    if (got < 0) throw EQPWriteError(stub + ": cannot read the stub");
    if (out.Write(buffer.data(), static_cast<size_t>(got)) != got) throw EQPWriteError("cannot write " + temporary);
  }
}

TQPWriteOptions WriterOptions(const CreateOptions& options, const std::optional<std::string>& password,
                              WriteProgress& progress, uint64_t items, uint64_t bytes) {
  TQPWriteOptions writer;
  writer.Level = options.Level;
  writer.Workers = TQPPieceQueue::WorkerCount(WorkersFromEnvironment());
  if (password) {
    writer.Encryption = options.Classic ? TQPWriteEncryption::Classic : TQPWriteEncryption::Aes256;
    writer.Password = *password;
    writer.Random = SaltSource();
  }
  writer.OutputName = options.Output;
  progress.Start(items, bytes);
  // Ctrl+C ends the run between pieces, through the same path as any failure, so that the
  // temporary file is removed.
  writer.Progress = [&progress](uint64_t done, uint64_t read) {
    if (Interrupted()) throw EQPWriteError("cancelled; nothing written");
    progress.Update(done, read);
  };
  return writer;
}

uint64_t TotalBytes(const std::vector<TQPWriteEntry>& entries) {
  uint64_t total = 0;
  for (const TQPWriteEntry& entry : entries) total += entry.Size;
  return total;
}

// The engine tests the archive while the system puts it on disk: each takes a while on a large
// archive (tens of milliseconds for 20 MB), and the rename waits for both. Throws when either
// fails.
void CheckWhileFlushing(pf::File& out, const std::string& temporary, size_t items,
                        const std::optional<std::string>& password) {
  pf::HandedOver<bool> flushed;
  pf::Worker flusher;
  if (!flusher.Hand([&] { *flushed = out.Flush(); })) *flushed = out.Flush();
  CheckWrittenArchive(EnginePath(temporary), items, password);
  flusher.Wait();
  if (!*flushed) throw EQPWriteError("cannot write " + temporary);
}

// Writes, checks and renames; throws with the reason, the temporary file still there.
void Build(const CreateOptions& options, const std::string& temporary, bool& created) {
  std::vector<TQPWriteEntry> entries = Scan(options, temporary);
  const std::string stub = options.Sfx ? FindStub(options.Stub) : std::string();
  // The publisher's icon and version go into the stub before anything is written, so that
  // an icon or a stub that cannot be used leaves nothing behind.
  const bool brand = !options.Icon.empty() || !options.Version.empty();
  const BrandedStub branded = brand ? BrandStub(stub, options.Icon, options.Version) : BrandedStub{};
  if (!options.Run.empty()) AddStartIni(entries, options.Run);
  const std::optional<std::string> password = PasswordForOptions(options);
  if (password && options.Classic)
    std::fputs("quillpack: warning: the traditional PKZIP encryption is weak; it is broken in minutes "
               "with known plaintext. Leave out --classic for AES-256.\n", stderr);
  if (options.Sfx && !options.Quiet) std::printf("%s\n", HowItStarts(options.Output, options.Run).c_str());
  WriteProgress progress(!options.Quiet);
  pf::File out;
  if (!out.CreateNew(EnginePath(temporary)))
    throw EQPWriteError("cannot create " + temporary + " (" + pf::Utf16ToUtf8(pf::SystemErrorText(out.LastError())) + ")");
  created = true;
  if (brand) WriteStub(out, branded.Bytes, temporary);
  else if (options.Sfx) CopyStub(out, stub, temporary);
  const TQPWriteSummary summary =
      WriteZipArchive(out, entries, WriterOptions(options, password, progress, entries.size(), TotalBytes(entries)));
  if (brand) StampChecksum(out, branded.ChecksumOffset);
  progress.Finish();
  CheckWhileFlushing(out, temporary, entries.size(), password);
  out.Close();
  if (Interrupted()) throw EQPWriteError("cancelled; nothing written");
  if (!pf::MoveFileReplace(EnginePath(temporary), EnginePath(options.Output)))
    throw EQPWriteError("cannot rename " + temporary + " to " + options.Output + " (" +
                        pf::Utf16ToUtf8(pf::SystemErrorText(pf::LastSystemError())) + ")");
  if (!options.Quiet)
    std::printf("%s: %llu items, %llu bytes stored in %llu bytes\n", options.Output.c_str(),
                static_cast<unsigned long long>(summary.Items), static_cast<unsigned long long>(summary.Bytes),
                static_cast<unsigned long long>(summary.ArchiveSize));
}

int Create(const std::vector<std::string>& args, bool sfx) {
  CreateOptions options;
  if (const int status = ParseCreateOptions(args, sfx, options)) return status;
  std::string temporary;
  bool created = false;
  CatchInterrupt();
  try {
    temporary = TemporaryBeside(options.Output);
    Build(options, temporary, created);
    ReleaseInterrupt();
    return 0;
  } catch (const std::exception& e) {
    if (created) pf::DeleteFile(EnginePath(temporary));
    ReleaseInterrupt();
    std::fprintf(stderr, "quillpack: %s\n", e.what());
    return 1;
  }
}

}  // namespace

CommandHelp CreateHelp() {
  CreateOptions unused;
  return HelpFrom(WriterOptionTable(false, unused));
}

int RunCreate(const std::vector<std::string>& args) { return Create(args, false); }
int RunSfxFromPaths(const std::vector<std::string>& args) { return Create(args, true); }
