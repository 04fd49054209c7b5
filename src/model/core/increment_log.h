#pragma once

// Items of the element increment log and the list that owns them. How the log merges and
// stores them belongs to the takeoff project; here is the item and its stored record.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mxt {

class TMXTIncrementLogItem {
 public:
  std::int32_t Id = 0;
  std::int16_t Kind = 0;  // -1: the item has no extent
  std::int16_t ChangeFlags = 0;
  std::int32_t Value = 0;
  std::uint8_t Operation = 0;
  std::array<double, 6> Extent{};

  // The stored record: 16 bytes when Kind is -1, else 64 (layout in the .cpp).
  std::size_t RecordSize() const { return Kind == -1 ? 16 : 64; }
  // Writes the record into a zero-filled buffer and answers its size.
  std::size_t SaveToBuffer(std::string& buffer) const;
  // Reads a record; raises EMXTException when the bytes are too few for it.
  void LoadFromBuffer(const void* data, std::size_t size);
};

class TMXTIncrementLogContainer {
 public:
  TMXTIncrementLogItem& Add(std::unique_ptr<TMXTIncrementLogItem> item);
  int Count() const { return static_cast<int>(FItems.size()); }
  TMXTIncrementLogItem& Item(int index) const { return *FItems.at(index); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TMXTIncrementLogItem>> FItems;
};

}  // namespace mxt
