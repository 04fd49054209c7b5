// Layout of a model file (.ZEB), little-endian:
//
//   offset  size  field
//   0       8     magic 89 5A 45 42 0D 0A 1A 0A ("\x89ZEB\r\n\x1A\n": a file that went
//                 through a text conversion or is another kind of file fails here)
//   8       4     u32 format (kModelFileFormat, or kModelFileFormatOneStream)
//   12      8     u64 size of the body as stored (the rest of the file)
//   20      8     u64 size of the model stream once inflated
//   28      4     u32 CRC-32 of bytes 0..27 followed by the body
//   32      ...   body: the model binary stream (platform/model_stream.cpp, with the
//                 engine's table record blocks), deflated
//
// The body of format 2 (what saves write) is the stream cut into pieces, then a table of them:
//
//   the pieces, one after another: each a complete raw deflate stream (RFC 1951) of its
//   part of the model stream, with no reference to anything before it
//   per piece, in order: u32 size deflated, u32 size inflated (neither 0)
//   u32 number of pieces (at least 1)
//
// The pieces' sizes must add up to the body before the table and to the stream's size, and
// each must inflate to exactly its size using exactly its bytes. A large stream's pieces are
// inflated on several threads, each straight into its place, while this one reads the stream
// as far as the pieces have come. The body of format 1 (earlier saves) is the stream as one
// zlib stream.
//
// A file is read only when every check passes: magic, format, stored size equal to what
// follows the header, CRC, inflated size; and the stream must end exactly at the end of the
// inflated body. The inflated size is only a claim of the file, so it never sets the limit
// on its own: a size of 0, one above kMaxModelStreamSize, or one more than
// kMaxStreamRatio times the stored body (no real model stream shrinks that far; deflate
// itself could reach about 1:1032 on a run of zeros) is refused before inflating. The
// header checks come first, from the header alone: a file that fails them is refused
// before the rest of it is read. A read of a few tables only (ParseModelFileTables) makes the
// same checks up to the CRC, which covers the whole body, then inflates the body a piece at a
// time and stops once those tables' records are read; the end-of-stream checks apply when it
// has to go that far.
// Running out of memory anywhere in a load is reported as the engine's own error. Saving builds the
// whole file in memory and replaces the old file atomically (temporary file beside it, synced,
// renamed), so a failed save leaves the old file as it was.

#include "engine/impl/model_file.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/stream.h"
#include "engine/impl/file_hooks.h"
#include "engine/impl/inflating_stream.h"
#include "engine/impl/parallel_deflate.h"
#include "engine/model.h"
#include "platform/heap_policy.h"
#include "platform/model_stream.h"
#include "platform/zeb_exception.h"

