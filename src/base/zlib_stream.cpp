/*
 * Wraps zlib's deflate and inflate for whole buffers and for a stream of many writes. The one-shot
 * functions keep their zlib state on the stack and grow a result string as output arrives. The
 * stream class instead gathers small writes in a pending buffer, passes them to its private
 * deflate loop and appends each produced chunk to the caller's string. Bytes therefore reach that
 * string late, and the tail only on Finish, which must come after the last write.
 */
#include "base/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace base {
namespace {

// zlib counts in uInt; larger buffers are fed in slices of this size.
constexpr std::size_t kSlice = static_cast<std::size_t>(UINT_MAX) / 2;
constexpr std::size_t kOutChunk = 64 * 1024;

// zlib sets msg only for some failures, so the generic text for the code stands in when it is
// null.
std::string ZlibText(const z_stream& stream, int code) {
  if (stream.msg != nullptr) return stream.msg;
  return zError(code);
}

}  // namespace

// An empty input still makes one pass with Z_FINISH, which yields a valid stream of no bytes.
std::string ZCompress(std::string_view data, int level) {
  if (level < -1 || level > 9) {
    throw EZlibError("Invalid zlib compression level " + std::to_string(level));
  }
  z_stream stream{};
  int code = deflateInit(&stream, level);
  if (code != Z_OK) throw EZlibError("zlib: cannot start compression: " + ZlibText(stream, code));

  std::string out;
  // The bound covers at most one slice, since uLong may be 32 bits wide; output beyond it relies
  // on the growth in the loop.
  out.resize(deflateBound(&stream, static_cast<uLong>(std::min(data.size(), kSlice))) + 16);
  std::size_t written = 0;
  std::size_t offset = 0;
  for (;;) {
    const std::size_t slice = std::min(data.size() - offset, kSlice);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + offset));
    stream.avail_in = static_cast<uInt>(slice);
    offset += slice;
    // Z_FINISH may go only with the last slice, as zlib takes no further input after it. With a
    // 32-bit uInt, 3,000,000,000 bytes go in as 2,147,483,647 with Z_NO_FLUSH, then 852,516,353
    // with Z_FINISH.
    const int flush = offset == data.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      if (out.size() - written < kOutChunk)
        out.resize(out.size() + std::max(out.size() / 2, kOutChunk));
      // Taken anew on each pass, because the resize above may have moved the buffer.
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
      const std::size_t room = std::min(out.size() - written, kSlice);
      stream.avail_out = static_cast<uInt>(room);
      code = deflate(&stream, flush);
      written += room - stream.avail_out;
      if (code == Z_STREAM_ERROR) {
        deflateEnd(&stream);
        throw EZlibError("zlib: compression failed: " + ZlibText(stream, code));
      }
    } while (stream.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&stream);
  out.resize(written);
  return out;
}

// ---- TZCompressStream ----

namespace {
// Small writes gather here before zlib sees them: a call into deflate per field would cost
// more than the field.
constexpr std::size_t kPendingSize = 256 * 1024;
}  // namespace

// Lives on the heap at a fixed address: zlib's internal state points back to its z_stream, so the
// struct must not be moved after deflateInit.
struct TZCompressStream::TState {
  z_stream Stream{};
  // deflate writes here; what it wrote is appended to the output.
  char Chunk[kOutChunk];
};

// Keeps a reference to out, which must outlive the stream; what out already holds stays in front
// of the compressed bytes.
TZCompressStream::TZCompressStream(std::string& out, int level)
    : FState(std::make_unique<TState>()), FOut(out) {
  if (level < -1 || level > 9) {
    throw EZlibError("Invalid zlib compression level " + std::to_string(level));
  }
  const int code = deflateInit(&FState->Stream, level);
  if (code != Z_OK) {
    throw EZlibError("zlib: cannot start compression: " + ZlibText(FState->Stream, code));
  }
  FPending.reserve(kPendingSize);
}

// Frees zlib's state only: pending bytes are dropped unless Finish ran before.
TZCompressStream::~TZCompressStream() {
  deflateEnd(&FState->Stream);
}

std::size_t TZCompressStream::Read(void*, std::size_t) {
  throw EStreamError("A compressing stream cannot be read");
}

std::int64_t TZCompressStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // Position and size are the same here, so any origin but Begin counts from FTotal. After 100
  // bytes, Seek(100, Begin) and Seek(0, End) both succeed and return 100.
  const std::int64_t target = origin == TSeekOrigin::Begin ? offset : FTotal + offset;
  if (target != FTotal) throw EStreamError("A compressing stream cannot seek");
  return FTotal;
}

void TZCompressStream::SetSize(std::int64_t) {
  throw EStreamError("A compressing stream cannot change its size");
}

