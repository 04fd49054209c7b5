#include "base/zip_file.h"

#include <fcntl.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/owned_files.h"
#include "base/str_utils.h"
#include "base/task_pool.h"

namespace base {
namespace {

// The directory record of an archive without entries: "PK\5\6" and 18 zero bytes.
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};
constexpr std::size_t kReadChunk = 64 * 1024;
// ExtractAll unpacks entries side by side on up to this many threads when together they
// unpack to at least kSideBySideExtract bytes.
constexpr unsigned kMaxExtractThreads = 8;
constexpr std::uint64_t kSideBySideExtract = std::uint64_t{16} << 20;
// A deflated entry up to this size (unpacked and stored) is read whole and inflated in one
// call, several times faster than zlib piece by piece; larger ones are read piece by piece,
// so that memory stays bounded.
constexpr std::uint64_t kWholeInflateLimit = std::uint64_t{32} << 20;
// Stored data read whole from this size on go to huge pages: a fault each 2 MB instead of
// each 4 KB (a third of the open's faults at 100,000 elements a side, each some 15-20 us on a
// virtual machine).
constexpr std::size_t kHugePagesRead = std::size_t{1} << 20;

std::string LibzipText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string_view WithoutTrailingSlash(std::string_view name) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  return name;
}

// Stored names are UTF-8 when flagged so or when they are valid UTF-8; otherwise they
// come from a Chinese Windows tool and are GBK.
std::string DecodeStoredName(const char* raw) {
  const std::string name = raw == nullptr ? std::string() : std::string(raw);
  return IsValidUtf8(name) ? name : GbkToUtf8(name);
}

// Maps the host system and external attributes of an entry to the DOS/Windows word.
std::uint32_t AttributesOf(zip_uint8_t opsys, zip_uint32_t external, std::string_view name) {
  std::uint32_t attributes = external;
  if (opsys == ZIP_OPSYS_UNIX) {
    const std::uint32_t mode = external >> 16;
    attributes = external & 0xFFFF;
    if (S_ISDIR(mode)) attributes |= kFaDirectory;
  }
  if (!name.empty() && name.back() == '/') attributes |= kFaDirectory;
  return attributes;
}

// Closes a descriptor when leaving scope.
class TFd {
 public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd(TFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TFd& operator=(TFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.FFd, -1));
    return *this;
  }
  int Get() const { return FFd; }
  void Reset(int fd = -1) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }

 private:
  int FFd;
};

// ---- members deflated here, large ones on several threads ----

// Every member with content is deflated here and handed to the zip library as deflated data:
// the library deflates on one thread with zlib, which made saving a large comparison take
// longer than running it. Members are cut into pieces deflated side by side.
constexpr std::size_t kDeflatePiece = 1 << 20;
// Deflate reaches back at most this far: each piece is primed with what precedes it, so the
// pieces compress about as well as one stream would.
constexpr std::size_t kDeflateWindow = 32 * 1024;
constexpr unsigned kMaxDeflateThreads = 8;
// Pieces a member's deflate may run ahead of the archive's writing, per deflating thread:
// what is done ahead waits in memory, so a slow disk cannot pile up the deflated member.
constexpr std::size_t kPiecesAheadPerThread = 2;
// zlib's default level, for what the zip library still deflates itself (members without
// content).
constexpr int kDeflateLevel = 6;
// The pieces are deflated with the fast deflater of the system's storage acceleration
// library: on a comparison's quantity store (the bulk of what a save writes) its level 1
// ran 8 to 10 times as fast as zlib's level 5 (what was used before) for about a fifth more
// bytes; its level 3 took four times as long as level 1 for nothing smaller.
constexpr int kPieceDeflateLevel = 1;
constexpr std::size_t kPieceDeflateLevelBuffer = ISAL_DEF_LVL1_DEFAULT;

// Where a member's bytes come from: a file read piece by piece, or a buffer in memory.
class TMemberInput {
 public:
  explicit TMemberInput(std::string_view buffer) : FBuffer(buffer), FSize(buffer.size()) {}
  explicit TMemberInput(const std::string& path) : FPath(path) {
    FFd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (FFd.Get() < 0 || ::fstat(FFd.Get(), &st) != 0)
      throw Exception("[" + path + "]: " + std::strerror(errno));
    FSize = static_cast<std::uint64_t>(st.st_size);
  }
  std::uint64_t Size() const { return FSize; }
  // Bytes [offset, offset + count) into out (replacing it).
  void Read(std::uint64_t offset, std::size_t count, std::string& out) const {
    if (FFd.Get() < 0) {
      out.assign(FBuffer.substr(offset, count));
      return;
    }
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n =
          ::pread(FFd.Get(), out.data() + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // A file that shrank while it was saved is refused, not saved half.
      if (n <= 0)
        throw Exception("[" + FPath +
                        "]: " + (n < 0 ? std::strerror(errno) : "shorter than it was"));
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  std::string_view FBuffer;
  std::string FPath;
  TFd FFd;
  std::uint64_t FSize = 0;
};

// What one thread keeps from piece to piece: the deflater's state and work space, room for
// the worst case of a piece's output, made there so that out gets only what was produced (a
// fresh worst-case buffer per piece wrote about as much fresh memory as the input's size),
// and the piece's input.
struct TPieceDeflater {
  isal_zstream Stream;
  std::vector<std::uint8_t> LevelBuffer = std::vector<std::uint8_t>(kPieceDeflateLevelBuffer);
  std::string Scratch;
  std::string Input;
};

// Deflates one piece into out: primed with the window of input before it, ended on a byte
// boundary (a sync flush) so the next piece's output can follow it, or ending the deflate
// data when it is the last.
void DeflatePiece(std::string_view window, std::string_view piece, bool last,
                  TPieceDeflater& deflater, std::string& out) {
  isal_zstream& z = deflater.Stream;
  isal_deflate_init(&z);
  z.level = kPieceDeflateLevel;
  z.level_buf = deflater.LevelBuffer.data();
  z.level_buf_size = static_cast<std::uint32_t>(deflater.LevelBuffer.size());
  if (!window.empty() &&
      isal_deflate_set_dict(&z, reinterpret_cast<std::uint8_t*>(const_cast<char*>(window.data())),
                            static_cast<std::uint32_t>(window.size())) != COMP_OK)
    throw Exception("deflate refused its window");
  // Room for the input stored as it is and the blocks' headers; grown if ever short. With less
  // room the deflater codes bytes that do not shrink instead of storing them, and they grow.
  std::string& scratch = deflater.Scratch;
  const std::size_t room = piece.size() + piece.size() / 8 + 1024;
  if (scratch.size() < room) scratch.resize(room);
  z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(piece.data()));
  z.avail_in = static_cast<std::uint32_t>(piece.size());
  z.end_of_stream = last ? 1 : 0;
  z.flush = last ? NO_FLUSH : SYNC_FLUSH;
  std::size_t produced = 0;
  for (;;) {
    z.next_out = reinterpret_cast<std::uint8_t*>(scratch.data() + produced);
    z.avail_out = static_cast<std::uint32_t>(scratch.size() - produced);
    if (isal_deflate(&z) != COMP_OK) throw Exception("deflate failed");
    produced = scratch.size() - z.avail_out;
    // All input taken and, with room left over, all of it written out.
    if (last ? z.internal_state.state == ZSTATE_END : (z.avail_in == 0 && z.avail_out > 0))
      break;
    scratch.resize(scratch.size() * 2);
  }
  out.assign(scratch, 0, produced);
}

// Piece i of input (primed with the window before it) deflated into out; its CRC-32.
std::uint32_t DeflateInputPiece(const TMemberInput& input, std::size_t i, std::size_t pieces,
                                TPieceDeflater& deflater, std::string& out) {
  const std::uint64_t start = std::uint64_t{i} * kDeflatePiece;
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(kDeflatePiece, input.Size() - start));
  const std::size_t window =
      static_cast<std::size_t>(std::min<std::uint64_t>(kDeflateWindow, start));
  input.Read(start - window, window + count, deflater.Input);
  const std::string_view all(deflater.Input);
  DeflatePiece(all.substr(0, window), all.substr(window), i + 1 == pieces, deflater, out);
  // The library's CRC-32 runs several times as fast as zlib's; the same sums.
  return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(deflater.Input.data() + window),
                         count);
}