namespace zeb {

namespace {

constexpr char kMagic[8] = {'\x89', 'Z', 'E', 'B', '\r', '\n', '\x1A', '\n'};
constexpr std::size_t kFormatOffset = 8;
constexpr std::size_t kStoredSizeOffset = 12;
constexpr std::size_t kStreamSizeOffset = 20;
constexpr std::size_t kCrcOffset = 28;
constexpr std::size_t kHeaderSize = 32;
// The header's claims are believed only up to this ratio of inflated to stored size. Real
// model streams shrink to between 1:2 and 1:10 at the level saves use (the samples, small
// and large, and the shipped models); a stream padded with zeros reaches about 1:1000.
constexpr std::uint64_t kMaxStreamRatio = 128;
// Lets a tiny model (a few dozen bytes stored) through whatever its ratio.
constexpr std::uint64_t kInflateSlack = 4096;

template <class T>
void Put(std::string& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof(value));  // little-endian hosts
}

// Appends a count known to fit 32 bits (pieces are far smaller).
void AppendU32(std::string& bytes, std::size_t value) {
  const auto narrow = static_cast<std::uint32_t>(value);
  bytes.append(reinterpret_cast<const char*>(&narrow), sizeof(narrow));  // little-endian hosts
}

template <class T>
T Get(std::string_view bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

std::uint32_t Crc(std::string_view header, std::string_view body) {
  std::uint32_t crc = libdeflate_crc32(0, header.data(), header.size());
  return libdeflate_crc32(crc, body.data(), body.size());
}

[[noreturn]] void RaiseDamaged(const std::string& fileName, std::string_view detail = {}) {
  std::string message = base::Format("模型文件[%s]已损坏或不完整", {fileName});
  if (!detail.empty()) message += base::Format("：%s", {detail});
  throw EZEBException(std::move(message), -1);
}

void ClearQuietly(IZEBModel& model) noexcept {
  try {
    model.SetState(TZEBState::Design);
    model.Clear();
  } catch (...) {
    // The original failure is the one to report.
  }
}

// A buffer a model stream is inflated into, not filled before. One the heap would give a
// mapping of its own anyway (base::kOwnMappingSize, under the program's heap policy) is mapped
// here in huge pages where the system gives them: every byte of it is written once, so pages
// of 2 MiB hold no more memory than small ones would, and spare the inflating thread a page
// fault per 4 KiB (tens of microseconds each on virtual machines). A smaller one comes from
// the heap, whose pages the model's own memory takes over once the load frees it.
class TStreamBuffer {
 public:
  TStreamBuffer() = default;
  explicit TStreamBuffer(std::size_t size) {
    if (size < kMappedMin) {
      FData = new char[size];
      return;
    }
    // Room to start at a huge-page boundary; the rest is given back at once.
    const std::size_t mapped = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* area = ::mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) throw std::bad_alloc();
    auto* const start = static_cast<char*>(area);
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    char* const aligned = start + ((kHugePage - at % kHugePage) % kHugePage);
    if (aligned != start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    const std::size_t tail = static_cast<std::size_t>(start + mapped + kHugePage - aligned) - mapped;
    if (tail != 0) ::munmap(aligned + mapped, tail);
    ::madvise(aligned, mapped, MADV_HUGEPAGE);  // only advice: small pages serve as well
    FData = aligned;
    FMapped = mapped;
  }
  TStreamBuffer(TStreamBuffer&& other) noexcept
      : FData(std::exchange(other.FData, nullptr)), FMapped(std::exchange(other.FMapped, 0)) {}
  TStreamBuffer& operator=(TStreamBuffer&& other) noexcept {
    TStreamBuffer gone(std::move(*this));
    FData = std::exchange(other.FData, nullptr);
    FMapped = std::exchange(other.FMapped, 0);
    return *this;
  }
  ~TStreamBuffer() {
    if (FMapped != 0) {
      ::munmap(FData, FMapped);
    } else {
      delete[] FData;
    }
  }
  char* get() const noexcept { return FData; }

 private:
  static constexpr std::size_t kMappedMin = base::kOwnMappingSize;
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  char* FData = nullptr;
  std::size_t FMapped = 0;  // 0: from the heap
};

// The inflated model stream.
struct TInflated {
  TStreamBuffer Data;
  std::size_t Size = 0;
  std::string_view View() const { return {Data.get(), Size}; }
};

}  // namespace

void CheckModelFileHead(std::string_view head, std::uint64_t fileSize,
                        const std::string& fileName) {
  if (head.size() < sizeof(kMagic) || std::memcmp(head.data(), kMagic, sizeof(kMagic)) != 0)
    ZEBException::RaiseErrorFmt("文件[%s]不是ZEB模型文件", {fileName}, -1);
  if (head.size() < kHeaderSize || fileSize < kHeaderSize) RaiseDamaged(fileName);
  const auto format = Get<std::uint32_t>(head, kFormatOffset);
  if (format != kModelFileFormat && format != kModelFileFormatOneStream)
    ZEBException::RaiseErrorFmt("模型文件[%s]的格式版本%u不受支持", {fileName, format}, -1);
  const auto storedSize = Get<std::uint64_t>(head, kStoredSizeOffset);
  const auto streamSize = Get<std::uint64_t>(head, kStreamSizeOffset);
  if (storedSize != fileSize - kHeaderSize) RaiseDamaged(fileName);
  // A body as large as the ceiling holds any claim below it; smaller ones cannot wrap.
  if (streamSize == 0 || streamSize > kMaxModelStreamSize ||
      (storedSize < kMaxModelStreamSize &&
       streamSize > storedSize * kMaxStreamRatio + kInflateSlack)) {
    RaiseDamaged(fileName, base::Format("解压后大小%s字节不可信（压缩数据%s字节）",
                                        {std::to_string(streamSize), std::to_string(storedSize)}));
  }
}

namespace {

// Whether the CRC of a file whose header passed holds.
bool CrcHolds(std::string_view bytes) {
  return Get<std::uint32_t>(bytes, kCrcOffset) ==
         Crc(bytes.substr(0, kCrcOffset), bytes.substr(kHeaderSize));
}

// The stored body of a file whose header and CRC pass.
std::string_view CheckedStoredBody(std::string_view bytes, const std::string& fileName) {
  CheckModelFileHead(bytes.substr(0, kHeaderSize), bytes.size(), fileName);
  if (!CrcHolds(bytes)) RaiseDamaged(fileName);
  return bytes.substr(kHeaderSize);
}

// The model stream inside a checked file.
TInflated CheckedBody(std::string_view bytes, const std::string& fileName) {
  const std::string_view body = CheckedStoredBody(bytes, fileName);
  const auto streamSize = Get<std::uint64_t>(bytes, kStreamSizeOffset);
  // One call inflates the whole body (the sizes are known), checks the zlib wrapper and its
  // Adler-32, and tells where the zlib stream ended: it must end with the body and fill
  // exactly the size the header gives.
  TInflated stream;
  stream.Data = TStreamBuffer(static_cast<std::size_t>(streamSize));
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) throw std::bad_alloc();
  std::size_t read = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(inflater.get(), body.data(), body.size(), stream.Data.get(),
                                    static_cast<std::size_t>(streamSize), &read, &stream.Size);
  if (result != LIBDEFLATE_SUCCESS || read != body.size() || stream.Size != streamSize)
    RaiseDamaged(fileName, "压缩数据已损坏");
  return stream;
}

// The part of the model stream a piece holds. A load reads the stream as fast as pieces inflate
// (a long table's rows are walked on one thread and filled on others), and waits for the whole
// first piece before it reads anything: smaller pieces than the deflater's usual start the
// reading sooner and keep it closer behind the inflating, for about a thousandth more bytes.
constexpr std::size_t kModelFilePieceSize = std::size_t{128} << 10;

}  // namespace

