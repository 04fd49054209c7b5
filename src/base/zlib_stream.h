#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/exception.h"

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

// Inflates one complete zlib stream. The data must end exactly where the stream ends:
// damaged, truncated or trailing bytes raise EZlibError. A non-zero maxOutput caps the
// inflated size so a small hostile input cannot exhaust memory.
std::string ZDecompress(std::string_view data, std::size_t maxOutput = 0);

}  // namespace base