// True when the member's bytes begin as a zip archive does (a local file header).
bool IsZipArchiveMember(const TMemberInput& input) {
  constexpr std::string_view kLocalHeader("PK\x03\x04", 4);
  if (input.Size() < kLocalHeader.size()) return false;
  std::string head;
  input.Read(0, kLocalHeader.size(), head);
  return head == kLocalHeader;
}

// A member of one piece deflated on the saving thread, held whole with its CRC-32.
struct TDeflatedMember {
  std::string Data;
  std::uint32_t Crc = 0;
  std::uint64_t Size = 0;
};

TDeflatedMember DeflateWhole(const TMemberInput& input) {
  TDeflatedMember member;
  member.Size = input.Size();
  TPieceDeflater deflater;
  member.Crc = DeflateInputPiece(input, 0, 1, deflater, member.Data);
  return member;
}

// A member of several pieces, deflated as one raw deflate stream (any zip reader inflates
// it as if one deflater had made it) on the pool's threads while the zip library writes it
// into the archive: the library reads the pieces' outputs in order as they are done, so the
// archive's writing no longer waits for the whole member's deflate, and the deflated data
// never goes to a temporary file of its own. The deflate runs at most a few pieces ahead of
// the reading; a piece nobody has started when the reading needs it is deflated by the
// reading thread itself, so the member is written even when no helper thread comes.
// The data's size and CRC-32 are known once the last piece is read: the library writes the
// entry's header again with them.
class TStreamedMember {
 public:
  explicit TStreamedMember(std::unique_ptr<TMemberInput> input)
      : FInput(std::move(input)),
        FPieces(static_cast<std::size_t>((FInput->Size() + kDeflatePiece - 1) / kDeflatePiece)),
        FThreads(static_cast<unsigned>(std::min<std::size_t>(
            FPieces, std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDeflateThreads)))) {}
  ~TStreamedMember() { Stop(); }
  TStreamedMember(const TStreamedMember&) = delete;
  TStreamedMember& operator=(const TStreamedMember&) = delete;

  std::uint64_t Size() const { return FInput->Size(); }
  // The deflate from the first piece, on the pool's threads; one started before is dropped.
  void Start();
  // Ends the deflate; pieces done and not read are dropped. Waits for the threads on it.
  void Stop() noexcept;
  // Up to length bytes of deflated data into out, in order; 0 at the end; -1 on failure
  // (Failure says which).
  zip_int64_t Read(char* out, std::size_t length);
  // Once every piece was read: the deflated data's size and the input's CRC-32.
  bool Complete() const {
    const std::lock_guard lock(FLock);
    return FReading == FPieces;
  }
  std::uint64_t DataSize() const { return FDataSize; }
  std::uint32_t Crc() const { return FCrc; }
  const std::string& Failure() const { return FFailure; }

 private:
  // Deflates piece i, claimed under lock, with the lock released meanwhile.
  void DeflateClaimed(std::unique_lock<std::mutex>& lock, std::size_t i,
                      std::unique_ptr<TPieceDeflater>& deflater);
  void Work();

  const std::unique_ptr<TMemberInput> FInput;
  const std::size_t FPieces;
  const unsigned FThreads;
  mutable std::mutex FLock;
  std::condition_variable FChanged;  // a piece was done or read, or the deflate stops
  // Under FLock: the pieces' outputs, sums and failures; the next piece to claim, the one
  // being read and how far.
  std::vector<std::string> FOutputs;
  std::vector<std::uint32_t> FCrcs;
  std::vector<char> FDone;
  std::vector<std::string> FFailures;
  std::size_t FNext = 0;
  std::size_t FReading = 0;
  std::size_t FOffset = 0;
  bool FStop = false;
  // Of the pieces read: their data's size and CRC-32, and the failure that ended the reading.
  std::uint64_t FDataSize = 0;
  std::uint32_t FCrc = 0;
  std::string FFailure;
  std::unique_ptr<TPieceDeflater> FReaderDeflater;
  std::optional<TTaskBatch> FBatch;
};

void TStreamedMember::Start() {
  Stop();
  {
    const std::lock_guard lock(FLock);
    FOutputs.assign(FPieces, {});
    FCrcs.assign(FPieces, 0);
    FDone.assign(FPieces, 0);
    FFailures.assign(FPieces, {});
    FNext = FReading = FOffset = 0;
    FStop = false;
    FDataSize = 0;
    FCrc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    FFailure.clear();
  }
  // One task more than helpers: the batch keeps one for the saving thread, which takes it
  // only when the batch is finished, the deflate done or stopped.
  FBatch.emplace(FThreads + 1, FThreads, [this](std::size_t) { Work(); });
}

