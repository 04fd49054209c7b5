#include "engine/impl/parallel_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <system_error>
#include <thread>

#include "base/zlib_stream.h"

namespace zeb::detail {

namespace {

constexpr std::size_t kWindow = 32 * 1024;

// One piece as raw deflate data ending on a byte boundary (or ending the deflate data).
std::string DeflatePiece(const std::string& dictionary, const std::string& input, int level,
                         bool last) {
  z_stream stream{};
  // Raw deflate (negative window bits): the zlib wrapper is written once for all pieces.
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw base::EZlibError("zlib: cannot start compression");
  struct TEnd {
    z_stream& S;
    ~TEnd() { deflateEnd(&S); }
  } end{stream};
  if (!dictionary.empty() &&
      deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                           static_cast<uInt>(dictionary.size())) != Z_OK) {
    throw base::EZlibError("zlib: cannot set the dictionary");
  }
  // Room for the worst case plus the flush marker (not cleared: deflate writes what counts);
  // the piece is far below 4 GiB.
  const std::size_t room = deflateBound(&stream, static_cast<uLong>(input.size())) + 16;
  std::unique_ptr<char[]> out(new char[room]);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.get());
  stream.avail_out = static_cast<uInt>(room);
  const int code = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (code != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0)
    throw base::EZlibError("zlib: compression failed");
  return std::string(out.get(), room - stream.avail_out);
}

}  // namespace

TParallelDeflateStream::TParallelDeflateStream(std::string& out, int level, unsigned threads,
                                               std::size_t pieceSize, bool independent)
    : FOut(out),
      FLevel(level),
      FIndependent(independent),
      FPieceSize(std::clamp<std::size_t>(pieceSize, kWindow, 1u << 30)) {
  if (level < 1 || level > 9)
    throw base::EZlibError("Invalid zlib compression level " + std::to_string(level));
  FThreads = threads ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  FPending.reserve(FPieceSize);
  if (FIndependent) return;
  // The zlib header: deflate with a 32 KiB window, no preset dictionary, the level's hint
  // (0 fastest .. 3 best), and the check bits that make it a multiple of 31.
  const unsigned hint = level == 1 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (hint << 6);
  header += 31 - header % 31;
  FOut.push_back(static_cast<char>(header >> 8));
  FOut.push_back(static_cast<char>(header & 0xFF));
}

TParallelDeflateStream::~TParallelDeflateStream() {
  // Let running pieces end before their inputs go (a future from std::async waits anyway).
  for (auto& piece : FRunning) {
    if (piece.valid()) piece.wait();
  }
}

std::size_t TParallelDeflateStream::Read(void*, std::size_t) {
  throw base::EStreamError("A compressing stream cannot be read");
}

std::int64_t TParallelDeflateStream::Seek(std::int64_t offset, base::TSeekOrigin origin) {
  const std::int64_t target = origin == base::TSeekOrigin::Begin ? offset : FTotal + offset;
  if (target != FTotal) throw base::EStreamError("A compressing stream cannot seek");
  return FTotal;
}

void TParallelDeflateStream::SetSize(std::int64_t) {
  throw base::EStreamError("A compressing stream cannot change its size");
}

std::size_t TParallelDeflateStream::Write(const void* buffer, std::size_t count) {
  if (FFinished) throw base::EStreamError("The compressing stream is finished");
  const char* data = static_cast<const char*>(buffer);
  for (std::size_t done = 0; done < count;) {
    const std::size_t part = std::min(count - done, FPieceSize - FPending.size());
    FPending.append(data + done, part);
    done += part;
    if (FPending.size() == FPieceSize) Submit(false);
  }
  FTotal += static_cast<std::int64_t>(count);
  return count;
}

void TParallelDeflateStream::Finish() {
  if (FFinished) return;
  // Independent pieces all end their deflate data: a last piece with nothing in it is left
  // out, unless it is the only one.
  if (!FIndependent || !FPending.empty() || FTotal == 0) Submit(true);
  while (!FRunning.empty()) CollectOldest();
  FFinished = true;
  if (FIndependent) return;
  for (int shift = 24; shift >= 0; shift -= 8)
    FOut.push_back(static_cast<char>((FAdler >> shift) & 0xFF));
}

void TParallelDeflateStream::Submit(bool last) {
  while (FRunning.size() >= FThreads) CollectOldest();
  auto dictionary = std::make_shared<const std::string>(FDictionary);
  const bool streamEnds = last;
  if (FIndependent) {
    last = true;  // each piece a whole deflate stream, with no window before it
  } else if (FPending.size() >= kWindow) {
    FDictionary.assign(FPending, FPending.size() - kWindow, kWindow);
  } else {
    FDictionary.append(FPending);
    if (FDictionary.size() > kWindow) FDictionary.erase(0, FDictionary.size() - kWindow);
  }
  auto input = std::make_shared<const std::string>(std::move(FPending));
  FPending.clear();
  FPending.reserve(FPieceSize);
  auto work = [dictionary, input, level = FLevel, last, adler = !FIndependent]() {
    TPiece piece;
    piece.Output = DeflatePiece(*dictionary, *input, level, last);
    if (adler) piece.Adler = libdeflate_adler32(1, input->data(), input->size());
    piece.Size = input->size();
    return piece;
  };
  // The last piece is deflated on the calling thread, which waits for it anyway: a stream of
  // one piece (a small model) starts no thread at all. (Independent pieces each end their own
  // deflate data; only the stream's last one is deferred.)
  if (streamEnds) {
    FRunning.push_back(std::async(std::launch::deferred, work));
    return;
  }
  try {
    FRunning.push_back(std::async(std::launch::async, work));
  } catch (const std::system_error&) {
    // No thread to be had: this piece is deflated when it is collected.
    FRunning.push_back(std::async(std::launch::deferred, work));
  }
}

void TParallelDeflateStream::CollectOldest() {
  TPiece piece = FRunning.front().get();
  FRunning.pop_front();
  FOut.append(piece.Output);
  FPieces.emplace_back(piece.Output.size(), piece.Size);
  FAdler = static_cast<std::uint32_t>(
      adler32_combine(FAdler, piece.Adler, static_cast<z_off_t>(piece.Size)));
}

}  // namespace zeb::detail
