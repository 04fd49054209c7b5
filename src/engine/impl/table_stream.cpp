// A table's record block read and written straight from and to the columns (the layout is
// in stream_table_block.cpp and platform/model_stream.cpp). Loading and saving model files
// spends nearly all its time here, so the common cells — keys, integers, doubles and texts of
// plain fields with no flag but null — skip the record and field handles; every other cell
// goes through the general field reader or writer, which gives it exactly the old treatment.
// A large model's blocks are read side by side, a table to a task (ReadModelData, at the end).

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "base/encoding.h"
#include "base/format.h"
#include "base/stream.h"
#include "base/task_pool.h"
#include "engine/impl/core.h"
#include "engine/impl/file_hooks.h"
#include "engine/impl/inflating_stream.h"
#include "engine/impl/model_file.h"
#include "engine/model.h"
#include "platform/heap_policy.h"
#include "platform/model_stream.h"

namespace zeb::detail {

namespace {

// Fields whose cells hold a plain stored value: no expression, calculation or nested table.
bool HoldsItsOwnData(const TFieldSchema& field) {
  switch (field.Kind()) {
    case TZEBFieldKind::fkPrimaryKey:
    case TZEBFieldKind::fkForeignKey:
    case TZEBFieldKind::fkNormalData:
    case TZEBFieldKind::fkEnum:
      return true;
    default:
      return false;
  }
}

TCellOp CellOpOf(const TFieldSchema& field, TStore store) {
  if (!HoldsItsOwnData(field)) return TCellOp::Other;
  switch (NormalizeDataType(field.DataType())) {
    case TZEBDataType::dtShortString:
      return store == TStore::Str ? TCellOp::ShortText : TCellOp::Other;
    case TZEBDataType::dtString:
      return store == TStore::Str ? TCellOp::Text : TCellOp::Other;
    case TZEBDataType::dtInteger:
      if (store == TStore::Key) return TCellOp::Key;
      return store == TStore::I32 ? TCellOp::I32 : TCellOp::Other;
    case TZEBDataType::dtFloat:
    case TZEBDataType::dtDouble:
      return store == TStore::F64 ? TCellOp::F64 : TCellOp::Other;
    default:
      return TCellOp::Other;
  }
}

// How a field's cells are read in place; keyed: the field has a key index. Booleans and
// blobs are written through the general writer: CellOpOf leaves them out.
TCellOp LoadOpOf(const TFieldSchema& field, TStore store, bool keyed) {
  const TCellOp op = CellOpOf(field, store);
  if (keyed) return op == TCellOp::I32 ? TCellOp::KeyedI32 : TCellOp::Other;
  if (op != TCellOp::Other) return op;
  if (!HoldsItsOwnData(field)) return TCellOp::Other;
  switch (NormalizeDataType(field.DataType())) {
    case TZEBDataType::dtBoolean:
      return store == TStore::Bool ? TCellOp::Bool : TCellOp::Other;
    case TZEBDataType::dtBlob:
      return store == TStore::Str ? TCellOp::Blob : TCellOp::Other;
    default:
      return TCellOp::Other;
  }
}

// ASCII reads the same in GBK and UTF-8, so such a text needs no conversion.
bool IsAscii(std::string_view bytes) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

// Whether a text fits a short text's cell: at most 255 bytes once in GBK.
bool FitsShortText(std::string_view text) {
  return text.size() <= 255 || base::GbkLength(text) <= 255;
}

// Writes the UTF-8 form of a text's GBK bytes to out, which has room for
// base::MaxUtf8OfGbk(bytes.size()) bytes; answers the bytes written.
[[gnu::always_inline]] inline std::size_t WriteGbkAsUtf8(std::string_view bytes, char* out) {
  // Codes and numbers are ASCII, the same in both: copied without a call.
  if (bytes.size() <= 16 && IsAscii(bytes)) {
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return bytes.size();
  }
  return base::GbkToUtf8(bytes, out);
}

// Stores the UTF-8 form of a text's GBK bytes in its cell, converted straight into the
// column when the cell is empty (as in every new row), else through scratch; false, with
// nothing stored, when keep refuses the converted text.
template <bool Fresh, class TKeep>
bool StoreGbkText(TColumn& column, std::uint32_t slot, std::string_view bytes, std::string& scratch,
                  TKeep keep) {
  if (Fresh || column.IsStrEmpty(slot)) {
    return column.SetNewStr(
        slot, base::MaxUtf8OfGbk(bytes.size()),
        [bytes](char* out) { return WriteGbkAsUtf8(bytes, out); }, keep);
  }
  base::GbkToUtf8(bytes, scratch);
  if (!keep(std::string_view(scratch))) return false;
  column.SetStr(slot, scratch);
  return true;
}

// The text's GBK bytes: itself when ASCII, else converted into scratch.
std::string_view GbkOf(std::string_view utf8, std::string& scratch) {
  if (IsAscii(utf8)) return utf8;
  scratch = base::Utf8ToGbk(utf8);
  return scratch;
}

// A cell of flags, a four-byte length and that many bytes, starting at pos (the flags) of what
// is inflated up to ready: its bytes when it is plain and whole there; false hands it to the
// general reader.
inline bool LengthPrefixedCell(std::uint8_t flags, const char* cell, std::size_t pos,
                               std::size_t ready, std::string_view& bytes) {
  std::int32_t length;
  std::memcpy(&length, cell, 4);
  if (flags != 0 || length < 0 || pos + 5 + static_cast<std::size_t>(length) > ready) return false;
  bytes = std::string_view(cell + 4, static_cast<std::size_t>(length));
  return true;
}

}  // namespace

// Reads a memory stream in place; Sync hands the position back before another reader
// takes over, Resume takes it again. A stream still being inflated is read as far as its
// bytes have come, waiting for more.
class TCursor {
 public:
  TCursor(base::TMemoryStream& stream)
      : FStream(stream),
        FInflating(dynamic_cast<TInflatingStream*>(&stream)),
        FData(stream.Data()),
        FSize(static_cast<std::size_t>(stream.Size())),
        FReady(FInflating ? 0 : FSize),
        FPos(static_cast<std::size_t>(stream.Position())) {}

