// Testing one item: its data goes through the same decoder as an extraction, into a stream
// that keeps nothing, so that every check of the decoder (size, CRC-32, the decryption's own
// check) and every event of the run hold for a test as they do for an extraction.
#include "archive/base/exception.h"
#include "archive/directory/dir_array.h"
#include "archive/extract/extract_run.h"
#include "archive/io/null_stream.h"
#include "archive/source/archive_source.h"

void TQPExtractRun::TestOneItem(int32_t index, const std::u16string& name) {
  const TDirItem& item = borrows_.Source.DirManager()->Directory.ItemRef(index);
  // A folder has no data of its own to check; an entry that is neither folder nor file fails
  // as it does when extracted.
  if (item.IsFolder()) return;
  if (item.IsDamaged()) throw EQPException(neCorruptedItem, borrows_.Component, TQPEngineCause{QPDamagedCause(item)});
  TQPNullStream nowhere;
  // Nothing is kept either way: a failure raises, a skip or a cancel is the run's to note.
  static_cast<void>(DecodeItem(index, name, nowhere));
}