std::string BuildModelFileBytes(IZEBModel& model) {
  // The stream is deflated as it is written (in pieces, on several threads), behind room for
  // the header: the whole uncompressed stream is never held. The fastest level: saves are
  // interactive, and the stream is repetitive enough that level 1 already shrinks it to a
  // fraction.
  std::string bytes(kHeaderSize, '\0');
  std::int64_t streamSize = 0;
  {
    detail::TParallelDeflateStream stream(
        bytes, 1, 0, kModelFilePieceSize, true);
    TZEBModelStreamBuilder::WriteToStream(stream, model);
    stream.Finish();
    streamSize = stream.Size();
    for (const auto& [stored, inflated] : stream.Pieces()) {
      AppendU32(bytes, stored);
      AppendU32(bytes, inflated);
    }
    AppendU32(bytes, stream.Pieces().size());
  }
  const std::string_view body = std::string_view(bytes).substr(kHeaderSize);
  std::memcpy(bytes.data(), kMagic, sizeof(kMagic));
  Put<std::uint32_t>(bytes, kFormatOffset, kModelFileFormat);
  Put<std::uint64_t>(bytes, kStoredSizeOffset, body.size());
  Put<std::uint64_t>(bytes, kStreamSizeOffset, static_cast<std::uint64_t>(streamSize));
  Put<std::uint32_t>(bytes, kCrcOffset, Crc(std::string_view(bytes).substr(0, kCrcOffset), body));
  return bytes;
}

namespace {

// Runs a load step; memory running out becomes the engine's error, with the model emptied.
template <class F>
void GuardMemory(IZEBModel& model, const std::string& fileName, F&& load) {
  try {
    load();
  } catch (const std::bad_alloc&) {
    ClearQuietly(model);
    ZEBException::RaiseErrorFmt("内存不足，不能读取模型文件[%s]", {fileName}, -1);
  }
}

}  // namespace

namespace {

// A large model stream is inflated on a second thread while this one reads the part already
// there, so that a load takes about the longer of the two instead of their sum. Saves
// deflate the stream in pieces that each end on a byte boundary with an empty stored block
// (00 00 FF FF); the body is cut after such marks and the pieces are inflated one after the
// other, each behind the 32 KiB before it (as a stored block) for the matches that reach back
// across the cut. A mark may also stand inside a block's data; a piece cut there does not
// inflate to its end and takes the next mark instead. Whatever goes wrong on the way — a file
// not cut this way, a wrong size, a wrong Adler-32 — only says that this way failed: the
// load then starts again the whole way, which decides what is damaged, so results and
// messages are those of the whole load.
constexpr std::size_t kPipelineMinStream = std::size_t{2} << 20;
constexpr std::size_t kDictionary = 32 * 1024;
// Marks passed over (inside blocks) before the pieces are given up.
constexpr int kMaxFalseMarks = 16;

class TPipelinedStream final : public detail::TInflatingStream {
 public:
  TPipelinedStream(std::string_view body, TStreamBuffer out, std::size_t size)
      : detail::TInflatingStream(std::string_view(out.get(), size)),
        FBody(body),
        FOut(std::move(out)),
        FSize(size) {}
  ~TPipelinedStream() override {
    FStop.store(true, std::memory_order_relaxed);
    if (FWorker.joinable()) FWorker.join();
  }
  TPipelinedStream(const TPipelinedStream&) = delete;
  TPipelinedStream& operator=(const TPipelinedStream&) = delete;

  // false when no thread could be had.
  bool Start() {
    try {
      FWorker = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  std::size_t WaitFor(std::size_t end) override {
    std::size_t ready = FReady.load(std::memory_order_acquire);
    if (ready >= end) return ready;
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [&] {
      ready = FReady.load(std::memory_order_acquire);
      return ready >= end || FDone;
    });
    return FReady.load(std::memory_order_acquire);
  }

  // Waits for the inflating to end; whether it gave the whole stream, checked.
  bool Finish() {
    if (FWorker.joinable()) FWorker.join();
    return FSound;
  }

 private:
  void Run() noexcept {
    bool sound = false;
    try {
      sound = Inflate();
    } catch (...) {
      sound = false;
    }
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FSound = sound;
      FDone = true;
    }
    FChanged.notify_all();
  }