  template <class T>
  [[gnu::always_inline]] T Get(const char* what) {
    Need(sizeof(T), what);
    T value;
    std::memcpy(&value, FData + FPos, sizeof(T));  // little-endian hosts
    FPos += sizeof(T);
    return value;
  }
  [[gnu::always_inline]] std::string_view Bytes(std::size_t count, const char* what) {
    Need(count, what);
    std::string_view bytes(FData + FPos, count);
    FPos += count;
    return bytes;
  }
  void Unread(std::size_t count) { FPos -= count; }
  // For a reader that keeps the position in a register meanwhile: the bytes, the position,
  // how far the bytes are there (no further than the end), and the position handed back.
  const char* Data() const noexcept { return FData; }
  std::size_t Pos() const noexcept { return FPos; }
  std::size_t Ready() const noexcept { return FReady; }
  void SetPos(std::size_t pos) noexcept { FPos = pos; }
  std::size_t Remaining() const { return FPos < FSize ? FSize - FPos : 0; }
  void Sync() { FStream.SetPosition(static_cast<std::int64_t>(FPos)); }
  // Waits for bytes past those there (a stream still being inflated); false when none will
  // come.
  bool WaitPast() {
    if (!FInflating || FReady >= FSize) return false;
    const std::size_t before = FReady;
    FReady = FInflating->WaitFor(FReady + 1);
    return FReady > before;
  }
  void Resume() { FPos = static_cast<std::size_t>(FStream.Position()); }

 private:
  // One test on the way of every read: the bytes there (FReady) never pass the end.
  [[gnu::always_inline]] void Need(std::size_t count, const char* what) {
    if (FPos + count > FReady) [[unlikely]]
      More(count, what);
  }
  [[gnu::noinline]] void More(std::size_t count, const char* what) {
    if (FPos > FSize || FSize - FPos < count) Short(what);
    FReady = FInflating->WaitFor(FPos + count);
    if (FPos + count > FReady) Short(what);
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void Short(const char* what) {
    throw base::EReadError(std::string("Stream read error (") + what + ")");
  }

  base::TMemoryStream& FStream;
  TInflatingStream* FInflating;
  const char* FData;
  std::size_t FSize;
  std::size_t FReady;  // bytes there from the start
  std::size_t FPos;
};

namespace {

// Gathers small writes and hands them to the stream in large pieces.
class TGather {
 public:
  explicit TGather(base::TStream& stream) : FStream(stream) { FBuffer.reserve(kChunk + 1024); }
  ~TGather() = default;