std::size_t TZCompressStream::Write(const void* buffer, std::size_t count) {
  if (FFinished) throw EStreamError("The compressing stream is finished");
  const char* data = static_cast<const char*>(buffer);
  // Pending bytes go to zlib first, to keep the order of the writes. With 200 KiB pending, a write
  // of 100 KiB empties the buffer and is then gathered itself; one of 300 KiB goes straight to
  // zlib.
  if (FPending.size() + count > kPendingSize) {
    Deflate(FPending.data(), FPending.size(), false);
    FPending.clear();
    if (count >= kPendingSize) {
      Deflate(data, count, false);
      FTotal += static_cast<std::int64_t>(count);
      return count;
    }
  }
  FPending.append(data, count);
  FTotal += static_cast<std::int64_t>(count);
  return count;
}

// A repeated call does nothing, so the stream's end is written once.
void TZCompressStream::Finish() {
  if (FFinished) return;
  Deflate(FPending.data(), FPending.size(), true);
  FPending.clear();
  FFinished = true;
}

// Runs at least one pass even for size 0, which lets Finish write the stream's end with nothing
// pending. Z_BUF_ERROR, zlib's answer when it has nothing to do, is not treated as a failure.
void TZCompressStream::Deflate(const char* data, std::size_t size, bool finish) {
  z_stream& stream = FState->Stream;
  std::size_t offset = 0;
  for (;;) {
    const std::size_t slice = std::min(size - offset, kSlice);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + offset));
    stream.avail_in = static_cast<uInt>(slice);
    offset += slice;
    const int flush = finish && offset == size ? Z_FINISH : Z_NO_FLUSH;
    int code = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(FState->Chunk);
      stream.avail_out = static_cast<uInt>(kOutChunk);
      code = deflate(&stream, flush);
      if (code == Z_STREAM_ERROR) {
        throw EZlibError("zlib: compression failed: " + ZlibText(stream, code));
      }
      FOut.append(FState->Chunk, kOutChunk - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
    if (offset == size) break;
  }
}

std::string ZDecompress(std::string_view data, std::size_t maxOutput, std::size_t expectedSize) {
  z_stream stream{};
  int code = inflateInit(&stream);
  if (code != Z_OK) throw EZlibError("zlib: cannot start decompression: " + ZlibText(stream, code));

  std::string out;
  if (expectedSize != 0) {
    // One byte more, so that the end of the stream is seen without growing.
    std::size_t first = std::min<std::size_t>(expectedSize, std::size_t{256} << 20) + 1;
    // The cap also gets one byte more, so that an overrun shows up as written > maxOutput.
    if (maxOutput != 0) first = std::min(first, maxOutput + 1);
    out.resize(std::max(first, kOutChunk));
  }
  std::size_t written = 0;
  std::size_t offset = 0;
  bool ended = false;
  while (!ended) {
    if (stream.avail_in == 0 && offset < data.size()) {
      const std::size_t slice = std::min(data.size() - offset, kSlice);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + offset));
      stream.avail_in = static_cast<uInt>(slice);
      offset += slice;
    }
    if (out.size() - written < kOutChunk) {
      std::size_t grown = out.size() + std::max(out.size(), kOutChunk);
      // One byte past the cap is enough to notice an overrun.
      if (maxOutput != 0) grown = std::min(grown, std::max(out.size(), maxOutput + 1));
      out.resize(grown);
    }
    const std::size_t room = std::min(out.size() - written, kSlice);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    stream.avail_out = static_cast<uInt>(room);
    code = inflate(&stream, Z_NO_FLUSH);
    written += room - stream.avail_out;
    if (maxOutput != 0 && written > maxOutput) {
      inflateEnd(&stream);
      throw EZlibError("Compressed data expand beyond the allowed " + std::to_string(maxOutput) +
                       " bytes");
    }
    switch (code) {
      case Z_STREAM_END:
        ended = true;
        break;
      case Z_OK:
        break;
      case Z_BUF_ERROR:
        // No progress possible: only an error when the input is used up.
        if (stream.avail_in == 0 && offset == data.size()) {
          inflateEnd(&stream);
          throw EZlibError("Compressed data are truncated");
        }
        break;
      default: {
        const std::string text = ZlibText(stream, code);
        inflateEnd(&stream);
        throw EZlibError("Compressed data are damaged: " + text);
      }
    }
  }
  // Unconsumed bytes may sit in the current slice or in slices not yet fed, so both are looked at.
  const bool trailing = stream.avail_in != 0 || offset != data.size();
  inflateEnd(&stream);
  if (trailing) throw EZlibError("Compressed data are followed by unexpected bytes");
  out.resize(written);
  return out;
}

}  // namespace base