  void Publish(std::size_t ready) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FReady.store(ready, std::memory_order_release);
    }
    FChanged.notify_all();
  }

  bool Inflate() {
    // The zlib wrapper: deflate, no preset dictionary, the check bits; then the Adler-32.
    if (FBody.size() < 6) return false;
    const auto cmf = static_cast<unsigned char>(FBody[0]);
    const auto flg = static_cast<unsigned char>(FBody[1]);
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20))
      return false;
    const std::string_view data = FBody.substr(2, FBody.size() - 6);
    const std::string_view trailer = FBody.substr(FBody.size() - 4);
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater) return false;
    constexpr std::string_view kMark("\0\0\xFF\xFF", 4);
    constexpr char kEnd[5] = {'\x01', '\0', '\0', '\xFF', '\xFF'};  // a last, empty stored block
    std::string input;
    std::size_t from = 0, search = 0, produced = 0;
    std::uint32_t adler = 1;
    int falseMarks = 0;
    for (;;) {
      if (FStop.load(std::memory_order_relaxed)) return false;
      const std::size_t mark = data.find(kMark, search);
      const bool last = mark == std::string_view::npos;
      const std::size_t cut = last ? data.size() : mark + kMark.size();
      const std::size_t dictionary = std::min(produced, kDictionary);
      input.clear();
      if (dictionary > 0) {
        const auto length = static_cast<std::uint16_t>(dictionary);
        const char head[5] = {'\0', static_cast<char>(length & 0xFF),
                              static_cast<char>(length >> 8), static_cast<char>(~length & 0xFF),
                              static_cast<char>((~length >> 8) & 0xFF)};
        input.append(head, sizeof(head));
        input.append(FOut.get() + produced - dictionary, dictionary);
      }
      input.append(data.substr(from, cut - from));
      if (!last) input.append(kEnd, sizeof(kEnd));
      char* out = FOut.get() + produced - dictionary;
      const std::size_t room = FSize - (produced - dictionary);
      std::size_t used = 0, written = 0;
      const libdeflate_result result = libdeflate_deflate_decompress_ex(
          inflater.get(), input.data(), input.size(), out, room, &used, &written);
      if (result != LIBDEFLATE_SUCCESS || used != input.size() || written < dictionary) {
        if (last || ++falseMarks > kMaxFalseMarks) return false;
        search = cut;  // a mark inside a block: the piece runs on to the next
        continue;
      }
      adler = libdeflate_adler32(adler, out + dictionary, written - dictionary);
      produced += written - dictionary;
      if (last) break;
      from = search = cut;
      // The last 32 KiB are written again (the same bytes) by the next piece: they are held
      // back from the reader until then.
      Publish(produced - std::min(produced, kDictionary));
    }
    const auto stored = static_cast<std::uint32_t>(static_cast<unsigned char>(trailer[0]) << 24 |
                                                   static_cast<unsigned char>(trailer[1]) << 16 |
                                                   static_cast<unsigned char>(trailer[2]) << 8 |
                                                   static_cast<unsigned char>(trailer[3]));
    if (produced != FSize || adler != stored) return false;
    Publish(FSize);
    return true;
  }

  std::string_view FBody;
  TStreamBuffer FOut;
  std::size_t FSize;
  std::thread FWorker;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::atomic<std::size_t> FReady{0};
  std::atomic<bool> FStop{false};
  bool FDone = false;   // under FMutex
  bool FSound = false;  // under FMutex until the worker is joined
};

// Reads a model stream from its start into model: the tables' record blocks side by side
// where that pays (detail::ReadModelData), all of it again in turn should a block's reading
// end elsewhere than its pass found.
void ReadModelStream(base::TMemoryStream& stream, IZEBModel& model) {
  TZEBModelStreamBuilder::ReadDesign(stream, model);
  model.SetState(TZEBState::Load);
  if (detail::ReadModelData(stream, model) != detail::kReadAgainInTurn) return;
  stream.SetPosition(0);
  TZEBModelStreamBuilder::ReadFromStream(stream, model);
}

// Reads the model stream in stream into model. finish, called once the reader stops and
// before anything it refused is reported, tells whether the bytes behind the stream came out
// sound: when they did not, nothing is reported and the answer is false, for the caller to
// decide what the file's fault is. Whatever the reader refuses in a sound stream is damage.
template <class Stream, class Finish>
bool ReadStreamChecked(Stream& stream, IZEBModel& model, const std::string& fileName,
                       Finish finish) {
  bool complete = false;
  try {
    ReadModelStream(stream, model);
    complete = stream.Position() == stream.Size();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    if (!finish()) return false;
    ClearQuietly(model);
    RaiseDamaged(fileName, error.what());
  }
  if (!finish()) return false;
  if (!complete) {
    ClearQuietly(model);
    RaiseDamaged(fileName);
  }
  return true;
}

// Reads a checked body through TPipelinedStream; false when the load must be made the whole
// way instead (a small stream, no thread, or the pieces failed). Raises as the whole load
// would once the stream is known sound.
bool ParsePipelined(std::string_view body, std::uint64_t streamSize, IZEBModel& model,
                    const std::string& fileName) {
  if (streamSize < kPipelineMinStream ||
      body.find(std::string_view("\0\0\xFF\xFF", 4)) == std::string_view::npos)
    return false;
  const auto size = static_cast<std::size_t>(streamSize);
  TPipelinedStream stream(body, TStreamBuffer(size), size);
  if (!stream.Start()) return false;
  return ReadStreamChecked(stream, model, fileName, [&] { return stream.Finish(); });
}