  template <class T>
  void Put(T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // little-endian hosts
    FBuffer.append(bytes, sizeof(T));
  }
  void PutBytes(std::string_view bytes) {
    FBuffer.append(bytes);
    if (FBuffer.size() >= kChunk) Flush();
  }
  void MaybeFlush() {
    if (FBuffer.size() >= kChunk) Flush();
  }
  void Flush() {
    FStream.WriteBuffer(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  base::TStream& FStream;
  std::string FBuffer;
};

}  // namespace

// A cell with no flag or only null, stored as the general reader would; false (nothing read)
// for a cell that reader must take. A fresh row's cells are not read back: the cell is null
// and holds no text, so a null is there already and a text goes straight in.
// Inline: called for every cell of a load, and only from here.
template <bool Fresh>
[[gnu::always_inline]] inline bool TTable::ReadCellInPlace(TCursor& in, std::uint32_t slot,
                                                           int field, TCellOp op,
                                                           std::string& scratch) {
  // The kinds read in place only from bytes already there: the general reader takes them
  // here, with its messages for a cell cut short.
  if (op == TCellOp::Bool || op == TCellOp::Blob || op == TCellOp::KeyedI32) return false;
  TColumn& column = FColumns[field];
  const auto flags = in.Get<std::uint8_t>("field flags");
  if (flags == kFieldFlagNull && op != TCellOp::Key) {
    if (!Fresh && !column.IsNull(slot)) StoreVariant(slot, field, base::Variant::Null());
    return true;
  }
  if (flags != 0) {
    in.Unread(1);
    return false;
  }
  switch (op) {
    case TCellOp::Key: {
      const auto value = in.Get<std::int32_t>("key");
      if (value != FIds[slot]) WriteId(slot, value);
      return true;
    }
    case TCellOp::I32:
      column.SetI32Cell(slot, in.Get<std::int32_t>("integer"));
      break;
    case TCellOp::F64:
      column.SetF64Cell(slot, in.Get<double>("double"));
      break;
    case TCellOp::ShortText: {
      const auto length = in.Get<std::uint8_t>("short string length");
      const std::string_view bytes = in.Bytes(length, "short string");
      if (!StoreGbkText<Fresh>(column, slot, bytes, scratch, FitsShortText)) {
        in.Unread(2 + static_cast<std::size_t>(length));  // refused there, with its message
        return false;
      }
      break;
    }
    case TCellOp::Text: {
      const auto length = in.Get<std::int32_t>("string length");
      if (length < 0) throw base::EReadError("Stream read error (string length is negative)");
      const std::string_view bytes = in.Bytes(static_cast<std::size_t>(length), "string");
      StoreGbkText<Fresh>(column, slot, bytes, scratch, [](std::string_view) { return true; });
      break;
    }
    case TCellOp::Other:
    case TCellOp::Bool:
    case TCellOp::Blob:
    case TCellOp::KeyedI32:
      in.Unread(1);
      return false;
  }
  // LoadRecordsInPlace touches the columns once at the end.
  if (Fresh) {
    column.ClearNewCellFlags(slot);
  } else {
    column.ClearNullFlags(slot);
  }
  return true;
}

std::size_t TTable::ReadFreshCells(TCursor& in, std::uint32_t slot,
                                   const std::vector<TCellOp>& ops, std::string& scratch,
                                   std::size_t& failed) {
  // The common cells straight from the bytes, the position kept here; any cell out of the
  // common way (bytes not there yet, flags, a key that differs, a text refused) is handed to
  // ReadCellInPlace from its first byte, which reads it as it always did.
  const char* const data = in.Data();
  std::size_t pos = in.Pos();
  std::size_t ready = in.Ready();
  TColumn* const columns = FColumns.data();
  const TCellOp* const cellOps = ops.data();
  const std::size_t count = ops.size();
  const std::int32_t id = FIds[slot];
  // The widest fixed cell: flags and a double. A null cell is its flags alone.
  constexpr std::size_t kFixed = 9;
  std::size_t f = 0;
  for (; f < count; ++f) {
    const TCellOp op = cellOps[f];
    if (pos + kFixed <= ready) [[likely]] {
      const auto flags = static_cast<std::uint8_t>(data[pos]);
      const char* const cell = data + pos + 1;
      switch (op) {
        case TCellOp::Key: {
          std::int32_t value;
          std::memcpy(&value, cell, 4);
          if (flags != 0 || value != id) break;
          pos += 5;
          continue;
        }
        case TCellOp::I32: {
          if (flags == kFieldFlagNull) {
            ++pos;  // the cell is null already
            continue;
          }
          if (flags != 0) break;
          std::int32_t value;
          std::memcpy(&value, cell, 4);
          columns[f].SetI32Cell(slot, value);
          columns[f].ClearNewCellFlags(slot);
          pos += 5;
          continue;
        }
        case TCellOp::F64: {
          if (flags == kFieldFlagNull) {
            ++pos;
            continue;
          }
          if (flags != 0) break;
          double value;
          std::memcpy(&value, cell, 8);
          columns[f].SetF64Cell(slot, value);
          columns[f].ClearNewCellFlags(slot);
          pos += 9;
          continue;
        }
        case TCellOp::ShortText: {
          if (flags == kFieldFlagNull) {
            ++pos;
            continue;
          }
          const std::size_t length = static_cast<std::uint8_t>(cell[0]);
          if (flags != 0 || pos + 2 + length > ready) break;
          const std::string_view bytes(cell + 1, length);
          if (!StoreGbkText<true>(columns[f], slot, bytes, scratch, FitsShortText)) break;
          columns[f].ClearNewCellFlags(slot);
          pos += 2 + length;
          continue;
        }
        case TCellOp::Text: {
          if (flags == kFieldFlagNull) {
            ++pos;
            continue;
          }
          std::string_view bytes;
          if (!LengthPrefixedCell(flags, cell, pos, ready, bytes)) break;
          StoreGbkText<true>(columns[f], slot, bytes, scratch,
                             [](std::string_view) { return true; });
          columns[f].ClearNewCellFlags(slot);
          pos += 5 + bytes.size();
          continue;
        }
        case TCellOp::Bool: {
          if (flags == kFieldFlagNull) {
            ++pos;
            continue;
          }
          if (flags != 0) break;
          // Any byte but zero is true, stored as one.
          columns[f].SetInt(slot, cell[0] != 0 ? 1 : 0);
          columns[f].ClearNewCellFlags(slot);
          pos += 2;
          continue;
        }
        case TCellOp::Blob: {
          if (flags == kFieldFlagNull) {
            ++pos;
            continue;
          }
          std::string_view bytes;
          if (!LengthPrefixedCell(flags, cell, pos, ready, bytes)) break;
          // Copied as they are; none is empty, so an empty blob leaves the cell as it is.
          columns[f].SetNewStr(
              slot, bytes.size(),
              [bytes](char* out) {
                std::memcpy(out, bytes.data(), bytes.size());
                return bytes.size();
              },
              [](std::string_view) { return true; });
          columns[f].ClearNewCellFlags(slot);
          pos += 5 + bytes.size();
          continue;
        }
        case TCellOp::KeyedI32: {
          // A fresh row is in the index's chain of nulls: a null stays there, a value moves
          // the row to its key's chain, as a write of the value would.
          if (flags == kFieldFlagNull) {
            ++pos;
            continue;
          }
          if (flags != 0) break;
          std::int32_t value;
          std::memcpy(&value, cell, 4);
          TIntMultiIndex& index = *FKeyIndexes[f];
          index.Remove(slot, true, 0);
          columns[f].SetI32Cell(slot, value);
          columns[f].ClearNewCellFlags(slot);
          index.Add(slot, false, value);
          pos += 5;
          continue;
        }
        case TCellOp::Other:
          in.SetPos(pos);
          return f;
      }
    } else if (op == TCellOp::Other) {
      break;
    }
    in.SetPos(pos);
    bool read = false;
    try {
      read = ReadCellInPlace<true>(in, slot, static_cast<int>(f), op, scratch);
    } catch (...) {
      failed = f;  // the field the message names
      throw;
    }
    if (!read) return f;
    pos = in.Pos();
    ready = in.Ready();
  }
  in.SetPos(pos);
  return f;
}

std::uint32_t TTable::AppendLoadedRow(std::int32_t id, bool defaults,
                                      const std::vector<int>& keyed) {
  const auto slot = static_cast<std::uint32_t>(FIds.size());
  if (slot == kNoSlot) throw EZEBTableException("表的记录数超出上限", -1);
  FIds.push_back(id);
  FGens.push_back(0);
  FPos.push_back(-1);
  FRowFlags.push_back(kRowLive | kRowDetached);
  if (defaults) InitSlotDefaults(slot);
  if (id == -1 || !FIdIndex.Insert(id, slot)) {
    // A new ID to draw, or one seen before (kept as a repeat, or refused): as any append.
    try {
      AppendSlot(slot, -1, true);
    } catch (...) {
      ReleaseSlot(slot);
      throw;
    }
    return slot;
  }
  FMaxId = std::max(FMaxId, id);
  FRowFlags[slot] = kRowLive;
  ++FRowsVersion;
  FPos[slot] = static_cast<std::int32_t>(FOrder.size());
  if (!FOrder.empty() && FOrder.back() > slot) FSlotOrdered = false;
  FOrder.push_back(slot);
  for (const int f : keyed) {
    const TColumn& column = FColumns[f];
    FKeyIndexes[f]->Add(slot, column.IsNull(slot), static_cast<std::int32_t>(column.GetInt(slot)));
  }
  return slot;
}

// ---- a large block's rows read side by side ---------------------------------------------------
//
// A block's rows follow one another with nothing that says where a row starts but the rows
// before it, and converting their texts is most of their reading. So the loading thread walks
// the rows alone, checking each cell's flags and length and indexing the IDs, and hands the
// rows on in stretches; other threads then fill the cells of each stretch, which lie in slots of
// their own, and order its rows. A stretch's texts go to buffers of its own (no thread grows a
// column's buffer another fills), copied into the columns once every stretch is done. Anything
// the walk does not find plain (a flag but null, a key that differs, a repeated ID, a short
// text too long once converted, bytes missing) ends the walk there: the rows from that one on
// are left to the reader in turn, which reads them as it always did, with its messages.

namespace {

// Rows a stretch holds. A block is split only when it makes several (kSideBySideMinRows):
// below that, handing rows on costs about what the other threads save.
constexpr std::uint32_t kStretchRows = 2048;
static_assert(kSideBySideMinRows >= 4 * kStretchRows);
std::atomic<std::uint64_t> gRowsFilledSideBySide{0};
// Threads filling cells at most, the loading thread among them once its walk is done. The
// walk itself takes about a third of a row's reading, so more would mostly wait.
constexpr std::size_t kFillThreads = 4;

// Whether the walk can hand on rows of these cells: every kind read in place from a fresh
// row, and no key index to keep.
bool FillsSideBySide(const std::vector<TCellOp>& ops) {
  for (const TCellOp op : ops)
    if (op == TCellOp::Other || op == TCellOp::KeyedI32) return false;
  return true;
}

// Apart from its neighbours' fields, which other threads write meanwhile.
struct alignas(64) TStretch {
  std::uint32_t FirstRow = 0;
  std::uint32_t Rows = 0;
  std::size_t Start = 0;  // the first row's first byte
  // One buffer per text column (TTextCells::PlaceNew), and where it lands in the column.
  std::vector<TTextBytes> Texts;
  std::vector<std::size_t> At;
};

// Fills the cells of rows rows from pos on, whose bytes the walk found whole and plain, the
// first in slot firstSlot; texts goes with textOf (a text field's buffer). Takes everything it
// reads in its loop as its own copy: the walk meanwhile writes next to where those live.
void FillStretch(const char* data, std::size_t pos, std::uint32_t rows, std::uint32_t firstSlot,
                 const TCellOp* ops, std::size_t count, const int* textOf, TColumn* columns,
                 TTextBytes* texts) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint32_t slot = firstSlot + r;
    pos += 4;  // the ID, indexed by the walk
    for (std::size_t f = 0; f < count; ++f) {
      const auto flags = static_cast<std::uint8_t>(data[pos]);
      const char* const cell = data + pos + 1;
      if (flags == kFieldFlagNull && ops[f] != TCellOp::Key) {
        ++pos;  // the cell is null already
        continue;
      }
      TColumn& column = columns[f];
      switch (ops[f]) {
        case TCellOp::Key:
          pos += 5;  // the row's own ID, as the walk found
          continue;
        case TCellOp::I32: {
          std::int32_t value;
          std::memcpy(&value, cell, 4);
          column.SetI32Cell(slot, value);
          pos += 5;
          break;
        }
        case TCellOp::F64: {
          double value;
          std::memcpy(&value, cell, 8);
          column.SetF64Cell(slot, value);
          pos += 9;
          break;
        }
        case TCellOp::Bool:
          column.SetInt(slot, cell[0] != 0 ? 1 : 0);  // any byte but zero is true
          pos += 2;
          break;
        case TCellOp::ShortText:
        case TCellOp::Text:
        case TCellOp::Blob: {
          const bool shortText = ops[f] == TCellOp::ShortText;
          std::size_t length;
          if (shortText) {
            length = static_cast<std::uint8_t>(cell[0]);
          } else {
            std::int32_t value;
            std::memcpy(&value, cell, 4);
            length = static_cast<std::size_t>(value);
          }
          const std::string_view bytes(cell + (shortText ? 1 : 4), length);
          TTextBytes& buffer = texts[textOf[f]];
          if (ops[f] == TCellOp::Blob) {
            column.TextCells().PlaceNew(slot, buffer, length, [bytes](char* out) {
              if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
              return bytes.size();
            });
          } else {
            column.TextCells().PlaceNew(slot, buffer, base::MaxUtf8OfGbk(length),
                                        [bytes](char* out) { return WriteGbkAsUtf8(bytes, out); });
          }
          pos += (shortText ? 2 : 5) + length;
          break;
        }
        case TCellOp::Other:
        case TCellOp::KeyedI32:
          break;  // not in a block read side by side
      }
      column.ClearNewCellFlags(slot);
    }
  }
}

enum class TWalk : std::uint8_t { Plain, NotPlain, Short };

// The room a text of length GBK bytes (a blob's bytes, as they are) takes in a stretch's
// buffer: one and a half bytes of UTF-8 per byte at most, GBK's two-byte characters being
// three in UTF-8. A text is converted with room for three bytes per byte, which its stretch's
// buffer keeps beyond the texts for the longest (TTextCells::PlaceNew grows a buffer that
// falls short all the same).
struct TTextRoom {
  std::size_t Bytes = 0;
  std::size_t Longest = 0;  // the most a text is converted with
  void Add(std::size_t length, bool blob) noexcept {
    Bytes += TTextCells::PlaceRoom(blob ? length : length + (length + 1) / 2);
    Longest = std::max(Longest, blob ? length : base::MaxUtf8OfGbk(length));
  }
  std::size_t Total() const noexcept { return Bytes + TTextCells::PlaceRoom(Longest); }
};

// Walks a row's bytes from pos, as far as they are there (ready): Plain, pos then past the row,
// when the row can be handed on; Short when its bytes go past ready. Counts the room its texts
// most likely take into room (a row walked again counts it again).
TWalk WalkRow(const char* data, std::size_t& pos, std::size_t ready,
              const std::vector<TCellOp>& ops, const std::vector<int>& textOf,
              std::vector<TTextRoom>& room, std::string& scratch, std::int32_t& id) {
  std::size_t at = pos;
  if (at + 4 > ready) return TWalk::Short;
  std::memcpy(&id, data + at, 4);
  at += 4;
  const std::size_t count = ops.size();
  for (std::size_t f = 0; f < count; ++f) {
    const TCellOp op = ops[f];
    if (at + 1 > ready) return TWalk::Short;
    const auto flags = static_cast<std::uint8_t>(data[at]);
    if (flags == kFieldFlagNull && op != TCellOp::Key) {
      ++at;
      continue;
    }
    if (flags != 0) return TWalk::NotPlain;
    const char* const cell = data + at + 1;
    switch (op) {
      case TCellOp::Key: {
        if (at + 5 > ready) return TWalk::Short;
        std::int32_t value;
        std::memcpy(&value, cell, 4);
        if (value != id) return TWalk::NotPlain;
        at += 5;
        break;
      }
      case TCellOp::I32:
        at += 5;
        break;
      case TCellOp::F64:
        at += 9;
        break;
      case TCellOp::Bool:
        at += 2;
        break;
      case TCellOp::ShortText: {
        if (at + 2 > ready) return TWalk::Short;
        const std::size_t length = static_cast<std::uint8_t>(cell[0]);
        if (at + 2 + length > ready) return TWalk::Short;
        // Only a text that may pass 255 bytes once converted needs converting to know.
        if (base::MaxUtf8OfGbk(length) > 255) {
          base::GbkToUtf8(std::string_view(cell + 1, length), scratch);
          if (!FitsShortText(scratch)) return TWalk::NotPlain;
        }
        room[static_cast<std::size_t>(textOf[f])].Add(length, false);
        at += 2 + length;
        break;
      }
      case TCellOp::Text:
      case TCellOp::Blob: {
        if (at + 5 > ready) return TWalk::Short;
        std::int32_t length;
        std::memcpy(&length, cell, 4);
        if (length < 0) return TWalk::NotPlain;
        const auto size = static_cast<std::size_t>(length);
        if (size > ready - at - 5) return TWalk::Short;
        room[static_cast<std::size_t>(textOf[f])].Add(size, op == TCellOp::Blob);
        at += 5 + size;
        break;
      }
      case TCellOp::Other:
      case TCellOp::KeyedI32:
        return TWalk::NotPlain;
    }
  }
  if (at > ready) return TWalk::Short;  // the last fixed cell's bytes
  pos = at;
  return TWalk::Plain;
}

}  // namespace

std::uint32_t TTable::LoadRowsSideBySide(TCursor& in, std::uint32_t count,
                                         const std::vector<TCellOp>& ops) {
  // No more threads than processors; where the system tells none, the rows are read in turn.
  static const std::size_t threads =
      std::min<std::size_t>(kFillThreads, std::thread::hardware_concurrency());
  if (count < kSideBySideMinRows || !FillsSideBySide(ops) || threads < 2) return 0;
  const std::size_t helpers = threads - 1;
  const std::size_t fields = ops.size();
  std::vector<int> textOf(fields, -1);
  std::vector<int> textColumns;
  for (std::size_t f = 0; f < fields; ++f) {
    if (ops[f] == TCellOp::ShortText || ops[f] == TCellOp::Text || ops[f] == TCellOp::Blob) {
      textOf[f] = static_cast<int>(textColumns.size());
      textColumns.push_back(static_cast<int>(f));
    }
  }
  const auto firstSlot = static_cast<std::uint32_t>(FIds.size());
  const std::size_t firstOrder = FOrder.size();
  if (static_cast<std::uint64_t>(firstSlot) + count >= kNoSlot) return 0;
  const std::uint32_t stretchCount = (count + kStretchRows - 1) / kStretchRows;
  std::vector<TStretch> stretches(stretchCount);
  std::uint32_t row = 0;  // rows walked
  std::int32_t maxId = FMaxId;
  // The rows' places cut back to the rows walked.
  auto endRows = [&]() noexcept {
    FIds.resize(firstSlot + row);
    FGens.resize(firstSlot + row);
    FPos.resize(firstSlot + row);
    FRowFlags.resize(firstSlot + row);
    FOrder.resize(firstOrder + row);
    FRowsVersion += row;
    FMaxId = maxId;
    if (row > 0 && firstOrder > 0 && FOrder[firstOrder - 1] > firstSlot) FSlotOrdered = false;
  };
  // The rows' places, as AppendLoadedRow gives a row whose ID is new: the walk writes the IDs,
  // the stretches the rest; cut back to the rows walked once the walk ends. The caller has
  // reserved room for them all, so that none of this allocates.
  FIds.resize(firstSlot + count);
  FGens.resize(firstSlot + count, 0);
  FPos.resize(firstSlot + count);
  FRowFlags.resize(firstSlot + count);
  FOrder.resize(firstOrder + count);
  // By pointers of its own: the table's fields lie next to those the walk writes.
  auto placeRows = [pos = FPos.data() + firstSlot, flags = FRowFlags.data() + firstSlot,
                    order = FOrder.data() + firstOrder, firstSlot,
                    firstOrder](std::uint32_t first, std::uint32_t rows) {
    for (std::uint32_t r = first; r < first + rows; ++r) {
      pos[r] = static_cast<std::int32_t>(firstOrder + r);
      flags[r] = kRowLive;
      order[r] = firstSlot + r;
    }
  };
  // Stretches handed on, and (kWalked) the walk's end: none will follow.
  constexpr std::uint32_t kWalked = 0x80000000u;
  // On a cache line of its own: the walk writes its own locals all the time.
  struct alignas(64) THanded {
    std::atomic<std::uint32_t> Value{0};
  };
  THanded handedLine;
  std::atomic<std::uint32_t>& handed = handedLine.Value;
  const char* const data = in.Data();
  TColumn* const columns = FColumns.data();
  auto fillStretch = [&](std::size_t task) {
    const auto index = static_cast<std::uint32_t>(task);
    for (std::uint32_t state = handed.load(std::memory_order_acquire);
         (state & ~kWalked) <= index; state = handed.load(std::memory_order_acquire)) {
      if (state & kWalked) return;  // the walk ended before this stretch
      handed.wait(state, std::memory_order_acquire);
    }
    TStretch& stretch = stretches[index];
    // The buffers, and what the loop reads, in blocks of this thread's own while they fill:
    // the walk writes next to those it made.
    std::vector<TTextBytes> texts(stretch.Texts.size());
    for (std::size_t t = 0; t < texts.size(); ++t) texts[t] = std::move(stretch.Texts[t]);
    const std::vector<TCellOp> cellOps(ops);
    const std::vector<int> textOfField(textOf);
    FillStretch(data, stretch.Start, stretch.Rows, firstSlot + stretch.FirstRow, cellOps.data(),
                cellOps.size(), textOfField.data(), columns, texts.data());
    for (std::size_t t = 0; t < texts.size(); ++t) stretch.Texts[t] = std::move(texts[t]);
    placeRows(stretch.FirstRow, stretch.Rows);
  };
  std::optional<base::TTaskBatch> fill;
  try {
    fill.emplace(stretchCount, helpers, fillStretch);
  } catch (...) {
    endRows();
    throw;
  }
  std::uint32_t handedOn = 0;
  std::vector<TTextRoom> room(textColumns.size());
  std::string scratch;
  // Hands on the rows walked since the last stretch, their text buffers given the room the
  // walk counted.
  auto handOn = [&]() {
    TStretch& stretch = stretches[handedOn];
    stretch.Rows = row - stretch.FirstRow;
    stretch.Texts.resize(textColumns.size());
    stretch.At.resize(textColumns.size());
    for (std::size_t t = 0; t < textColumns.size(); ++t) {
      stretch.Texts[t].Reserve(room[t].Total());
      room[t] = TTextRoom();
    }
    ++handedOn;
    handed.store(handedOn, std::memory_order_release);
    handed.notify_all();
    if (handedOn < stretchCount) {
      stretches[handedOn].FirstRow = row;
      stretches[handedOn].Start = in.Pos();
    }
  };
  // Cells filled in stretches whose buffers will not be adopted are emptied, so that a table
  // kept after a failed load reads no text from nowhere.
  auto unplaceTexts = [&]() noexcept {
    for (std::uint32_t s = 0; s < handedOn; ++s)
      for (const int c : textColumns)
        FColumns[c].TextCells().Unplace(firstSlot + stretches[s].FirstRow, stretches[s].Rows);
  };
  // However the walk ends, the stretches waiting for it stop waiting.
  auto endWalk = [&]() {
    handed.store(handedOn | kWalked, std::memory_order_release);
    handed.notify_all();
  };
  try {
    stretches[0].Start = in.Pos();
    while (row < count) {
      const std::size_t start = in.Pos();
      std::int32_t id = -1;
      std::size_t walked = start;  // where the row ends
      TWalk walk;
      while ((walk = WalkRow(data, walked, in.Ready(), ops, textOf, room, scratch, id)) ==
             TWalk::Short) {
        if (!in.WaitPast()) break;  // the reader in turn says what is missing
      }
      const bool plain = walk == TWalk::Plain;
      const std::uint32_t slot = firstSlot + row;
      // A row drawing a new ID, or repeating one, goes through AppendSlot in turn. The room
      // its texts were counted is not taken.
      if (!plain || id == -1 || !FIdIndex.Insert(id, slot)) {
        in.SetPos(start);
        break;
      }
      in.SetPos(walked);
      FIds[slot] = id;
      maxId = std::max(maxId, id);
      ++row;
      if (row - stretches[handedOn].FirstRow == kStretchRows) handOn();
    }
    if (handedOn < stretchCount && row > stretches[handedOn].FirstRow) handOn();
    endWalk();
    fill->Finish();
  } catch (...) {
    endWalk();
    try {
      fill->Finish();
    } catch (...) {
    }
    unplaceTexts();
    // The rows walked stay, their cells as far as they were filled, as a read in turn that
    // fails leaves them.
    placeRows(0, row);
    endRows();
    throw;
  }
  endRows();
  // The stretches' texts into their columns, each stretch's after the one before: room
  // first in every column, so that a column refusing it leaves no cell moved.
  std::vector<std::size_t> bases(textColumns.size());
  try {
    for (std::size_t t = 0; t < textColumns.size(); ++t) {
      std::size_t bytes = 0;
      for (std::uint32_t s = 0; s < handedOn; ++s) bytes += stretches[s].Texts[t].Size();
      bases[t] = FColumns[textColumns[t]].TextCells().MakeRoom(bytes);
    }
  } catch (...) {
    unplaceTexts();
    throw;
  }
  for (std::size_t t = 0; t < textColumns.size(); ++t) {
    std::size_t at = bases[t];
    for (std::uint32_t s = 0; s < handedOn; ++s) {
      stretches[s].At[t] = at;
      at += stretches[s].Texts[t].Size();
    }
    FColumns[textColumns[t]].TextCells().Extend(at - bases[t]);
  }
  if (!textColumns.empty()) {
    base::RunTasks(handedOn, helpers, [&](std::size_t s) {
      TStretch& stretch = stretches[s];
      for (std::size_t t = 0; t < textColumns.size(); ++t) {
        FColumns[textColumns[t]].TextCells().Adopt(stretch.At[t], stretch.Texts[t],
                                                   firstSlot + stretch.FirstRow, stretch.Rows);
        stretch.Texts[t] = TTextBytes();
      }
    });
  }
  gRowsFilledSideBySide.fetch_add(row, std::memory_order_relaxed);
  return row;
}

std::uint64_t RowsFilledSideBySide() {
  return gRowsFilledSideBySide.load(std::memory_order_relaxed);
}

bool TTable::LoadRecordsInPlace(base::TStream& stream) {
  auto* memory = dynamic_cast<base::TMemoryStream*>(&stream);
  if (!memory || FState != TZEBState::Load) return false;
  // Quiet tables only: with views, capture or subscribers every write must be heard.
  if (!FViews.empty() || !FWatchers.empty() || CaptureModel() ||
      (FDatabase && FDatabase->HasSubscribers())) {
    return false;
  }
  const auto& fields = FSchema->FieldList();
  std::vector<TCellOp> ops(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const TFieldSchema& field = *fields[f];
    ops[f] = field.HasChangeHandler()
                 ? TCellOp::Other
                 : LoadOpOf(field, FColumns[f].Store(), HasKeyIndex(static_cast<int>(f)));
  }

  TCursor in(*memory);
  const auto count = in.Get<std::uint32_t>("record count");
  // Every record takes at least its four-byte ID: a count the remaining bytes cannot hold
  // is damage, found before anything is read.
  if (static_cast<std::uint64_t>(count) * 4 > in.Remaining())
    throw base::EReadError("Stream read error: record count beyond the data");
  if (count == 0) {
    in.Sync();
    return true;
  }
  CheckDataWrite(*this);
  // With no free slot to reuse, each row takes the slot after the last.
  const bool atEnd = FFree.empty();
  std::vector<int> keyed;
  for (std::size_t k = 0; k < FKeyIndexes.size(); ++k)
    if (FKeyIndexes[k]) keyed.push_back(static_cast<int>(k));
  if (atEnd) {
    const std::size_t slots = FIds.size() + count;
    FIds.reserve(slots);
    FGens.reserve(slots);
    FPos.reserve(slots);
    FRowFlags.reserve(slots);
    for (auto& column : FColumns) column.Resize(slots);
  }
  FOrder.reserve(FOrder.size() + count);
  FIdIndex.Reserve(FIds.size() + count);
  if (atEnd)
    for (const int k : keyed) FKeyIndexes[k]->ReserveSlots(FIds.size() + count);

  const bool defaults = HasSlotDefaults();
  // Rows taking slots past the last, with no defaults to set, start with every cell new:
  // columns only ever grow, and with cells in their new state.
  const bool fresh = atEnd && !defaults;
  // Cells read in place count as changed once per column, however the read ends.
  struct TTouchColumns {
    std::vector<TColumn>& Columns;
    ~TTouchColumns() {
      for (auto& column : Columns) column.Touch();
    }
  } touch{FColumns};
  std::string scratch;  // texts are converted here, then copied into their cells
  // The text columns' buffers would grow by doubling, copying all they hold each time: once
  // the first rows have shown about how many bytes a row's texts take, each buffer gets room
  // for all the rows at that rate and an eighth more. The texts still to come cannot take more
  // than the stream holds (one and a half bytes of UTF-8 per byte of GBK at most), which bounds
  // an estimate thrown by long texts at the start.
  std::vector<std::size_t> textsBefore(FColumns.size());
  for (std::size_t c = 0; c < FColumns.size(); ++c) textsBefore[c] = FColumns[c].TextBytes();
  // A key index whose first rows nearly all bring keys of their own (a row's own element, say)
  // gets room for the keys of all the rows at that rate, sparing it the rehashes of growing
  // as it goes; one whose keys repeat (a floor, a type) grows as it goes, since its room
  // would be far more than its keys need.
  std::vector<std::size_t> keysBefore(keyed.size());
  for (std::size_t k = 0; k < keyed.size(); ++k) keysBefore[k] = FKeyIndexes[keyed[k]]->KeyCount();
  constexpr std::uint32_t kSampleRows = 512;
  // Where a damaged stream stops the read, for its message: the record and its field.
  std::uint32_t row = 0;
  std::size_t f = ops.size();
  try {
    if (fresh && keyed.empty()) row = LoadRowsSideBySide(in, count, ops);
    for (; row < count; ++row) {
      if (row == kSampleRows && count >= 4 * kSampleRows) {
        const std::size_t bound = in.Remaining() / 2 * 3 + 16;
        for (std::size_t c = 0; c < FColumns.size(); ++c) {
          const std::size_t sampled = FColumns[c].TextBytes() - textsBefore[c];
          if (sampled == 0) continue;
          const double rest = static_cast<double>(sampled) / kSampleRows * (count - row) * 1.125;
          FColumns[c].ReserveTexts(FColumns[c].TextBytes() +
                                   std::min(static_cast<std::size_t>(rest), bound));
        }
        for (std::size_t k = 0; k < keyed.size(); ++k) {
          TIntMultiIndex& index = *FKeyIndexes[keyed[k]];
          const std::size_t sampled = index.KeyCount() - keysBefore[k];
          if (sampled * 8 >= kSampleRows * 7)
            index.ReserveKeys(index.KeyCount() + sampled * (count - row) / kSampleRows);
        }
      }
      f = ops.size();
      const auto id = in.Get<std::int32_t>("record ID");
      std::uint32_t slot;
      if (atEnd) {
        slot = AppendLoadedRow(id, defaults, keyed);
      } else {
        slot = AllocSlot(defaults);
        FRowFlags[slot] |= kRowDetached;
        FIds[slot] = id;
        try {
          AppendSlot(slot, -1, true);
        } catch (...) {
          ReleaseSlot(slot);
          throw;
        }
      }
      f = 0;
      if (fresh) f = ReadFreshCells(in, slot, ops, scratch, f);
      std::shared_ptr<TRecord> record;  // made only for a cell the general reader takes
      for (; f < ops.size(); ++f) {
        const bool freshCell = fresh && !record;
        if (ops[f] != TCellOp::Other &&
            (freshCell ? ReadCellInPlace<true>(in, slot, static_cast<int>(f), ops[f], scratch)
                       : ReadCellInPlace<false>(in, slot, static_cast<int>(f), ops[f], scratch)))
          continue;
        // The general reader may write more than its cell: the row is fresh no longer.
        in.Sync();
        if (!record) record = Handle(slot);
        TZEBRecordStreamBuilder::ReadNewRecordField(stream, *record, static_cast<int>(f));
        in.Resume();
      }
    }
  } catch (const base::EReadError& e) {
    const std::string field = f < fields.size() ? fields[f]->Name() : std::string("ID");
    throw base::EReadError(base::Format(kMsgRecordFieldUnreadable,
                                        {Name(), static_cast<int>(row) + 1, field, e.what()}));
  }
  for (auto& column : FColumns) column.TrimTexts();
  in.Sync();
  return true;
}

bool TTable::SaveRecordsInPlace(base::TStream& stream) const {
  const auto& fields = FSchema->FieldList();
  std::vector<TCellOp> ops(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f)
    ops[f] = CellOpOf(*fields[f], FColumns[f].Store());

  TGather out(stream);
  std::string converted;
  out.Put<std::int32_t>(static_cast<std::int32_t>(FOrder.size()));
  for (const std::uint32_t slot : FOrder) {
    out.Put<std::int32_t>(FIds[slot]);
    for (std::size_t f = 0; f < ops.size(); ++f) {
      const TCellOp op = ops[f];
      if (op == TCellOp::Other) {
        out.Flush();
        TZEBFieldStreamBuilder::WriteField(stream, *Handle(slot)->Field(static_cast<int>(f)));
        continue;
      }
      const TColumn& column = FColumns[f];
      // The flags as the general writer computes them.
      const std::uint8_t state = CellFlags(slot, static_cast<int>(f));
      std::uint8_t flags = state & kFieldFlagExtStatus;
      if (state & kFieldFlagInvalid) {
        out.Put<std::uint8_t>(flags | kFieldFlagInvalid);
        continue;
      }
      if (state & kNullishFlags) flags |= kFieldFlagNull;
      flags |= state & kFieldFlagDataIsNull;
      out.Put<std::uint8_t>(flags);
      if (flags & kFieldFlagNull) continue;
      switch (op) {
        case TCellOp::Key:
          out.Put<std::int32_t>(FIds[slot]);
          break;
        case TCellOp::I32:
          out.Put<std::int32_t>(static_cast<std::int32_t>(column.GetInt(slot)));
          break;
        case TCellOp::F64:
          out.Put<double>(column.GetDouble(slot));
          break;
        case TCellOp::ShortText: {
          const std::string_view bytes = GbkOf(column.GetStr(slot), converted);
          if (bytes.size() > 255) ZEBException::RaiseError("字符串长度必须<=255", 27);
          out.Put<std::uint8_t>(static_cast<std::uint8_t>(bytes.size()));
          out.PutBytes(bytes);
          break;
        }
        case TCellOp::Text: {
          const std::string_view bytes = GbkOf(column.GetStr(slot), converted);
          out.Put<std::int32_t>(static_cast<std::int32_t>(bytes.size()));
          out.PutBytes(bytes);
          break;
        }
        case TCellOp::Other:
        case TCellOp::Bool:  // the kinds read in place only: CellOpOf gives none of them
        case TCellOp::Blob:
        case TCellOp::KeyedI32:
          break;
      }
    }
    out.MaybeFlush();
  }
  out.Flush();
  return true;
}

// ---- record blocks read side by side ----------------------------------------------------------

namespace {

bool SchemaHearsChanges(const TTableSchema& schema) {
  for (const auto& field : schema.FieldList()) {
    if (field->HasChangeHandler()) return true;
    if (const auto& nested = field->NestedSchemaImpl(); nested && SchemaHearsChanges(*nested))
      return true;
  }
  return false;
}

// Skips a value of a (normalized) data type as the readers take it.
void SkipBlockValue(TCursor& in, std::uint8_t type) {
  switch (type) {
    case 0:
      in.Bytes(in.Get<std::uint8_t>("short string length"), "short string");
      break;
    case 1:
    case 3:
    case 4:
      in.Bytes(1, "byte");
      break;
    case 5:
    case 6:
      in.Bytes(2, "word");
      break;
    case 2:
      in.Bytes(4, "integer");
      break;
    case 7:
    case 8:
    case 9:
    case 13:
      in.Bytes(8, "double");
      break;
    case 10:
    case 11: {
      const auto length = in.Get<std::int32_t>("string length");
      if (length < 0) throw base::EReadError("Stream read error (string length is negative)");
      in.Bytes(static_cast<std::size_t>(length), "string");
      break;
    }
    default:
      break;  // nothing stored
  }
}

// Skips a record block of a table of schema, cell by cell as the readers would read it
// (platform/model_stream.cpp gives the cells' layout); raises base::EReadError where the
// bytes cannot be such a block. Nested schemas are as deep as the design allowed.
void SkipRecordBlock(TCursor& in, const TTableSchema& schema) {
  struct TCell {
    TZEBFieldKind Kind;
    std::uint8_t Type;
    const TTableSchema* Nested;
  };
  std::vector<TCell> cells;
  cells.reserve(schema.FieldList().size());
  for (const auto& field : schema.FieldList())
    cells.push_back({field->Kind(), static_cast<std::uint8_t>(NormalizeDataType(field->DataType())),
                     field->NestedSchemaImpl().get()});
  const auto count = in.Get<std::uint32_t>("record count");
  if (static_cast<std::uint64_t>(count) * 4 > in.Remaining())
    throw base::EReadError("Stream read error: record count beyond the data");
  for (std::uint32_t row = 0; row < count; ++row) {
    in.Bytes(4, "record ID");
    for (const TCell& cell : cells) {
      if (cell.Kind == TZEBFieldKind::fkNestedTable) {
        const auto marker = in.Get<std::uint8_t>("nested table marker");
        if (marker & 0x01) continue;
        if (!cell.Nested) throw base::EReadError("Stream read error (nested table)");
        SkipRecordBlock(in, *cell.Nested);
        continue;
      }
      const auto flags = in.Get<std::uint8_t>("field flags");
      const bool invalid = flags & kFieldFlagInvalid;
      const bool null = flags & kFieldFlagNull;
      const bool valued = cell.Kind == TZEBFieldKind::fkNullExprData
                              ? !invalid && !(null && (flags & kFieldFlagDataIsNull))
                              : !invalid && !null;
      if (valued) SkipBlockValue(in, cell.Type);
      if (cell.Kind == TZEBFieldKind::fkExpr) SkipBlockValue(in, 10);
    }
  }
}

// A model stream still being inflated, seen from another thread at a position of its own: a
// read beyond what that thread knows to be there asks the stream, one thread at a time.
class TAsideView final : public TInflatingStream {
 public:
  TAsideView(TInflatingStream& source, std::mutex& lock, std::size_t known)
      : TInflatingStream(std::string_view(source.Data(), static_cast<std::size_t>(source.Size()))),
        FSource(source),
        FLock(lock),
        FKnown(known) {}
  std::size_t WaitFor(std::size_t end) override {
    if (end <= FKnown) return FKnown;
    std::lock_guard<std::mutex> guard(FLock);
    FKnown = FSource.WaitFor(end);
    return FKnown;
  }