void TStreamedMember::Stop() noexcept {
  if (!FBatch) return;
  {
    const std::lock_guard lock(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  try {
    FBatch->Finish();
  } catch (...) {
    // Each piece keeps its own failure; the workers raise none.
  }
  FBatch.reset();
}

void TStreamedMember::DeflateClaimed(std::unique_lock<std::mutex>& lock, std::size_t i,
                                     std::unique_ptr<TPieceDeflater>& deflater) {
  lock.unlock();
  std::string output, failure;
  std::uint32_t crc = 0;
  try {
    if (!deflater) deflater = std::make_unique<TPieceDeflater>();
    crc = DeflateInputPiece(*FInput, i, FPieces, *deflater, output);
  } catch (const Exception& e) {
    failure = e.Message();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  lock.lock();
  FOutputs[i] = std::move(output);
  FCrcs[i] = crc;
  FFailures[i] = std::move(failure);
  FDone[i] = 1;
  FChanged.notify_all();
}

void TStreamedMember::Work() {
  std::unique_ptr<TPieceDeflater> deflater;
  std::unique_lock lock(FLock);
  for (;;) {
    FChanged.wait(lock, [&] {
      return FStop || FNext >= FPieces || FNext < FReading + FThreads * kPiecesAheadPerThread;
    });
    if (FStop || FNext >= FPieces) return;
    DeflateClaimed(lock, FNext++, deflater);
  }
}

zip_int64_t TStreamedMember::Read(char* out, std::size_t length) {
  std::unique_lock lock(FLock);
  std::size_t done = 0;
  while (done < length && FReading < FPieces) {
    if (!FDone[FReading]) {
      if (FNext == FReading)
        DeflateClaimed(lock, FNext++, FReaderDeflater);
      else
        FChanged.wait(lock, [&] { return FDone[FReading] != 0; });
      continue;
    }
    if (!FFailures[FReading].empty()) {
      FFailure = FFailures[FReading];
      return -1;
    }
    const std::string& piece = FOutputs[FReading];
    const std::size_t count = std::min(length - done, piece.size() - FOffset);
    std::memcpy(out + done, piece.data() + FOffset, count);
    done += count;
    FOffset += count;
    if (FOffset == piece.size()) {
      const std::uint64_t start = std::uint64_t{FReading} * kDeflatePiece;
      FCrc = static_cast<std::uint32_t>(crc32_combine(
          FCrc, FCrcs[FReading],
          static_cast<z_off_t>(std::min<std::uint64_t>(kDeflatePiece, Size() - start))));
      FDataSize += piece.size();
      std::string().swap(FOutputs[FReading]);
      ++FReading;
      FOffset = 0;
      FChanged.notify_all();
    }
  }
  return static_cast<zip_int64_t>(done);
}

// A zip source of data deflated here: its statement of method (and, once known, sizes and
// CRC) makes the library copy the bytes as they are (encrypting them when the entry is to be
// encrypted). Either a member held whole or one streamed as it is deflated.
struct TDeflatedSource {
  const TDeflatedMember* Whole = nullptr;
  TStreamedMember* Streamed = nullptr;
  std::size_t Offset = 0;  // of the whole member: where the next read starts
  zip_error_t Error{};
};

zip_int64_t DeflatedSourceCall(void* state, void* data, zip_uint64_t length,
                               zip_source_cmd_t command) {
  auto* source = static_cast<TDeflatedSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->Offset = 0;
      if (source->Streamed) source->Streamed->Start();
      return 0;
    case ZIP_SOURCE_READ: {
      auto* out = static_cast<char*>(data);
      const auto wanted = static_cast<std::size_t>(length);
      if (source->Streamed) {
        const zip_int64_t n = source->Streamed->Read(out, wanted);
        if (n < 0) zip_error_set(&source->Error, ZIP_ER_READ, EIO);
        return n;
      }
      const std::string& whole = source->Whole->Data;
      const std::size_t count = std::min(wanted, whole.size() - source->Offset);
      std::memcpy(out, whole.data() + source->Offset, count);
      source->Offset += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      if (source->Streamed) source->Streamed->Stop();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      st->comp_method = ZIP_CM_DEFLATE;
      st->encryption_method = ZIP_EM_NONE;
      if (source->Streamed) {
        st->size = source->Streamed->Size();
        if (source->Streamed->Complete()) {
          st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
          st->comp_size = source->Streamed->DataSize();
          st->crc = source->Streamed->Crc();
        }
      } else {
        st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
        st->size = source->Whole->Size;
        st->comp_size = source->Whole->Data.size();
        st->crc = source->Whole->Crc;
      }
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->Error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->Error);
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&source->Error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

zip_source_t* DeflatedSource(zip_t* archive, TDeflatedSource init) {
  auto* state = new TDeflatedSource(init);
  zip_error_init(&state->Error);
  zip_source_t* source = zip_source_function(archive, DeflatedSourceCall, state);
  if (source == nullptr) {
    zip_error_fini(&state->Error);
    delete state;
  }
  return source;
}

// The archive's bytes go straight into the temporary that the save renames into place, through
// a zip source of ours. The library's own file output wrote a temporary of its own beside that
// one and renamed it over ours, which made the file system flush the whole archive on the spot
// (a rename over an existing file forces its data out), and waited for nothing else to start
// the disk: the save's sync then waited for every byte at once. Here the bytes are gathered into
// large writes, and each stretch written asks the disk to start on it, so that by the sync only
// the last stretches and the headers written again are still on their way.
class TArchiveSink {
 public:
  explicit TArchiveSink(int fd) : FFd(fd) { zip_error_init(&FError); }
  ~TArchiveSink() { zip_error_fini(&FError); }
  TArchiveSink(const TArchiveSink&) = delete;
  TArchiveSink& operator=(const TArchiveSink&) = delete;

  zip_int64_t Call(void* data, zip_uint64_t length, zip_source_cmd_t command);

 private:
  // Writes large enough that the system calls cost little beside the copying.
  static constexpr std::size_t kWriteSize = std::size_t{1} << 20;
  // How much written asks the disk to start on it.
  static constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

  bool Write(const char* bytes, std::size_t count);
  bool Flush();
  bool Failed(int code, int system) {
    zip_error_set(&FError, code, system);
    return false;
  }

  int FFd;
  zip_error_t FError;
  // Bytes not written yet, which belong at FBufferAt.
  std::string FBuffer;
  std::uint64_t FBufferAt = 0;
  // Where the next write goes, and where the archive's bytes end so far.
  std::uint64_t FPosition = 0;
  std::uint64_t FEnd = 0;
  // Up to here the disk was asked to start writing.
  std::uint64_t FWriteback = 0;
};

bool TArchiveSink::Flush() {
  std::size_t done = 0;
  while (done < FBuffer.size()) {
    const ssize_t n = ::pwrite(FFd, FBuffer.data() + done, FBuffer.size() - done,
                               static_cast<off_t>(FBufferAt + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(ZIP_ER_WRITE, n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  const std::uint64_t end = FBufferAt + FBuffer.size();
  FBuffer.clear();
  FBufferAt = end;
  // Only the archive's growing end: a header written again is a few bytes the sync takes.
  if (end >= FWriteback + kWritebackStep) {
    ::sync_file_range(FFd, static_cast<off_t>(FWriteback), static_cast<off_t>(end - FWriteback),
                      SYNC_FILE_RANGE_WRITE);
    FWriteback = end;
  }
  return true;
}

bool TArchiveSink::Write(const char* bytes, std::size_t count) {
  if (FPosition != FBufferAt + FBuffer.size()) {
    if (!Flush()) return false;
    FBufferAt = FPosition;
  }
  FBuffer.append(bytes, count);
  FPosition += count;
  FEnd = std::max(FEnd, FPosition);
  return FBuffer.size() < kWriteSize || Flush();
}

zip_int64_t TArchiveSink::Call(void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_STAT: {
      // A new archive: the open truncates, nothing is read.
      zip_stat_init(static_cast<zip_stat_t*>(data));
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
      FBuffer.reserve(kWriteSize + kReadChunk);
      return 0;
    case ZIP_SOURCE_WRITE:
      return Write(static_cast<const char*>(data), static_cast<std::size_t>(length))
                 ? static_cast<zip_int64_t>(length)
                 : -1;
    case ZIP_SOURCE_SEEK_WRITE: {
      const zip_int64_t to = zip_source_seek_compute_offset(FPosition, FEnd, data, length, &FError);
      if (to < 0) return -1;
      FPosition = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(FPosition);
    case ZIP_SOURCE_COMMIT_WRITE:
      return Flush() ? 0 : -1;
    case ZIP_SOURCE_ROLLBACK_WRITE:
      // The caller removes the temporary.
      FBuffer.clear();
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&FError, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
          ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
          ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
          ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    default:
      zip_error_set(&FError, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

zip_int64_t ArchiveSinkCall(void* state, void* data, zip_uint64_t length,
                            zip_source_cmd_t command) {
  return static_cast<TArchiveSink*>(state)->Call(data, length, command);
}

// A file a save replaced, when large, is removed on a thread of its own: the rename over it
// would free its blocks and drop its cached pages on the spot (some 30 ms for a comparison of
// 70 MB on this file system), and the save waited for that. The save keeps a second name of it
// until the rename is done, so the rename only takes a name away; the removal of that name is
// what frees it, after the save returned. Removals still waiting when the process ends are
// done before it ends.
constexpr std::uint64_t kRemovedAside = std::uint64_t{16} << 20;

class TReplacedFiles {
 public:
  static TReplacedFiles& Instance() {
    static TReplacedFiles files;
    return files;
  }
  ~TReplacedFiles() {
    std::thread worker;
    {
      const std::lock_guard lock(FLock);
      FStop = true;
      worker = std::move(FWorker);
    }
    FChanged.notify_all();
    if (worker.joinable()) worker.join();
    for (const std::string& path : FPending) ::unlink(path.c_str());
  }
  TReplacedFiles(const TReplacedFiles&) = delete;
  TReplacedFiles& operator=(const TReplacedFiles&) = delete;

  void Remove(std::string path) {
    {
      const std::lock_guard lock(FLock);
      FPending.push_back(std::move(path));
      if (!FWorker.joinable() && !FStop) {
        try {
          FWorker = std::thread([this] { Work(); });
        } catch (...) {
          // No thread to be had: removed here.
        }
      }
      if (!FWorker.joinable()) {
        for (const std::string& pending : FPending) ::unlink(pending.c_str());
        FPending.clear();
        return;
      }
    }
    FChanged.notify_one();
  }

 private:
  TReplacedFiles() = default;
  void Work() {
    std::unique_lock lock(FLock);
    for (;;) {
      FChanged.wait(lock, [&] { return FStop || !FPending.empty(); });
      if (FPending.empty()) return;
      const std::string path = std::move(FPending.back());
      FPending.pop_back();
      lock.unlock();
      ::unlink(path.c_str());
      lock.lock();
    }
  }

  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::string> FPending;
  std::thread FWorker;
  bool FStop = false;
};

}  // namespace

bool TZipEntry::IsFolder() const {
  return !FName.empty() && FName.back() == '/';
}

std::vector<std::string> SafeEntryPath(std::string_view entryName) {
  const std::string name = NormalizePath(entryName);
  const auto refuse = [&](const char* why) {
    throw EZipError("The zip entry [" + std::string(entryName) + "] is refused: " + why,
                    EZipFault::UnsafeName, std::string(entryName));
  };
  if (name.find('\0') != std::string::npos) refuse("its name holds a zero byte");
  if (!name.empty() && name[0] == '/') refuse("its path is absolute");
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    refuse("its path carries a drive letter");
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = std::min(name.find('/', start), name.size());
    const std::string part = name.substr(start, end - start);
    if (part == "..") refuse("its path leads out of the target folder");
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.empty()) refuse("its path is empty");
  return parts;
}

bool IsZipFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) return false;
  zip_discard(archive);
  return true;
}

TZipFile::TZipFile(std::string password) : FPassword(std::move(password)) {}

TZipFile::~TZipFile() {
  Close();
}

void TZipFile::Close() noexcept {
  if (FArchive != nullptr) zip_discard(FArchive);
  FArchive = nullptr;
}

std::string TZipFile::Describe(const TZipEntry& entry) const {
  return "[" + entry.FName + "]" + (FFileName.empty() ? std::string() : " of [" + FFileName + "]");
}

void TZipFile::Open(const std::string& path) {
  Close();
  FEntries.clear();
  FUnpacked = 0;
  FFileName = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw EZipError("Cannot open the zip archive [" + path + "]: " + std::strerror(errno));
  }
  if (st.st_size == 0)
    throw EZipError("Cannot open the zip archive [" + path + "]: " + LibzipText(ZIP_ER_NOZIP));
  int code = 0;
  FArchive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (FArchive == nullptr)
    throw EZipError("Cannot open the zip archive [" + path + "]: " + LibzipText(code));
  if (!FPassword.empty()) zip_set_default_password(FArchive, FPassword.c_str());

  const zip_int64_t count = zip_get_num_entries(FArchive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(FArchive, index, ZIP_FL_ENC_RAW, &info) != 0) {
      const std::string text = zip_strerror(FArchive);
      Close();
      FEntries.clear();
      throw EZipError("Cannot read the zip archive [" + path + "]: " + text);
    }
    auto entry = std::make_unique<TZipEntry>();
    entry->FOrigin = TZipEntry::EOrigin::Archive;
    entry->FIndex = index;
    entry->FName = NormalizePath(DecodeStoredName(info.name));
    entry->FSize = (info.valid & ZIP_STAT_SIZE) ? info.size : 0;
    entry->FCompressedSize = (info.valid & ZIP_STAT_COMP_SIZE) ? info.comp_size : 0;
    entry->FModified = (info.valid & ZIP_STAT_MTIME) ? info.mtime : 0;
    entry->FEncrypted =
        (info.valid & ZIP_STAT_ENCRYPTION_METHOD) && info.encryption_method != ZIP_EM_NONE;
    entry->FDeflated = (info.valid & ZIP_STAT_COMP_METHOD) && info.comp_method == ZIP_CM_DEFLATE;
    entry->FHasCrc = (info.valid & ZIP_STAT_CRC) != 0;
    entry->FCrc = entry->FHasCrc ? info.crc : 0;
    zip_uint8_t opsys = ZIP_OPSYS_DOS;
    zip_uint32_t external = 0;
    zip_file_get_external_attributes(FArchive, index, 0, &opsys, &external);
    entry->FAttributes = AttributesOf(opsys, external, entry->FName);
    FEntries.push_back(std::move(entry));
  }
  // Names compared as IndexOf compares them.
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    if (!seen.emplace(LowerCase(WithoutTrailingSlash(FEntries[i]->FName)), i).second) {
      const std::string name = FEntries[i]->FName;
      Close();
      FEntries.clear();
      throw EZipError("The zip archive [" + path + "] is refused: it holds the entry [" + name +
                          "] more than once",
                      EZipFault::Duplicate, name);
    }
  }
}

TZipEntry& TZipFile::Entry(int index) {
  if (index < 0 || index >= Count()) {
    throw EZipError("Zip entry index " + std::to_string(index) + " is out of range");
  }
  return *FEntries[static_cast<std::size_t>(index)];
}

const TZipEntry& TZipFile::Entry(int index) const {
  return const_cast<TZipFile*>(this)->Entry(index);
}

int TZipFile::IndexOf(std::string_view name) const {
  const std::string wanted = NormalizePath(name);
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    if (SameText(WithoutTrailingSlash(FEntries[i]->FName), WithoutTrailingSlash(wanted))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TZipFile::CheckEntryName(const TZipEntry& entry) const {
  try {
    SafeEntryPath(entry.FName);
  } catch (const EZipError& e) {
    throw EZipError(
        e.Message() + (FFileName.empty() ? std::string() : " (archive [" + FFileName + "])"),
        e.Fault(), e.EntryName());
  }
}

template <typename TSink>
void TZipFile::ReadContent(zip* archive, const TZipEntry& entry, TSink&& sink) {
  switch (entry.FOrigin) {
    case TZipEntry::EOrigin::Folder:
      return;
    case TZipEntry::EOrigin::Buffer:
      sink(std::string_view(entry.FData));
      return;
    case TZipEntry::EOrigin::File: {
      const std::string data = ReadFileBytes(entry.FSourcePath);
      sink(std::string_view(data));
      return;
    }
    case TZipEntry::EOrigin::Archive:
      break;
  }
  CheckEntrySize(entry, 0);
  const auto damaged = [&](const std::string& text) {
    return EZipError("Cannot read the zip entry " + Describe(entry) + ": " + text,
                     EZipFault::Damaged, entry.FName);
  };
  if (entry.FDeflated && entry.FHasCrc && !entry.FEncrypted && entry.FSize <= kWholeInflateLimit &&
      entry.FCompressedSize <= kWholeInflateLimit) {
    const std::string content = InflateWhole(archive, entry);
    if (FEntryCheck) FEntryCheck(entry, std::string_view(content).substr(0, kEntryHeadSize));
    if (!content.empty()) sink(std::string_view(content));
    return;
  }
  zip_file_t* file = zip_fopen_index(archive, entry.FIndex, 0);
  if (file == nullptr) throw damaged(zip_strerror(archive));
  std::string buffer(kReadChunk, '\0');
  std::uint64_t total = 0;
  // The first bytes go to the entry check before anything more is unpacked.
  std::size_t want =
      FEntryCheck ? static_cast<std::size_t>(std::min<std::uint64_t>(entry.FSize, kEntryHeadSize))
                  : buffer.size();
  std::size_t held = 0;
  bool headShown = !FEntryCheck;
  try {
    for (;;) {
      const std::size_t room = want - held;
      const zip_int64_t n = room == 0 ? 0 : zip_fread(file, buffer.data() + held, room);
      if (n < 0) throw damaged(zip_error_strerror(zip_file_get_error(file)));
      const bool end = room != 0 && n == 0;
      held += static_cast<std::size_t>(n);
      if (held < want && !end) continue;
      if (!headShown) {
        FEntryCheck(entry, std::string_view(buffer.data(), held));
        headShown = true;
      }
      if (held != 0) {
        // The stated size was checked against the ceilings: content beyond it is damage.
        total += held;
        if (total > entry.FSize) {
          throw damaged("it unpacks to more than its stated size of " +
                        std::to_string(entry.FSize) + " bytes");
        }
        sink(std::string_view(buffer.data(), held));
        held = 0;
      }
      want = buffer.size();
      if (end) break;
    }
  } catch (...) {
    zip_fclose(file);
    throw;
  }
  const int code = zip_fclose(file);
  if (code != 0) throw damaged(LibzipText(code));
}

std::string TZipFile::InflateWhole(zip* archive, const TZipEntry& entry) const {
  std::string content(static_cast<std::size_t>(entry.FSize), '\0');
  InflateInto(archive, entry, reinterpret_cast<std::uint8_t*>(content.data()));
  return content;
}

void TZipFile::InflateInto(zip* archive, const TZipEntry& entry, std::uint8_t* out) const {
  const auto damaged = [&](const std::string& text) {
    return EZipError("Cannot read the zip entry " + Describe(entry) + ": " + text,
                     EZipFault::Damaged, entry.FName);
  };
  zip_file_t* file = zip_fopen_index(archive, entry.FIndex, ZIP_FL_COMPRESSED);
  if (file == nullptr) throw damaged(zip_strerror(archive));
  // Not zeroed first: the read writes every byte that is inflated.
  const auto packedSize = static_cast<std::size_t>(entry.FCompressedSize);
  std::optional<TLargeBuffer> large;
  std::unique_ptr<std::uint8_t[]> small;
  std::uint8_t* packed = nullptr;
  if (packedSize >= kHugePagesRead) {
    large.emplace(packedSize);
    packed = large->Data();
  } else {
    small = std::make_unique_for_overwrite<std::uint8_t[]>(packedSize);
    packed = small.get();
  }
  std::size_t held = 0;
  while (held < packedSize) {
    const zip_int64_t n = zip_fread(file, packed + held, packedSize - held);
    if (n < 0) {
      const std::string text = zip_error_strerror(zip_file_get_error(file));
      zip_fclose(file);
      throw damaged(text);
    }
    if (n == 0) break;
    held += static_cast<std::size_t>(n);
  }
  zip_fclose(file);
  if (held != packedSize) throw damaged("its stored data ends early");
  // Exactly the stated size: content that ends early or runs past it is damage, as is a
  // CRC other than the stated one.
  const auto size = static_cast<std::size_t>(entry.FSize);
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (inflater == nullptr) throw std::bad_alloc();
  const libdeflate_result result =
      libdeflate_deflate_decompress(inflater, packed, packedSize, out, size, nullptr);
  libdeflate_free_decompressor(inflater);
  if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
    throw damaged("it unpacks to more than its stated size of " + std::to_string(entry.FSize) +
                  " bytes");
  if (result != LIBDEFLATE_SUCCESS) throw damaged("its deflated data are damaged");
  if (libdeflate_crc32(0, out, size) != entry.FCrc) throw damaged("its CRC does not match");
}

std::shared_ptr<TMemoryImage> TZipFile::ReadImage(zip* archive, const TZipEntry& entry) {
  CheckEntrySize(entry, 0);
  const auto size = static_cast<std::size_t>(entry.FSize);
  auto image = std::make_shared<TMemoryImage>(size);
  if (entry.FDeflated && entry.FHasCrc && !entry.FEncrypted) {
    // A large entry's first bytes are checked before the rest is unpacked, as when it goes to
    // a file: a forged one is refused without being inflated whole.
    const bool headFirst = FEntryCheck && entry.FSize > kWholeInflateLimit;
    if (headFirst) {
      zip_file_t* file = zip_fopen_index(archive, entry.FIndex, 0);
      if (file == nullptr)
        throw EZipError("Cannot read the zip entry " + Describe(entry) + ": " +
                            zip_strerror(archive),
                        EZipFault::Damaged, entry.FName);
      char head[kEntryHeadSize];
      const zip_int64_t n = zip_fread(file, head, sizeof head);
      zip_fclose(file);
      if (n < 0)
        throw EZipError("Cannot read the zip entry " + Describe(entry) + ": its deflated data " +
                            "are damaged",
                        EZipFault::Damaged, entry.FName);
      FEntryCheck(entry, std::string_view(head, static_cast<std::size_t>(n)));
    }
    // Inflated whole, whatever its size (the image holds that much anyway), into a buffer of
    // huge pages, then handed to the image in one write.
    TLargeBuffer content(size);
    InflateInto(archive, entry, content.Data());
    if (FEntryCheck && !headFirst) {
      const std::size_t head = std::min<std::size_t>(size, kEntryHeadSize);
      FEntryCheck(entry, std::string_view(reinterpret_cast<const char*>(content.Data()), head));
    }
    image->Write(0, content.Data(), size);
    return image;
  }
  std::uint64_t held = 0;
  ReadContent(archive, entry, [&](std::string_view chunk) {
    // ReadContent refuses content beyond the stated size before it hands it on.
    image->Write(static_cast<std::size_t>(held), chunk.data(), chunk.size());
    held += chunk.size();
  });
  if (held != entry.FSize)
    throw EZipError("Cannot read the zip entry " + Describe(entry) +
                        ": it ends before its stated size of " + std::to_string(entry.FSize) +
                        " bytes",
                    EZipFault::Damaged, entry.FName);
  return image;
}

void TZipFile::CheckEntrySize(const TZipEntry& entry, std::uint64_t alsoComing) const {
  if (entry.FOrigin != TZipEntry::EOrigin::Archive) return;
  if (entry.FSize > FMaxEntrySize) {
    throw EZipError("The zip entry " + Describe(entry) + " is refused: it unpacks to " +
                        std::to_string(entry.FSize) + " bytes, more than the limit of " +
                        std::to_string(FMaxEntrySize) + " bytes for one entry",
                    EZipFault::EntryTooLarge, entry.FName, entry.FSize, FMaxEntrySize);
  }
  const std::uint64_t total = FUnpacked + alsoComing + entry.FSize;
  if (total > FMaxTotalSize || total < FUnpacked) {
    throw EZipError("The zip archive [" + FFileName + "] is refused: its entries unpack to more " +
                        "than the limit of " + std::to_string(FMaxTotalSize) + " bytes",
                    EZipFault::TotalTooLarge, {}, total, FMaxTotalSize);
  }
  // Divided rather than multiplied: a stored size near the top of the range cannot wrap.
  if (FMaxRatio != kNoRatioBound && entry.FSize > FRatioFloor &&
      entry.FSize / FMaxRatio > entry.FCompressedSize) {
    throw EZipError("The zip entry " + Describe(entry) + " is refused: it unpacks to " +
                        std::to_string(entry.FSize) + " bytes from " +
                        std::to_string(entry.FCompressedSize) +
                        " stored bytes, more than the ratio of " + std::to_string(FMaxRatio) +
                        " a real entry reaches",
                    EZipFault::Ratio, entry.FName, entry.FSize, entry.FCompressedSize);
  }
}

void TZipFile::CheckFreeSpace(const std::string& folder, std::uint64_t needed) const {
  struct statvfs info {};
  // A file system that cannot tell leaves the writes to fail on their own.
  if (::statvfs(folder.c_str(), &info) != 0) return;
  const std::uint64_t available =
      static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  if (needed > available) {
    throw EZipError("Cannot extract the zip archive [" + FFileName + "] to [" + folder +
                        "]: its entries unpack to " + std::to_string(needed) + " bytes, only " +
                        std::to_string(available) + " bytes are free",
                    EZipFault::NoSpace, {}, needed, available);
  }
}

std::string TZipFile::ReadEntry(std::string_view name) {
  const int index = IndexOf(name);
  if (index < 0) {
    throw EZipError("The zip entry [" + std::string(name) + "] is not in [" + FFileName + "]");
  }
  const TZipEntry& entry = *FEntries[static_cast<std::size_t>(index)];
  std::string content;
  // The stored size may lie; it only sizes the first allocation.
  content.reserve(std::min<std::uint64_t>(entry.FSize, 64u << 20));
  ReadContent(FArchive, entry, [&](std::string_view chunk) { content.append(chunk); });
  if (entry.FOrigin == TZipEntry::EOrigin::Archive) FUnpacked += content.size();
  return content;
}

void TZipFile::ExtractEntry(TZipEntry& entry, int rootFd, const std::string& folder,
                            std::vector<std::string>* created, zip* archive,
                            std::uint64_t* unpacked) {
  const std::vector<std::string> parts = SafeEntryPath(entry.FName);
  const bool isFolder = entry.IsFolder();
  const std::size_t folderParts = isFolder ? parts.size() : parts.size() - 1;

  TFd dir(::dup(rootFd));
  std::string relative;
  for (std::size_t i = 0; i < folderParts; ++i) {
    const char* part = parts[i].c_str();
    relative += parts[i] + "/";
    if (::mkdirat(dir.Get(), part, 0777) == 0) {
      if (created != nullptr) created->push_back(relative);
    } else if (errno != EEXIST) {
      throw EZipError("Cannot extract the zip entry " + Describe(entry) + " to [" + folder +
                      "]: " + std::strerror(errno));
    }
    const int next = ::openat(dir.Get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const bool link = errno == ELOOP;
      throw EZipError("Cannot extract the zip entry " + Describe(entry) + " to [" + folder + "]: " +
                      (link ? std::string("its path passes through a symbolic link")
                            : std::string(std::strerror(errno))));
    }
    dir.Reset(next);
  }
  if (isFolder) return;

  const std::string& finalName = parts.back();
  const bool existed = ::faccessat(dir.Get(), finalName.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0;
  // Kept short so a long entry name cannot push the temporary past the name limit.
  const std::string tempName = "." + NewGuidString() + ".part";
  TFd out(::openat(dir.Get(), tempName.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.Get() < 0) {
    throw EZipError("Cannot extract the zip entry " + Describe(entry) + " to [" + folder +
                    "]: " + std::strerror(errno));
  }
  std::uint64_t written = 0;
  try {
    ReadContent(archive ? archive : FArchive, entry, [&](std::string_view chunk) {
      written += chunk.size();
      while (!chunk.empty()) {
        const ssize_t n = ::write(out.Get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          throw EZipError("Cannot extract the zip entry " + Describe(entry) + " to [" + folder +
                          "]: " + std::strerror(errno));
        }
        chunk.remove_prefix(static_cast<std::size_t>(n));
      }
    });
    if (entry.FModified != 0) {
      const timespec times[2] = {{entry.FModified, 0}, {entry.FModified, 0}};
      ::futimens(out.Get(), times);
    }
    out.Reset();
    // rename replaces a link at the final name itself, never the file it points at.
    if (::renameat(dir.Get(), tempName.c_str(), dir.Get(), finalName.c_str()) != 0) {
      throw EZipError("Cannot extract the zip entry " + Describe(entry) + " to [" + folder +
                      "]: " + std::strerror(errno));
    }
  } catch (...) {
    out.Reset();
    ::unlinkat(dir.Get(), tempName.c_str(), 0);
    throw;
  }
  if (entry.FOrigin == TZipEntry::EOrigin::Archive) (unpacked ? *unpacked : FUnpacked) += written;
  if (created != nullptr && !existed) created->push_back(relative + finalName);
}

bool TZipFile::ExtractSideBySide(const std::vector<TZipEntry*>& chosen, const TUnpack& unpack,
                                 std::vector<std::string>& created) {
  // Worth it for a few large entries; only plain files at the top, so no two entries make
  // or share a folder and the paths made need no order among entries.
  std::uint64_t total = 0;
  for (const TZipEntry* entry : chosen) {
    if (entry->FOrigin != TZipEntry::EOrigin::Archive || entry->IsFolder() ||
        SafeEntryPath(entry->FName).size() != 1)
      return false;
    total += entry->FSize;
  }
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(
      chosen.size(), std::clamp(std::thread::hardware_concurrency(), 1u, kMaxExtractThreads)));
  if (threads < 2 || total < kSideBySideExtract) return false;

  const std::size_t count = chosen.size();
  std::vector<std::vector<std::string>> made(count);
  std::vector<std::uint64_t> written(count, 0);
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  // Takes entries in order until none is left or one failed (as one after the other, no
  // entry is begun after a refusal); archive nil: the object's own handle.
  const auto work = [&](zip* archive) {
    for (std::size_t i; !failed && (i = next++) < count;) {
      try {
        unpack(i, archive, &made[i], &written[i]);
      } catch (...) {
        failures[i] = std::current_exception();
        failed = true;
      }
    }
  };
  // A helper whose own handle does not open leaves its share to the others.
  const auto helper = [&] {
    int code = 0;
    zip* archive = zip_open(FFileName.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return;
    if (!FPassword.empty()) zip_set_default_password(archive, FPassword.c_str());
    if (zip_get_num_entries(archive, 0) == zip_get_num_entries(FArchive, 0)) work(archive);
    zip_discard(archive);
  };
  std::vector<std::thread> pool;
  try {
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(helper);
  } catch (...) {
    // No more threads to be had: those started and this one do the work.
  }
  work(nullptr);
  for (auto& thread : pool) thread.join();
  // What each entry made, in entry order, as one after the other would have listed it; the
  // first failure in entry order is the one raised.
  for (std::size_t i = 0; i < count; ++i) {
    created.insert(created.end(), made[i].begin(), made[i].end());
    FUnpacked += written[i];
  }
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
  return true;
}

TZipFile::TEntryImages TZipFile::ExtractAll(const std::string& folder, const TEntryFilter& wanted,
                                            const TEntryFilter& inMemory) {
  std::vector<TZipEntry*> chosen;
  for (const auto& entry : FEntries) {
    if (!wanted || wanted(*entry)) chosen.push_back(entry.get());
  }
  // Only plain files read from the archive go to memory; a file of no bytes stays a file.
  std::vector<bool> toMemory(chosen.size(), false);
  std::uint64_t coming = 0, toDisk = 0;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const TZipEntry* entry = chosen[i];
    CheckEntryName(*entry);
    CheckEntrySize(*entry, coming);
    if (entry->FOrigin != TZipEntry::EOrigin::Archive) continue;
    coming += entry->FSize;
    toMemory[i] = inMemory && !entry->IsFolder() && entry->FSize > 0 && inMemory(*entry);
    if (!toMemory[i]) toDisk += entry->FSize;
  }
  if (!ForceDirectories(folder)) throw EZipError("Cannot create the folder [" + folder + "]");
  TFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.Get() < 0)
    throw EZipError("Cannot open the folder [" + folder + "]: " + std::strerror(errno));
  CheckFreeSpace(folder, toDisk);
  std::vector<std::shared_ptr<TMemoryImage>> images(chosen.size());
  const TUnpack unpack = [&](std::size_t i, zip* archive, std::vector<std::string>* made,
                             std::uint64_t* unpacked) {
    TZipEntry& entry = *chosen[i];
    if (!toMemory[i]) {
      ExtractEntry(entry, root.Get(), folder, made, archive, unpacked);
      return;
    }
    images[i] = ReadImage(archive ? archive : FArchive, entry);
    (unpacked ? *unpacked : FUnpacked) += entry.FSize;
  };
  std::vector<std::string> created;
  try {
    if (!ExtractSideBySide(chosen, unpack, created))
      for (std::size_t i = 0; i < chosen.size(); ++i) unpack(i, nullptr, &created, nullptr);
  } catch (...) {
    // Files before folders: the list holds each folder before what was made inside it.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      ::unlinkat(root.Get(), it->c_str(), it->back() == '/' ? AT_REMOVEDIR : 0);
    }
    throw;
  }
  TEntryImages answer;
  for (std::size_t i = 0; i < chosen.size(); ++i)
    if (images[i]) answer.push_back({chosen[i]->FName, std::move(images[i])});
  return answer;
}

void TZipFile::Extract(std::string_view name, const std::string& folder) {
  const int index = IndexOf(name);
  if (index < 0) {
    throw EZipError("The zip entry [" + std::string(name) + "] is not in [" + FFileName + "]");
  }
  TZipEntry& entry = *FEntries[static_cast<std::size_t>(index)];
  CheckEntryName(entry);
  CheckEntrySize(entry, 0);
  if (!ForceDirectories(folder)) throw EZipError("Cannot create the folder [" + folder + "]");
  TFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.Get() < 0)
    throw EZipError("Cannot open the folder [" + folder + "]: " + std::strerror(errno));
  if (entry.FOrigin == TZipEntry::EOrigin::Archive) CheckFreeSpace(folder, entry.FSize);
  ExtractEntry(entry, root.Get(), folder);
}

TZipEntry& TZipFile::AddEntry(std::unique_ptr<TZipEntry> entry) {
  if (IndexOf(entry->FName) >= 0) {
    throw EZipError("The zip entry [" + entry->FName + "] is already in the archive");
  }
  FEntries.push_back(std::move(entry));
  return *FEntries.back();
}

namespace {
std::string JoinEntryPath(std::string_view entryName) {
  std::string joined;
  for (const auto& part : SafeEntryPath(entryName)) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}
}  // namespace

TZipEntry& TZipFile::AddFile(const std::string& sourcePath, std::string_view entryName) {
  if (!FileExists(sourcePath)) {
    throw EZipError("Cannot add [" + sourcePath + "] to the zip archive: the file does not exist");
  }
  auto entry = std::make_unique<TZipEntry>();
  entry->FOrigin = TZipEntry::EOrigin::File;
  entry->FName = JoinEntryPath(entryName);
  entry->FSourcePath = sourcePath;
  entry->FAttributes = FileGetAttr(sourcePath);
  struct stat st {};
  if (::stat(sourcePath.c_str(), &st) == 0) {
    entry->FSize = static_cast<std::uint64_t>(st.st_size);
    entry->FModified = st.st_mtime;
  }
  return AddEntry(std::move(entry));
}

TZipEntry& TZipFile::AddFolderEntry(std::string_view entryName, std::uint32_t attributes) {
  auto entry = std::make_unique<TZipEntry>();
  entry->FOrigin = TZipEntry::EOrigin::Folder;
  entry->FName = JoinEntryPath(entryName) + "/";
  entry->FAttributes = attributes | kFaDirectory;
  entry->FModified = ::time(nullptr);
  return AddEntry(std::move(entry));
}

TZipEntry& TZipFile::AddBuffer(std::string_view entryName, std::string bytes) {
  auto entry = std::make_unique<TZipEntry>();
  entry->FOrigin = TZipEntry::EOrigin::Buffer;
  entry->FName = JoinEntryPath(entryName);
  entry->FSize = bytes.size();
  entry->FData = std::move(bytes);
  entry->FAttributes = kFaArchive;
  entry->FModified = ::time(nullptr);
  return AddEntry(std::move(entry));
}

void TZipFile::SaveAs(const std::string& path) {
  if (FEntries.empty()) {
    // The zip library writes no file for an archive without entries.
    try {
      AtomicWriteFile(path, std::string_view(kEmptyArchive, sizeof kEmptyArchive));
    } catch (const Exception& e) {
      throw EZipError("Cannot save the zip archive [" + path + "]: " + e.Message());
    }
    return;
  }
  const std::string folder = ExtractFilePath(path);
  // A fresh hidden name beside the target, as an interrupted save's leftovers are named.
  const auto besideTarget = [&] {
    return folder + "." + ExtractFileName(path) + NewGuidString() + ".tmp";
  };
  // The temporary, written through and renamed into place once synced.
  const std::string temp = besideTarget();
  TFd file;
  const auto fail = [&](const std::string& text) {
    file.Reset();
    ::unlink(temp.c_str());
    throw EZipError("Cannot save the zip archive [" + path + "]: " + text);
  };

  // The temporary is made here with the final file's bits, so no copy of the content is ever
  // readable by anyone the final file keeps out.
  try {
    CreateReplacementFile(temp, path);
  } catch (const Exception& e) {
    throw EZipError("Cannot save the zip archive [" + path + "]: " + e.Message());
  }
  file.Reset(::open(temp.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (file.Get() < 0) fail(std::strerror(errno));
  // Outlives the archive's close, which frees the source.
  TArchiveSink sink(file.Get());
  zip_error_t openError;
  zip_error_init(&openError);
  zip_source_t* target = zip_source_function_create(ArchiveSinkCall, &sink, &openError);
  zip_t* out =
      target ? zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
  if (out == nullptr) {
    if (target) zip_source_free(target);
    const std::string text = zip_error_strerror(&openError);
    zip_error_fini(&openError);
    fail(text);
  }
  zip_error_fini(&openError);
  const auto discard = [&](const std::string& text) {
    zip_discard(out);
    fail(text);
  };

  // Members of one piece are deflated first; larger ones are deflated on several threads as
  // the library writes them, when it reaches them. Both must outlive the close.
  // Members that are zip archives themselves are stored as they are: their content is
  // deflated already, so deflating it again costs time and saves next to nothing.
  std::unordered_map<const TZipEntry*, TDeflatedMember> deflated;
  std::unordered_map<const TZipEntry*, std::unique_ptr<TStreamedMember>> streamed;
  std::unordered_set<const TZipEntry*> stored;
  for (const auto& entryPtr : FEntries) {
    const TZipEntry& entry = *entryPtr;
    if (entry.IsFolder() || entry.FOrigin == TZipEntry::EOrigin::Archive) continue;
    try {
      std::unique_ptr<TMemberInput> input;
      if (entry.FOrigin == TZipEntry::EOrigin::File)
        input = std::make_unique<TMemberInput>(entry.FSourcePath);
      else
        input = std::make_unique<TMemberInput>(std::string_view(entry.FData));
      if (IsZipArchiveMember(*input))
        stored.insert(&entry);
      else if (input->Size() > kDeflatePiece)
        streamed[&entry] = std::make_unique<TStreamedMember>(std::move(input));
      else if (input->Size() > 0)
        deflated[&entry] = DeflateWhole(*input);
    } catch (const Exception& e) {
      discard("[" + entry.FName + "]: " + e.Message());
    }
  }

  for (const auto& entryPtr : FEntries) {
    const TZipEntry& entry = *entryPtr;
    zip_int64_t index = -1;
    if (entry.IsFolder()) {
      index = zip_dir_add(out, entry.FName.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = nullptr;
      const auto whole = deflated.find(&entry);
      const auto stream = streamed.find(&entry);
      const bool packed = whole != deflated.end() || stream != streamed.end();
      if (whole != deflated.end())
        source = DeflatedSource(out, {.Whole = &whole->second});
      else if (stream != streamed.end())
        source = DeflatedSource(out, {.Streamed = stream->second.get()});
      else
        switch (entry.FOrigin) {
          case TZipEntry::EOrigin::Archive:
            source = zip_source_zip(out, FArchive, entry.FIndex, 0, 0, -1);
            break;
          case TZipEntry::EOrigin::File:
            source = zip_source_file(out, entry.FSourcePath.c_str(), 0, -1);
            break;
          default:
            source = zip_source_buffer(out, entry.FData.data(), entry.FData.size(), 0);
            break;
        }
      if (source == nullptr) discard("[" + entry.FName + "]: " + zip_strerror(out));
      index = zip_file_add(out, entry.FName.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        zip_source_free(source);
        discard("[" + entry.FName + "]: " + zip_strerror(out));
      }
      // The library's own deflate (of an empty member) would otherwise run at its best
      // (slowest) level.
      const bool store = stored.count(&entry) != 0;
      if ((store || (!packed && entry.FOrigin != TZipEntry::EOrigin::Archive)) &&
          zip_set_file_compression(out, static_cast<zip_uint64_t>(index),
                                   store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                   store ? 0 : static_cast<zip_uint32_t>(kDeflateLevel)) != 0)
        discard("[" + entry.FName + "]: " + zip_strerror(out));
      if (!FPassword.empty() && zip_file_set_encryption(out, static_cast<zip_uint64_t>(index),
                                                        ZIP_EM_AES_256, FPassword.c_str()) != 0) {
        discard("[" + entry.FName + "]: " + zip_strerror(out));
      }
    }
    if (index < 0) discard("[" + entry.FName + "]: " + zip_strerror(out));
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_file_set_external_attributes(out, at, 0, ZIP_OPSYS_DOS, entry.FAttributes) != 0 ||
        (entry.FModified != 0 && zip_file_set_mtime(out, at, entry.FModified, 0) != 0)) {
      discard("[" + entry.FName + "]: " + zip_strerror(out));
    }
  }
  if (zip_close(out) != 0) {
    // A member whose deflate failed names itself and its cause, as one failing before the
    // archive was begun does.
    for (const auto& entryPtr : FEntries) {
      const auto stream = streamed.find(entryPtr.get());
      if (stream != streamed.end() && !stream->second->Failure().empty())
        discard("[" + entryPtr->FName + "]: " + stream->second->Failure());
    }
    discard(zip_strerror(out));
  }

  struct stat st {};
  const bool replacing = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (replacing) ::chmod(temp.c_str(), st.st_mode & 07777);
  if (::fsync(file.Get()) != 0) fail(std::strerror(errno));
  file.Reset();
  // The file replaced keeps a second name until the rename is done (see TReplacedFiles).
  std::string aside;
  if (replacing && static_cast<std::uint64_t>(st.st_size) >= kRemovedAside) {
    aside = besideTarget();
    if (::link(path.c_str(), aside.c_str()) != 0) aside.clear();
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    if (!aside.empty()) ::unlink(aside.c_str());
    fail(std::strerror(error));
  }
  SyncPath(folder.empty() ? "." : folder);
  if (!aside.empty()) TReplacedFiles::Instance().Remove(std::move(aside));
}

}  // namespace base
