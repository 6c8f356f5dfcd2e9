// One item's data, as a run and a decode outside any run both reach it: opening it (the
// archive source positions on its local header, the item is planned, an encrypted one is
// opened with the password loop), writing its output with the disk-full question, turning
// what the streams raise into a result, and settling that result, the one place where a
// failure of decoding becomes the component's exception.
#pragma once

#include <string>

#include "archive/base/run_settings.h"
#include "archive/base/types.h"
#include "archive/extract/item_plan.h"
#include "archive/io/stream.h"

class IQPPasswordPrompt;
class IQPRunEvents;
class TQPArchiveSource;
struct TDirItem;
struct TQPRunBorrows;

// Positions `source` on the item's data and fills `plan`; an encrypted item is opened with
// the password loop (asking for `name`, the engine path). Done when decoding can start.
[[nodiscard]] TQPDecodeResult QPOpenItemData(const TDirItem& item, const std::u16string& name,
                                             TQPArchiveSource& source, IQPPasswordPrompt& prompt, TQPItemPlan& plan);

// Writes all `count` bytes to `destination`, asking OnDiskFull whenever it takes less; false
// when the person chose to stop.
[[nodiscard]] bool QPWriteAsking(TQPStream& destination, const uint8_t* data, size_t count, IQPRunEvents& events,
                                 const std::u16string& archiveName);

// Runs `decode`, turning what the streams raise on the way into a result.
template <class Decode>
[[nodiscard]] TQPDecodeResult QPDecodeGuarded(Decode&& decode) {
  try {
    return decode();
  } catch (const EStreamError&) {
    // An offset or length that leads outside the archive is damaged data, not a crash.
    return {TQPDecodeStatus::Damaged, 0};
  } catch (const EStreamIOError& e) {
    return QPDecodeResultOf(e);
  }
}

// Raises what a failure calls for; false when nothing is to be kept although nothing failed
// (cancelled, or skipped for want of a password).
[[nodiscard]] bool QPSettleDecode(const TQPDecodeResult& result, const TQPRunBorrows& borrows,
                                  TQPProcessOperation operation);

// Decodes `item` into `destination` outside any run, straight through the item decoder: no
// progress events, no workers, no destination folders. A failure raises as it would in an
// extraction; an item skipped for want of a password leaves the stream as it was.
void QPDecodeItemAlone(const TQPRunBorrows& borrows, const TDirItem& item, TQPStream& destination,
                       TQPInflaterChoice inflater);
