#include "base/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace base {
namespace {

// zlib counts in uInt; larger buffers are fed in slices of this size.
constexpr std::size_t kSlice = static_cast<std::size_t>(UINT_MAX) / 2;
constexpr std::size_t kOutChunk = 64 * 1024;

std::string ZlibText(const z_stream& stream, int code) {
  if (stream.msg != nullptr) return stream.msg;
  return zError(code);
}

}  // namespace

std::string ZCompress(std::string_view data, int level) {
  if (level < -1 || level > 9) {
    throw EZlibError("Invalid zlib compression level " + std::to_string(level));
  }
  z_stream stream{};
  int code = deflateInit(&stream, level);
  if (code != Z_OK) throw EZlibError("zlib: cannot start compression: " + ZlibText(stream, code));

  std::string out;
  out.resize(deflateBound(&stream, static_cast<uLong>(std::min(data.size(), kSlice))) + 16);
  std::size_t written = 0;
  std::size_t offset = 0;
  for (;;) {
    const std::size_t slice = std::min(data.size() - offset, kSlice);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + offset));
    stream.avail_in = static_cast<uInt>(slice);
    offset += slice;
    const int flush = offset == data.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      if (out.size() - written < kOutChunk)
        out.resize(out.size() + std::max(out.size() / 2, kOutChunk));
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

std::string ZDecompress(std::string_view data, std::size_t maxOutput) {
  z_stream stream{};
  int code = inflateInit(&stream);
  if (code != Z_OK) throw EZlibError("zlib: cannot start decompression: " + ZlibText(stream, code));

  std::string out;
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
  const bool trailing = stream.avail_in != 0 || offset != data.size();
  inflateEnd(&stream);
  if (trailing) throw EZlibError("Compressed data are followed by unexpected bytes");
  out.resize(written);
  return out;
}

}  // namespace base
