/*
 * Every accessor goes through LoadLE or StoreLE, which move the bytes with memcpy so that p needs
 * no alignment, and reverse them on big-endian hosts only.
 */
#pragma once

// Little-endian loads and stores on raw page buffers, used by the block-store formats.

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zeb::detail {

// p must have sizeof(T) readable bytes; nothing here checks the range. The bytes 34 12 load as the
// 16-bit value 0x1234 on either kind of host.
template <class T>
inline T LoadLE(const std::uint8_t* p) noexcept {
  T value;
  std::memcpy(&value, p, sizeof(T));
  if constexpr (std::endian::native == std::endian::big) {
    auto* b = reinterpret_cast<std::uint8_t*>(&value);
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  }
  return value;
}

template <class T>
inline void StoreLE(std::uint8_t* p, T value) noexcept {
  if constexpr (std::endian::native == std::endian::big) {
    auto* b = reinterpret_cast<std::uint8_t*>(&value);
    // Stops at the middle: running on would swap each pair back.
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  }
  std::memcpy(p, &value, sizeof(T));
}

inline std::int32_t GetI32(const std::uint8_t* p) noexcept {
  return LoadLE<std::int32_t>(p);
}
inline void PutI32(std::uint8_t* p, std::int32_t v) noexcept {
  StoreLE<std::int32_t>(p, v);
}
inline std::uint16_t GetU16(const std::uint8_t* p) noexcept {
  return LoadLE<std::uint16_t>(p);
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) noexcept {
  StoreLE<std::uint16_t>(p, v);
}

}  // namespace zeb::detail
