// Fuzzes extraction end to end: the input is written as an archive file, opened by the
// component and extracted (or tested) with the selection its last byte picks into a scratch
// folder. Any input must extract or fail through EQPException, and nothing may appear outside
// the scratch folder's "out".
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "archive/component/archiver.h"
#include "archive/base/exception.h"
#include "extraction_scratch.h"
#include "archive_mutator.h"

namespace fs = std::filesystem;
using extraction_scratch::EnginePath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = extraction_scratch::Root("qp-fuzz-extract");
  const fs::path archive = root / "input.zip";
  const fs::path out = root / "out";
  extraction_scratch::WriteInput(archive, data, size);

  {
    TQuillpack arc(nullptr);
    arc.EngineSettings = extraction_scratch::ProcessorsFor(size);
    arc.FileName = EnginePath(archive);
    arc.BaseDir = EnginePath(out);
    // The last byte's bits 0, 6 and 7 pick the overwrite rule, and how the question of the
    // prompting rule is answered: no, yes, or yes to another name beside it.
    const uint8_t rule = size > 0 ? static_cast<uint8_t>((data[size - 1] & 1) | ((data[size - 1] >> 5) & 6)) : 0;
    static const TQPOverwriteMode kRules[] = {omNever, omAlways, omPrompt, omPrompt, omIfNewer, omIfOlder, omPrompt, omAlways};
    arc.Options().OverwriteMode = kRules[rule];
    if (rule == 3 || rule == 6)
      arc.OnConfirmOverwrite = [rule](TComponent*, const std::u16string&, std::u16string& dest, bool& confirm) {
        confirm = true;
        if (rule == 6) dest += u".other";
      };
    arc.ExtractCorruptedFiles = size > 0 && (data[0] & 2);
    // Bits of the first byte that an archive's "PK" leaves clear turn options off: recursion
    // (bit 0: a mask without wildcards then selects one item), folders (bit 3: every file
    // goes into the destination itself), attributes (bit 5), replacing read-only files (bit 7).
    const uint8_t first = size > 0 ? data[0] : 0;
    arc.Options().Recurse = !(first & 1);
    arc.Options().CreateDirs = !(first & 8);
    arc.Options().SetAttributes = !(first & 0x20);
    arc.Options().ReplaceReadOnly = !(first & 0x80);
    extraction_scratch::RunBudget budget;
    arc.OnFileProgress = budget.Handler();
    // Half the runs with a handler that changes nothing, which must not change what is written.
    if (size > 0 && (data[0] & 4))
      arc.OnExtractFile = [](TComponent*, std::u16string&, uint32_t&, const std::string&) {};
    arc.OnProcessFileFailure = [](TComponent*, const std::u16string&, TQPProcessOperation, int32_t, int32_t,
                                  const std::u16string&, TQPAction& action) { action = fxaIgnore; };
    // The last byte's bits 1 to 3 pick the selection, bit 4 a test instead of an extraction.
    static const char16_t* const kMasks[] = {u"*.*", u"*.", u"*.txt", u"a*", u"?", u"*/*", u"b.bin", u"*"};
    const uint8_t last = size > 0 ? data[size - 1] : 0;
    const std::u16string mask = kMasks[(last >> 1) & 7];
    const std::u16string exclusion = (last & 0x20) ? u"*.bin" : u"";
    try {
      arc.OpenArchive(kOpenModeReadOnlyDenyNone);
      if (last & 0x10)
        arc.TestFiles(mask, 10431, exclusion);
      else
        arc.ExtractFiles(mask, 10431, exclusion);
    } catch (const EQPException&) {
    }
  }

  // Only the input and the destination may exist in the scratch folder.
  extraction_scratch::CheckAndClear(root, archive, out);
  return 0;
}

QP_FUZZ_ARCHIVE_MUTATOR(0)