// ---- format 2: pieces that inflate each on its own ----

struct TPiece {
  std::size_t StoredAt = 0, StoredSize = 0;  // in the body
  std::size_t StreamAt = 0, StreamSize = 0;  // in the model stream
};

[[noreturn]] void RaiseBadPieces(const std::string& fileName) {
  RaiseDamaged(fileName, "压缩数据已损坏");
}

// The pieces of a checked format-2 body, whose sizes must add up as the layout says.
std::vector<TPiece> PiecesOf(std::string_view body, std::uint64_t streamSize,
                             const std::string& fileName) {
  if (body.size() < 4) RaiseBadPieces(fileName);
  const std::size_t count = Get<std::uint32_t>(body, body.size() - 4);
  if (count == 0 || count > (body.size() - 4) / 8) RaiseBadPieces(fileName);
  const std::size_t table = body.size() - 4 - count * 8;
  std::vector<TPiece> pieces(count);
  std::size_t storedAt = 0;
  std::uint64_t streamAt = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t stored = Get<std::uint32_t>(body, table + i * 8);
    const std::size_t inflated = Get<std::uint32_t>(body, table + i * 8 + 4);
    if (stored == 0 || inflated == 0 || stored > table - storedAt ||
        inflated > streamSize - streamAt)
      RaiseBadPieces(fileName);
    pieces[i] = {storedAt, stored, static_cast<std::size_t>(streamAt), inflated};
    storedAt += stored;
    streamAt += inflated;
  }
  if (storedAt != table || streamAt != streamSize) RaiseBadPieces(fileName);
  return pieces;
}

using TInflater = std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)>;

