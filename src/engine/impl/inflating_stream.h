#pragma once

// A memory stream over a model stream that another thread is still inflating into place.
// Its bytes arrive in order from the start; a read waits until the bytes it asks for are
// there. Readers that take the bytes directly (Data) ask WaitFor first.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/stream.h"

namespace zeb::detail {

class TInflatingStream : public base::TMemoryStream {
 public:
  // all: the whole buffer the stream is inflated into (its final size).
  explicit TInflatingStream(std::string_view all)
      : base::TMemoryStream(base::TMemoryStream::View(all)) {}

  // Waits until the first end bytes are there, or no more will come (the inflating stopped
  // short); answers how many are there from the start.
  virtual std::size_t WaitFor(std::size_t end) = 0;

  std::size_t Read(void* buffer, std::size_t count) override {
    const auto size = static_cast<std::size_t>(Size());
    const auto position = static_cast<std::size_t>(Position());
    if (position < size && count > 0) {
      const std::size_t end = position + std::min(count, size - position);
      const std::size_t ready = WaitFor(end);
      if (ready < end) count = ready > position ? ready - position : 0;
    }
    return base::TMemoryStream::Read(buffer, count);
  }
  // The bytes are read only: writing would copy a buffer still being filled.
  std::size_t Write(const void*, std::size_t) override {
    throw base::EStreamError("An inflating model stream cannot be written");
  }
  void SetSize(std::int64_t) override {
    throw base::EStreamError("An inflating model stream cannot change its size");
  }
};

}  // namespace zeb::detail
