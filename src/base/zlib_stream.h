#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "base/stream.h"

namespace base {

// Raised for damaged, truncated or oversized compressed data and for bad arguments.
class EZlibError : public Exception {
 public:
  using Exception::Exception;
};

// zlib's own "default" level (6 at the time of writing).
constexpr int kZDefaultCompression = -1;

// Compresses into the zlib format (RFC 1950: two-byte header, deflate data, Adler-32).
// Level is -1 (default) or 0 (store) to 9 (best).
std::string ZCompress(std::string_view data, int level = kZDefaultCompression);

// A write-only stream that deflates what is written into a zlib stream appended to out, a
// chunk at a time: a large output (a model's whole stream) is compressed as it is written
// instead of being held whole first. Position and Size count the bytes written in; seeking
// is refused. Finish ends the zlib stream; without it out holds no complete stream.
class TZCompressStream : public TStream {
 public:
  explicit TZCompressStream(std::string& out, int level = kZDefaultCompression);
  ~TZCompressStream() override;
  TZCompressStream(const TZCompressStream&) = delete;
  TZCompressStream& operator=(const TZCompressStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Position() const override { return FTotal; }
  std::int64_t Size() const override { return FTotal; }
  void SetSize(std::int64_t size) override;
  void Finish();

 private:
  void Deflate(const char* data, std::size_t size, bool finish);

  struct TState;
  std::unique_ptr<TState> FState;
  std::string& FOut;
  std::string FPending;
  std::int64_t FTotal = 0;
  bool FFinished = false;
};

// Inflates one complete zlib stream. The data must end exactly where the stream ends:
// damaged, truncated or trailing bytes raise EZlibError. A non-zero maxOutput caps the
// inflated size so a small hostile input cannot exhaust memory. expectedSize, when the
// caller knows what to expect, sizes the first allocation (at most 256 MiB of it: it is a
// hint, never trusted further), sparing the copies of a growing buffer.
std::string ZDecompress(std::string_view data, std::size_t maxOutput = 0,
                        std::size_t expectedSize = 0);

}  // namespace base
