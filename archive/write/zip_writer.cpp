// One run of the writer: the items in order, each item's pieces from the workers, encryption
// as they go by, then the directory. An item cut into pieces gets its local header written
// twice: first to hold the place, then with its sizes and CRC once they are known.
#include "archive/write/zip_writer.h"

#include <zlib.h>

#include <memory>

#include "archive/format/crc32.h"
#include "archive/format/records.h"
#include "archive/write/item_encryptor.h"
#include "archive/write/piece_queue.h"
#include "archive/write/record_bytes.h"
#include "archive/write/write_error.h"

namespace pf = qp::platform;

namespace {

// Holds one run's state. position_ mirrors the output offset through every Write and Seek, so
// writes must not bypass them. written_ collects each item's final header values for the directory
// written at the end.
class TQPZipWriteRun {
 public:
  TQPZipWriteRun(pf::File& out, const std::vector<TQPWriteEntry>& entries, const TQPWriteOptions& options)
      : out_(out), entries_(entries), options_(options) {}
  TQPWriteSummary Run();

 private:
  void Write(const void* data, size_t size);
  void Seek(uint64_t position);
  TQPWrittenItem Begin(const TQPWriteEntry& entry) const;
  std::unique_ptr<IQPItemEncryptor> Encryptor(const TQPWrittenItem& item, uint32_t crc, const uint8_t* random) const;
  void WriteWholeItem(TQPWrittenItem& item, TQPPiece& piece);
  void WritePiecedItem(TQPWrittenItem& item, const TQPWriteEntry& entry, std::unique_ptr<TQPPiece> first);
  void RewriteStored(TQPWrittenItem& item, const TQPWriteEntry& entry, uint64_t dataStart, const uint8_t* random);
  std::unique_ptr<TQPPiece> Next();
  void Progress(const TQPPiece& piece);