TInflater NewInflater() {
  return TInflater(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
}

// Inflates a piece into its place in stream; false unless it takes exactly its bytes and
// gives exactly its size.
bool InflatePiece(libdeflate_decompressor* inflater, std::string_view body, const TPiece& piece,
                  char* stream) {
  std::size_t used = 0, written = 0;
  const libdeflate_result result = libdeflate_deflate_decompress_ex(
      inflater, body.data() + piece.StoredAt, piece.StoredSize, stream + piece.StreamAt,
      piece.StreamSize, &used, &written);
  return result == LIBDEFLATE_SUCCESS && used == piece.StoredSize && written == piece.StreamSize;
}

// Pieces of a large stream are inflated on this many threads at most besides the reader's:
// beyond it starting the threads costs what they save. With a long table's cells filled on
// threads of their own the reading keeps up with four; with three it waits for the pieces.
constexpr unsigned kMaxPieceThreads = 4;

// The model stream of a format-2 body as its pieces are inflated on worker threads: each
// worker takes the next piece not yet taken and inflates it into its place; the reader gets
// the bytes up to the first piece not yet done. The reader is the slowest of them, so it
// inflates a piece itself only when that is the piece it needs and nobody has taken it yet
// (workers still starting, or none to be had): another piece would only hold it up while the
// one it needs is done. It never waits on threads that have not started yet, since they hold
// no piece. A piece that fails stops the inflating.
class TPieceStream final : public detail::TInflatingStream {
 public:
  TPieceStream(std::string_view body, std::vector<TPiece> pieces, TStreamBuffer out,
               std::size_t size)
      : detail::TInflatingStream(std::string_view(out.get(), size)),
        FBody(body),
        FPieces(std::move(pieces)),
        FDone(FPieces.size(), 0),
        FOut(std::move(out)),
        FSize(size),
        FInflater(NewInflater()) {
    if (!FInflater) throw std::bad_alloc();
  }
  ~TPieceStream() override {
    FStop.store(true, std::memory_order_relaxed);
    for (auto& worker : FWorkers) worker.join();
  }
  TPieceStream(const TPieceStream&) = delete;
  TPieceStream& operator=(const TPieceStream&) = delete;

  // Starts up to threads workers (none at all only slows the reading: it then inflates every
  // piece itself). Threads of their own rather than the task pool's: woken pool threads took
  // the reader's processor for milliseconds on a busy machine, where new threads start
  // elsewhere.
  void Start(unsigned threads) {
    FWorkers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
      try {
        FWorkers.emplace_back([this] { Run(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  std::size_t WaitFor(std::size_t end) override {
    for (;;) {
      const std::size_t ready = FReady.load(std::memory_order_acquire);
      if (ready >= end) return ready;
      // The first piece not done is also the next one to take: nobody inflates it yet.
      if (FNext.load(std::memory_order_relaxed) <= FFrontIndex.load(std::memory_order_acquire) &&
          TakePiece(FInflater.get()))
        continue;
      // Taken by a worker (which finishes it), or none left: wait until the front moves, then
      // look again, since the new first piece may be one nobody has taken.
      std::unique_lock<std::mutex> lock(FMutex);
      FChanged.wait(lock, [&] {
        return FReady.load(std::memory_order_relaxed) != ready || FFailed ||
               FFront == FPieces.size();
      });
      if (FFailed || FFront == FPieces.size()) return FReady.load(std::memory_order_relaxed);
    }
  }

  // Waits for the workers to end; whether every piece inflated.
  bool Finish() {
    while (TakePiece(FInflater.get())) {
    }
    for (auto& worker : FWorkers) worker.join();
    FWorkers.clear();
    return !FFailed && FFront == FPieces.size();
  }

 private:
  void Run() noexcept {
    TInflater inflater = NewInflater();
    if (!inflater) return;  // the reader takes the pieces instead
    while (TakePiece(inflater.get())) {
    }
  }

  // Inflates the next piece not yet taken; false when there is none (or the inflating stopped).
  bool TakePiece(libdeflate_decompressor* inflater) noexcept {
    if (FStop.load(std::memory_order_relaxed)) return false;
    const std::size_t piece = FNext.fetch_add(1, std::memory_order_relaxed);
    if (piece >= FPieces.size()) return false;
    const bool sound = InflatePiece(inflater, FBody, FPieces[piece], FOut.get());
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (!sound) {
        FFailed = true;
        FStop.store(true, std::memory_order_relaxed);
      } else {
        FDone[piece] = 1;
        while (FFront < FPieces.size() && FDone[FFront]) ++FFront;
        FFrontIndex.store(FFront, std::memory_order_release);
        FReady.store(FFront < FPieces.size() ? FPieces[FFront].StreamAt : FSize,
                     std::memory_order_release);
      }
    }
    FChanged.notify_all();
    return sound;
  }

  std::string_view FBody;
  std::vector<TPiece> FPieces;
  std::vector<unsigned char> FDone;  // under FMutex
  TStreamBuffer FOut;
  std::size_t FSize;
  TInflater FInflater;  // the reader's, for the pieces it takes itself
  std::vector<std::thread> FWorkers;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::atomic<std::size_t> FNext{0};
  std::atomic<std::size_t> FReady{0};
  // FFront as of the last piece done, for the reader's test without the lock.
  std::atomic<std::size_t> FFrontIndex{0};
  std::atomic<bool> FStop{false};
  std::size_t FFront = 0;  // under FMutex: the first piece not done
  bool FFailed = false;    // under FMutex
};

// Reads the model stream in stream (positioned at its start) into model; whatever the reader
// refuses in a stream whose file passed its checks is damage, reported as such.
void ReadCheckedStream(base::TMemoryStream& stream, IZEBModel& model, const std::string& fileName) {
  ReadStreamChecked(stream, model, fileName, [] { return true; });
}

// The processors, asked once: the system answers from a file each time.
unsigned Processors() {
  static const unsigned processors = std::thread::hardware_concurrency();
  return processors;
}

// Loads the format-2 body of bytes, a file whose header passed; the CRC is checked here. A
// file whose CRC fails is refused as damaged before anything else is said of it and before
// the model is written; a damaged piece is reported before anything the reader would say of
// the stream, as a load that inflated everything first would report it.
void ParsePieces(std::string_view bytes, IZEBModel& model, const std::string& fileName) {
  const std::string_view body = bytes.substr(kHeaderSize);
  const auto streamSize = Get<std::uint64_t>(bytes, kStreamSizeOffset);
  std::vector<TPiece> pieces;
  try {
    pieces = PiecesOf(body, streamSize, fileName);
  } catch (const EZEBException&) {
    if (!CrcHolds(bytes)) RaiseDamaged(fileName);
    throw;
  }
  const auto size = static_cast<std::size_t>(streamSize);
  TStreamBuffer out(size);
  // Workers for the pieces after the first, which the reader most likely takes itself before
  // they start.
  const unsigned threads = static_cast<unsigned>(
      std::min<std::size_t>({pieces.size() - 1, kMaxPieceThreads, Processors()}));
  if (size < kPipelineMinStream || threads == 0) {
    if (!CrcHolds(bytes)) RaiseDamaged(fileName);
    // A small stream: inflated whole here, then read.
    TInflater inflater = NewInflater();
    if (!inflater) throw std::bad_alloc();
    for (const TPiece& piece : pieces)
      if (!InflatePiece(inflater.get(), body, piece, out.get())) RaiseBadPieces(fileName);
    base::TMemoryStream stream = base::TMemoryStream::View(std::string_view(out.get(), size));
    ReadCheckedStream(stream, model, fileName);
    return;
  }
  TPieceStream stream(body, std::move(pieces), std::move(out), size);
  stream.Start(threads);
  // The CRC is worked out while the workers inflate the first pieces; they only write the
  // stream's buffer, which a failure drops with them.
  if (!CrcHolds(bytes)) RaiseDamaged(fileName);
  if (!ReadStreamChecked(stream, model, fileName, [&] { return stream.Finish(); })) {
    ClearQuietly(model);
    RaiseBadPieces(fileName);
  }
}

}  // namespace

void ParseModelFileBytes(std::string_view bytes, IZEBModel& model, const std::string& fileName) {
  GuardMemory(model, fileName, [&] {
    ClearQuietly(model);
    CheckModelFileHead(bytes.substr(0, kHeaderSize), bytes.size(), fileName);
    if (Get<std::uint32_t>(bytes, kFormatOffset) == kModelFileFormat) {
      ParsePieces(bytes, model, fileName);
      return;
    }
    const std::string_view stored = CheckedStoredBody(bytes, fileName);
    const auto streamSize = Get<std::uint64_t>(bytes, kStreamSizeOffset);
    if (ParsePipelined(stored, streamSize, model, fileName)) return;
    ClearQuietly(model);
    const TInflated body = CheckedBody(bytes, fileName);
    base::TMemoryStream stream = base::TMemoryStream::View(body.View());
    ReadCheckedStream(stream, model, fileName);
  });
}

namespace {

// The front of a checked body's model stream, inflated a piece at a time as a reader asks
// for more, with the whole load's checks once it reaches the end: the zlib stream must end
// with the body and fill exactly the size the header gives.
class TFrontInflater {
 public:
  TFrontInflater(std::string_view body, std::uint64_t streamSize, const std::string& fileName)
      : FBody(body), FStreamSize(static_cast<std::size_t>(streamSize)), FFileName(fileName) {
    if (inflateInit(&FZip) != Z_OK) throw std::bad_alloc();
  }
  ~TFrontInflater() { inflateEnd(&FZip); }
  TFrontInflater(const TFrontInflater&) = delete;
  TFrontInflater& operator=(const TFrontInflater&) = delete;

  // Inflates until the front holds `size` bytes or the whole stream.
  void Grow(std::size_t size) {
    const std::size_t target = std::min(size, FStreamSize);
    if (target <= FFront.size()) return;
    std::size_t done = FFront.size();
    FFront.resize(target);
    while (done < target) {
      done += Inflate(FFront.data() + done, target - done);
      if (FEnded && done < target) Damaged();  // shorter than the header says
    }
    if (done == FStreamSize && !FEnded) {
      // Whole: the zlib stream must end here, with nothing left over.
      char spare = 0;
      if (Inflate(&spare, 1) != 0 || !FEnded) Damaged();
    }
  }
  std::string_view Front() const { return FFront; }
  bool Whole() const { return FFront.size() == FStreamSize; }

 private:
  // Inflates into out (up to count bytes); the bytes written. Damage raises.
  std::size_t Inflate(char* out, std::size_t count) {
    if (FEnded) return 0;
    FZip.next_out = reinterpret_cast<Bytef*>(out);
    FZip.avail_out = static_cast<uInt>(std::min<std::size_t>(count, UINT_MAX));
    const uInt before = FZip.avail_out;
    while (FZip.avail_out > 0) {
      if (FZip.avail_in == 0 && FFed < FBody.size()) {
        const std::size_t piece = std::min<std::size_t>(FBody.size() - FFed, std::size_t{1} << 30);
        FZip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FBody.data() + FFed));
        FZip.avail_in = static_cast<uInt>(piece);
        FFed += piece;
      }
      const int result = inflate(&FZip, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        FEnded = true;
        if (FZip.avail_in != 0 || FFed != FBody.size()) Damaged();  // bytes after the stream
        break;
      }
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      if (result != Z_OK) Damaged();  // corrupt, or the body ran out (Z_BUF_ERROR)
    }
    return before - FZip.avail_out;
  }
  [[noreturn]] void Damaged() const { RaiseDamaged(FFileName, "压缩数据已损坏"); }

  std::string_view FBody;
  std::size_t FStreamSize;
  const std::string& FFileName;
  z_stream FZip{};
  std::size_t FFed = 0;
  bool FEnded = false;
  std::string FFront;
};

// The same over the pieces of a format-2 body: whole pieces are inflated, in order, until the
// front holds the size asked for.
class TPieceFront {
 public:
  TPieceFront(std::string_view body, std::uint64_t streamSize, const std::string& fileName)
      : FBody(body),
        FPieces(PiecesOf(body, streamSize, fileName)),
        FStreamSize(static_cast<std::size_t>(streamSize)),
        FFileName(fileName),
        FInflater(NewInflater()) {
    if (!FInflater) throw std::bad_alloc();
  }

  void Grow(std::size_t size) {
    const std::size_t target = std::min(size, FStreamSize);
    if (target <= FReady) return;
    if (!FOut) FOut.reset(new char[FStreamSize]);
    while (FReady < target) {
      if (!InflatePiece(FInflater.get(), FBody, FPieces[FNext], FOut.get()))
        RaiseBadPieces(FFileName);
      FReady += FPieces[FNext++].StreamSize;
    }
  }
  std::string_view Front() const { return {FOut.get(), FReady}; }
  bool Whole() const { return FReady == FStreamSize; }

 private:
  std::string_view FBody;
  std::vector<TPiece> FPieces;
  std::size_t FStreamSize;
  const std::string& FFileName;
  TInflater FInflater;
  std::unique_ptr<char[]> FOut;
  std::size_t FNext = 0, FReady = 0;
};

// What a partial read inflates first; each retry takes four times as much. A takeoff
// model's design part and its small front tables fit in the first piece.
constexpr std::size_t kFirstFront = std::size_t{1} << 20;

// ParseModelFileTables over a front of either kind.
template <class TFront>
void ReadTablesFromFront(TFront& inflater, IZEBModel& model,
                         const std::vector<std::pair<std::string, std::string>>& tables,
                         const std::string& fileName) {
  // The reader is run on a growing front of the stream. Reading is the same whatever follows
  // the bytes it takes, so a read that succeeds on a front is the read of the whole stream;
  // one that fails may only have run out of front, and is tried again on more, until the
  // whole stream decides.
  for (std::size_t front = kFirstFront;; front *= 4) {
    try {
      inflater.Grow(front);
    } catch (...) {
      ClearQuietly(model);
      throw;
    }
    try {
      base::TMemoryStream stream = base::TMemoryStream::View(inflater.Front());
      TZEBModelStreamBuilder::ReadFromStreamUpTo(stream, model, tables);
      return;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      if (inflater.Whole()) {
        ClearQuietly(model);
        RaiseDamaged(fileName, error.what());
      }
    }
  }
}

}  // namespace

void ParseModelFileTables(std::string_view bytes, IZEBModel& model,
                          const std::vector<std::pair<std::string, std::string>>& tables,
                          const std::string& fileName) {
  GuardMemory(model, fileName, [&] {
    ClearQuietly(model);
    const std::string_view body = CheckedStoredBody(bytes, fileName);
    const auto streamSize = Get<std::uint64_t>(bytes, kStreamSizeOffset);
    if (Get<std::uint32_t>(bytes, kFormatOffset) == kModelFileFormat) {
      TPieceFront inflater(body, streamSize, fileName);
      ReadTablesFromFront(inflater, model, tables, fileName);
    } else {
      TFrontInflater inflater(body, streamSize, fileName);
      ReadTablesFromFront(inflater, model, tables, fileName);
    }
  });
}

namespace {

// The bytes of a model file whose header passes (the rest is not checked here), in memory
// that is not cleared before the file is read into it.
struct TFileBytes {
  std::unique_ptr<char[]> Data;
  std::size_t Size = 0;
  std::string_view View() const { return {Data.get(), Size}; }
};

TFileBytes ReadModelFile(const std::string& path, IZEBModel& model) {
  if (!base::FileExists(path)) {
    ClearQuietly(model);
    ZEBException::RaiseErrorFmt("模型文件[%s]不存在", {path}, -1);
  }
  // The header first: a file it refuses is never read whole into memory. One descriptor
  // serves both reads.
  const base::TFileReader file(path);
  char head[kHeaderSize];
  std::size_t headSize = 0;
  bool headRead = file.Opened();
  if (headRead) {
    try {
      headSize = file.ReadAt(0, head, sizeof head);
    } catch (const base::EFileError&) {
      headRead = false;
    }
  }
  if (!headRead) {
    ClearQuietly(model);
    ZEBException::RaiseErrorFmt("不能读取模型文件[%s]", {path}, -1);
  }
  const std::uint64_t fileSize = file.Size();
  ClearQuietly(model);
  CheckModelFileHead(std::string_view(head, headSize), fileSize, path);
  TFileBytes bytes;
  bytes.Data.reset(new char[fileSize]);
  std::size_t read = 0;
  try {
    read = file.ReadAt(0, bytes.Data.get(), fileSize);
  } catch (const base::EFileError& error) {
    ClearQuietly(model);
    ZEBException::RaiseErrorFmt("不能读取模型文件[%s]：%s", {path, error.Message()}, -1);
  }
  // A file cut short meanwhile is found by the checks of the whole file.
  bytes.Size = read;
  return bytes;
}

}  // namespace

void LoadModelFile(const std::string& path, IZEBModel& model) {
  GuardMemory(model, path,
              [&] { ParseModelFileBytes(ReadModelFile(path, model).View(), model, path); });
}

void LoadModelFileTables(const std::string& path, IZEBModel& model,
                         const std::vector<std::pair<std::string, std::string>>& tables) {
  GuardMemory(model, path, [&] {
    ParseModelFileTables(ReadModelFile(path, model).View(), model, tables, path);
  });
}

void SaveModelFile(const std::string& path, IZEBModel& model) {
  std::string bytes;
  try {
    bytes = BuildModelFileBytes(model);
    base::AtomicWriteFile(path, bytes);
  } catch (const EZEBException& error) {
    throw EZEBException(base::Format("保存模型文件[%s]失败：%s", {path, error.Message()}),
                        error.ErrorNumber());
  } catch (const std::exception& error) {
    ZEBException::RaiseErrorFmt("保存模型文件[%s]失败：%s", {path, error.what()}, -1);
  }
}

}  // namespace zeb