 private:
  TInflatingStream& FSource;
  std::mutex& FLock;
  std::size_t FKnown;
};

// Threads one model's blocks are read on at most. A takeoff model's largest table is about a
// quarter of its reading, so more threads would hardly shorten it, while every thread fills
// pages of a heap of its own (the two sides of a comparison load at once, each on as many).
constexpr std::size_t kAsideThreads = 4;

}  // namespace

bool TTable::LoadsAside() const {
  return FState == TZEBState::Load && FViews.empty() && FWatchers.empty() && !CaptureModel() &&
         !(FDatabase && FDatabase->HasSubscribers()) && !SchemaHearsChanges(*FSchema);
}

std::size_t ReadModelData(base::TMemoryStream& stream, IZEBModel& model, std::size_t asideMin) {
  const auto start = static_cast<std::size_t>(stream.Position());
  const auto size = static_cast<std::size_t>(stream.Size());
  std::vector<TTable*> tables;
  bool aside = model.State() == TZEBState::Load && size >= start && size - start >= asideMin;
  for (int d = 0; aside && d < model.DatabaseCount(); ++d) {
    const std::shared_ptr<IZEBDatabase> database = model.Database(d);
    aside = database->State() == TZEBState::Load;
    for (int t = 0; aside && t < database->TableCount(); ++t) {
      auto* table = dynamic_cast<TTable*>(database->Table(t).get());
      aside = table && table->LoadsAside();
      tables.push_back(table);
    }
  }
  if (!aside || tables.size() < 2) {
    TZEBModelStreamBuilder::ReadData(stream, model);
    return 0;
  }
  // Where each block lies, as far as the bytes are sound: the block the pass cannot skip is
  // left, with those after it, to the reader in turn, which says what is wrong there.
  struct TBlock {
    std::size_t Start = 0, End = 0;
    std::exception_ptr Failure;
    std::size_t ReadTo = 0;  // where its reading ended
  };
  std::vector<TBlock> blocks;
  blocks.reserve(tables.size());
  {
    TCursor in(stream);
    try {
      for (TTable* table : tables) {
        const std::size_t at = in.Pos();
        SkipRecordBlock(in, table->SchemaImpl());
        blocks.push_back({at, in.Pos(), nullptr, 0});
      }
    } catch (const base::EReadError&) {
    }
  }
  if (blocks.size() >= 2) {
    // The largest blocks first, so that the last to end starts early.
    std::vector<std::size_t> order(blocks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return blocks[a].End - blocks[a].Start > blocks[b].End - blocks[b].Start;
    });
    auto* inflating = dynamic_cast<TInflatingStream*>(&stream);
    std::mutex waits;
    // Once a block fails, those after it in the stream are not started: the failure raised is
    // that block's or an earlier one's.
    std::atomic<std::size_t> firstFailed{blocks.size()};
    const std::size_t scanned = blocks.back().End;
    const std::size_t threads =
        std::min({order.size(), std::size_t{std::max(1u, std::thread::hardware_concurrency())},
                  kAsideThreads});
    base::RunTasks(order.size(), threads - 1, [&](std::size_t task) {
      const std::size_t index = order[task];
      if (index > firstFailed.load(std::memory_order_relaxed)) return;
      TBlock& block = blocks[index];
      try {
        base::ReserveThreadHeap();
        if (inflating) {
          TAsideView view(*inflating, waits, scanned);
          view.SetPosition(static_cast<std::int64_t>(block.Start));
          tables[index]->LoadFromStream(view, 0);
          block.ReadTo = static_cast<std::size_t>(view.Position());
        } else {
          base::TMemoryStream view =
              base::TMemoryStream::View(std::string_view(stream.Data(), size));
          view.SetPosition(static_cast<std::int64_t>(block.Start));
          tables[index]->LoadFromStream(view, 0);
          block.ReadTo = static_cast<std::size_t>(view.Position());
        }
      } catch (...) {
        block.Failure = std::current_exception();
        std::size_t failed = firstFailed.load(std::memory_order_relaxed);
        while (index < failed && !firstFailed.compare_exchange_weak(failed, index)) {
        }
      }
    });
    // In the stream's order every block starts where the one before it was read to, so the
    // first failure is the one reading in turn meets.
    for (const TBlock& block : blocks) {
      if (block.Failure) std::rethrow_exception(block.Failure);
      if (block.ReadTo != block.End) return kReadAgainInTurn;
    }
  } else {
    blocks.clear();
  }
  stream.SetPosition(static_cast<std::int64_t>(blocks.empty() ? start : blocks.back().End));
  for (std::size_t t = blocks.size(); t < tables.size(); ++t)
    TZEBTableStreamBuilder::ReadData(stream, *tables[t]);
  return blocks.size();
}

}  // namespace zeb::detail