  pf::File& out_;
  const std::vector<TQPWriteEntry>& entries_;
  const TQPWriteOptions& options_;
  std::unique_ptr<TQPPieceQueue> queue_;
  std::vector<TQPWrittenItem> written_;
  uint64_t position_ = 0;
  TQPWriteSummary summary_;
};

// Enough random bytes for either scheme's salt or header.
constexpr size_t kRandomBytes = 16;

// A short write counts as a failure. position_ advances only after success, which keeps
// LocalOffset and directoryOffset exact.
void TQPZipWriteRun::Write(const void* data, size_t size) {
  if (out_.Write(data, size) != static_cast<int64_t>(size))
    throw EQPWriteError("cannot write " + options_.OutputName + " (" + SystemErrorWords(out_.LastError()) + ")");
  position_ += size;
}

// Seeks are absolute from the file's start. After rewriting a header, the caller must seek back to
// the end itself.
void TQPZipWriteRun::Seek(uint64_t position) {
  if (out_.Seek(static_cast<int64_t>(position), pf::SeekOrigin::Begin) < 0)
    throw EQPWriteError("cannot write " + options_.OutputName + " (" + SystemErrorWords(out_.LastError()) + ")");
  position_ = position;
}

// LocalOffset is taken before any of the item is written. Zip64Local is decided from the expected
// size, before the packed size is known.
TQPWrittenItem TQPZipWriteRun::Begin(const TQPWriteEntry& entry) const {
  TQPWrittenItem item;
  item.Name = entry.Name;
  item.DosDateTime = entry.DosDateTime;
  item.UnixTime = entry.UnixTime;
  item.Attributes = entry.Attributes;
  item.Size = entry.Size;
  item.LocalOffset = position_;
  item.Zip64Local = entry.Size >= kZip64LocalThreshold;
  // Folders and empty files hold nothing to hide.
  if (options_.Encryption != TQPWriteEncryption::None && entry.Size > 0) item.Flags |= kFlagEncrypted;
  return item;
}

// Returns null for unencrypted items, and callers test that to skip the header, encryption and
// trailer. AES takes 16 bytes of `random` as salt; the traditional scheme takes 11 bytes plus the
// CRC that its header checks.
std::unique_ptr<IQPItemEncryptor> TQPZipWriteRun::Encryptor(const TQPWrittenItem& item, uint32_t crc,
                                                           const uint8_t* random) const {
  if (!(item.Flags & kFlagEncrypted)) return nullptr;
  if (options_.Encryption == TQPWriteEncryption::Aes256)
    return std::make_unique<TQPAesEncryptor>(options_.Password, std::span<const uint8_t, kAes256SaltSize>(random, 16));
  return std::make_unique<TQPClassicEncryptor>(options_.Password, std::span<const uint8_t, 11>(random, 11), crc);
}

// The method and CRC as the headers state them: AES items name method 99 and keep the real
// method in their extra field, and their CRC is 0 (AE-2: the authentication code checks).
void SetMethod(TQPWrittenItem& item, uint16_t method, uint32_t crc, TQPWriteEncryption encryption) {
  // AesActualMethod is set even without AES, so WritePiecedItem can recall its stored-or-deflate
  // choice when it calls this again with the final CRC.
  const bool aes = (item.Flags & kFlagEncrypted) && encryption == TQPWriteEncryption::Aes256;
  item.Method = aes ? kMethodAes : method;
  item.AesActualMethod = method;
  item.Crc32 = aes ? 0 : crc;
}

// A worker's failure arrives as a piece with Error set. It becomes an exception only when that
// piece's turn comes, so failures surface in item order.
std::unique_ptr<TQPPiece> TQPZipWriteRun::Next() {
  std::unique_ptr<TQPPiece> piece = queue_->TakeNext();
  if (!piece->Error.empty()) throw EQPWriteError(piece->Error);
  return piece;
}

void TQPZipWriteRun::Progress(const TQPPiece& piece) {
  summary_.Bytes += piece.Length;
  if (piece.Last) ++summary_.Items;
  if (options_.Progress) options_.Progress(summary_.Items, summary_.Bytes);
}

// A one-piece item is whole in memory, so its CRC and sizes are known before the header and it is
// written once. An empty Packed means the worker chose to store the piece, and Raw is written
// instead.
void TQPZipWriteRun::WriteWholeItem(TQPWrittenItem& item, TQPPiece& piece) {
  const bool packed = !piece.Packed.empty();
  std::vector<uint8_t>& data = packed ? piece.Packed : piece.Raw;
  SetMethod(item, packed ? kMethodDeflate : kMethodStored, piece.Crc, options_.Encryption);
  uint8_t random[kRandomBytes] = {};
  if (item.Flags & kFlagEncrypted) options_.Random(item.Name, random, sizeof random);
  std::unique_ptr<IQPItemEncryptor> encryptor = Encryptor(item, piece.Crc, random);
  std::vector<uint8_t> header, trailer;
  if (encryptor) {
    header = encryptor->Header();
    encryptor->EncryptInPlace(data);
    trailer = encryptor->Trailer();
  }
  // CompressedSize counts everything after the local header: encryption header, data and trailer.
  item.CompressedSize = header.size() + data.size() + trailer.size();
  const std::vector<uint8_t> local = LocalHeaderBytes(item);
  Write(local.data(), local.size());
  Write(header.data(), header.size());
  Write(data.data(), data.size());
  Write(trailer.data(), trailer.size());
  Progress(piece);
}

// Reads the whole of an item's file in pieces, for `use`; fails when its size is not the one
// measured.
template <typename Use>
void ReadWholeFile(const TQPWriteEntry& entry, Use use) {
  // The file is read in kPieceSize chunks. The size is checked only at the end, so `use` has
  // already consumed every chunk when a size mismatch throws.
  const std::string& shown = ShownSource(entry);
  pf::File file;
  if (!file.Open(entry.Source, pf::fmOpenRead | pf::fmShareDenyNone))
    throw EQPWriteError(shown + ": cannot open it (" + SystemErrorWords(file.LastError()) + ")");
  std::vector<uint8_t> buffer(kPieceSize);
  uint64_t total = 0;
  for (;;) {
    const int64_t n = file.Read(buffer.data(), buffer.size());
    if (n < 0) throw EQPWriteError(shown + ": cannot read it (" + SystemErrorWords(file.LastError()) + ")");
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    use(std::span<uint8_t>(buffer.data(), static_cast<size_t>(n)));
  }
  if (total != entry.Size) throw EQPWriteError(shown + ": the file changed size while it was read");
}

// The traditional scheme's header checks the CRC, which for a large item is known only at its
// end: it is read once beforehand.
uint32_t CrcBeforehand(const TQPWriteEntry& entry) {
  // This uses the usual CRC-32 start value and final complement, so the result can be compared
  // with the CRC combined from the pieces.
  uint32_t crc = 0xFFFFFFFFu;
  ReadWholeFile(entry, [&](std::span<uint8_t> data) { crc = UpdateCrc32(crc, data.data(), data.size()); });
  return crc ^ 0xFFFFFFFFu;
}

// Deflate did not shrink the item after all: its data is written again, stored, over the
// packed bytes (which were no more than the stored ones will be).
void TQPZipWriteRun::RewriteStored(TQPWrittenItem& item, const TQPWriteEntry& entry, uint64_t dataStart,
                                   const uint8_t* random) {
  // Only the method changes; the CRC stays the one combined from the pieces. The same `random`
  // bytes give the same salt or header as the first pass. Since the packed data was at least
  // entry.Size long, the stored bytes end no later than it did.
  SetMethod(item, kMethodStored, item.Crc32, options_.Encryption);
  Seek(dataStart);
  std::unique_ptr<IQPItemEncryptor> encryptor = Encryptor(item, item.Crc32, random);
  std::vector<uint8_t> header = encryptor ? encryptor->Header() : std::vector<uint8_t>();
  Write(header.data(), header.size());
  uint32_t crc = 0xFFFFFFFFu;
  ReadWholeFile(entry, [&](std::span<uint8_t> data) {
    crc = UpdateCrc32(crc, data.data(), data.size());
    if (encryptor) encryptor->EncryptInPlace(data);
    Write(data.data(), data.size());
  });
  // The file is read again, so its CRC is checked again. AES items skip the check because their
  // header CRC, and so item.Crc32, is 0.
  if ((crc ^ 0xFFFFFFFFu) != item.Crc32 && item.Method != kMethodAes)
    throw EQPWriteError(ShownSource(entry) + ": the file changed while it was read");
  const std::vector<uint8_t> trailer = encryptor ? encryptor->Trailer() : std::vector<uint8_t>();
  Write(trailer.data(), trailer.size());
}

void TQPZipWriteRun::WritePiecedItem(TQPWrittenItem& item, const TQPWriteEntry& entry,
                                     std::unique_ptr<TQPPiece> piece) {
  // The first piece decides for the whole item: every piece's Packed is written if the first was
  // packed, and every Raw otherwise.
  const bool packed = !piece->Packed.empty();
  const bool classic = (item.Flags & kFlagEncrypted) && options_.Encryption == TQPWriteEncryption::Classic;
  // The traditional header must hold the CRC before any data, so the file is read once in full
  // here. Other cases pass 0 and learn the CRC from the pieces.
  const uint32_t knownCrc = classic ? CrcBeforehand(entry) : 0;
  SetMethod(item, packed ? kMethodDeflate : kMethodStored, knownCrc, options_.Encryption);
  // The header's length depends only on the name, the ZIP64 choice and the extras, all already
  // fixed, so this provisional header gives the space to skip.
  const size_t headerSize = LocalHeaderBytes(item).size();
  Seek(item.LocalOffset + headerSize);  // the header's place, written below
  const uint64_t dataStart = position_;
  uint8_t random[kRandomBytes] = {};
  if (item.Flags & kFlagEncrypted) options_.Random(item.Name, random, sizeof random);
  std::unique_ptr<IQPItemEncryptor> encryptor = Encryptor(item, knownCrc, random);
  std::vector<uint8_t> header = encryptor ? encryptor->Header() : std::vector<uint8_t>();
  Write(header.data(), header.size());
  uint32_t crc = 0;
  // The first piece is already in hand. Each later one comes from Next, up to the piece marked
  // Last.
  for (bool more = true; more; piece = more ? Next() : nullptr) {
    std::vector<uint8_t>& data = packed ? piece->Packed : piece->Raw;
    // crc32_combine folds each piece's CRC into the running one, using that piece's length, so the
    // item's CRC needs no reread. The first piece's CRC starts the chain.
    crc = piece->First ? piece->Crc : static_cast<uint32_t>(crc32_combine(crc, piece->Crc, static_cast<z_off_t>(piece->Length)));
    if (encryptor) encryptor->EncryptInPlace(data);
    Write(data.data(), data.size());
    Progress(*piece);
    more = !piece->Last;
  }
  if (classic && crc != knownCrc) throw EQPWriteError(ShownSource(entry) + ": the file changed while it was read");
  // AesActualMethod still holds the method chosen above, so this call only sets the final CRC (0
  // under AES).
  SetMethod(item, item.AesActualMethod, crc, options_.Encryption);
  // Before the trailer, position_ minus dataStart and the header is the packed length. For
  // example, 10 MiB of input that packed to 10.01 MiB is rewritten stored as its 10 MiB.
  if (packed && position_ - dataStart - header.size() >= entry.Size) {
    RewriteStored(item, entry, dataStart, random);
  } else {
    const std::vector<uint8_t> trailer = encryptor ? encryptor->Trailer() : std::vector<uint8_t>();
    Write(trailer.data(), trailer.size());
  }
  const uint64_t end = position_;
  item.CompressedSize = end - dataStart;
  // Only fixed-width values changed since the placeholder, so this header fills exactly the space
  // before dataStart. The seek then returns to the item's end, and the next item starts there.
  const std::vector<uint8_t> local = LocalHeaderBytes(item);
  Seek(item.LocalOffset);
  Write(local.data(), local.size());
  Seek(end);
}

TQPWriteSummary TQPZipWriteRun::Run() {
  // The archive is appended after whatever the file already holds, so any stub before it counts in
  // every offset.
  const int64_t start = out_.Seek(0, pf::SeekOrigin::End);
  if (start < 0) throw EQPWriteError("cannot write " + options_.OutputName + " (" + SystemErrorWords(out_.LastError()) + ")");
  position_ = static_cast<uint64_t>(start);
  queue_ = std::make_unique<TQPPieceQueue>(entries_, options_.Level, options_.Workers);
  for (const TQPWriteEntry& entry : entries_) {
    TQPWrittenItem item = Begin(entry);
    // Folders have no pieces in the queue, so only their header is written and Next is not called
    // for them.
    if (entry.IsFolder()) {
      SetMethod(item, kMethodStored, 0, options_.Encryption);
      const std::vector<uint8_t> local = LocalHeaderBytes(item);
      Write(local.data(), local.size());
      ++summary_.Items;
    } else {
      std::unique_ptr<TQPPiece> piece = Next();
      // A piece that is both First and Last is the whole item.
      if (piece->First && piece->Last) WriteWholeItem(item, *piece);
      else WritePiecedItem(item, entry, std::move(piece));
    }
    written_.push_back(std::move(item));
  }
  const uint64_t directoryOffset = position_;
  std::vector<uint8_t> directory;
  for (const TQPWrittenItem& item : written_) {
    const std::vector<uint8_t> central = CentralHeaderBytes(item);
    directory.insert(directory.end(), central.begin(), central.end());
    // The directory is flushed each time its buffer reaches kPieceSize, which bounds memory when
    // there are many items.
    if (directory.size() >= kPieceSize) {
      Write(directory.data(), directory.size());
      directory.clear();
    }
  }
  Write(directory.data(), directory.size());
  const std::vector<uint8_t> end = EndRecordsBytes(written_.size(), directoryOffset, position_ - directoryOffset);
  Write(end.data(), end.size());
  // ArchiveSize excludes what the file held before `start`.
  summary_.ArchiveSize = position_ - static_cast<uint64_t>(start);
  return summary_;
}

}  // namespace

// The run lives only for this call. When it is destroyed, also while an exception leaves Run, its
// queue's destructor stops and joins the workers.
TQPWriteSummary WriteZipArchive(pf::File& out, const std::vector<TQPWriteEntry>& entries,
                                const TQPWriteOptions& options) {
  return TQPZipWriteRun(out, entries, options).Run();
}
