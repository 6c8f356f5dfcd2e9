// ExtractItemToStream: one item decoded outside any run, straight through the item decoder.
#include "archive/base/exception.h"
#include "archive/component/archiver.h"
#include "archive/component/run_links.h"
#include "archive/extract/item_data.h"

void TQPBaseArchiver::ExtractItemToStream(int32_t ItemIndex, TQPStream& Destination) {
  if (!source_->DirManager() || ItemIndex < 0 || ItemIndex >= ItemCount())
    throw EQPException(neIndexOutOfBounds, this);
  const RunLinks links(*this);
  QPDecodeItemAlone(links.Borrows(), source_->DirManager()->Directory.ItemRef(ItemIndex), Destination,
                    EngineSettings.Inflater);
}
