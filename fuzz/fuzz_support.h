#pragma once

// Shared pieces of the fuzz targets: the engine, a small model to load or replay into, and a
// scratch folder that lives as long as the process.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/page_manager.h"

namespace zeb::fuzz {

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Stops the run with a message: a property of the code under test does not hold.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what.c_str());
  std::abort();
}

inline std::shared_ptr<IZEBEngine> Engine() {
  static std::shared_ptr<IZEBEngine> engine = [] {
    std::shared_ptr<IZEBEngine> created;
    ZEBCreateEngine(&created);
    return created;
  }();
  return engine;
}

// DB.Floor (ID, Name, Elev) and DB.Element (ID, FloorID -> Floor, Name, Qty, Code, Note), two
// floors and three elements, in ready state.
inline std::shared_ptr<IZEBModel> SmallModel(bool undoable = true) {
  auto model = Engine()->CreateModel(undoable);
  auto db = model->CreateDatabase("DB");
  auto floor = db->CreateTable("Floor")->Schema();
  floor->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  floor->Fields().Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
  floor->Fields().Add(TZEBFieldKind::fkNormalData, "Elev", TZEBDataType::dtFloat);
  auto element = db->CreateTable("Element")->Schema();
  element->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  auto ref = element->Fields().Add(TZEBFieldKind::fkForeignKey, "FloorID");
  auto props = ref->Props();
  props.RefTableName = "Floor";
  ref->SetProps(props);
  element->Fields().Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
  element->Fields().Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtFloat);
  element->Fields().Add(TZEBFieldKind::fkNormalData, "Code", TZEBDataType::dtInteger);
  element->Fields().Add(TZEBFieldKind::fkNormalData, "Note", TZEBDataType::dtString);

  model->SetState(TZEBState::Load);
  auto add = [](IZEBTable& table,
                std::initializer_list<std::pair<const char*, base::Variant>> values) {
    auto record = table.NewRecord();
    for (auto& [name, value] : values) record->SetValue(name, value);
    table.Append(record);
  };
  auto floors = model->FindTable("DB", "Floor");
  auto elements = model->FindTable("DB", "Element");
  add(*floors, {{"ID", 1}, {"Name", "一层"}, {"Elev", 0.0}});
  add(*floors, {{"ID", 2}, {"Name", "二层"}, {"Elev", 3.0}});
  add(*elements, {{"ID", 10}, {"FloorID", 1}, {"Name", "KZ1"}, {"Qty", 1.5}, {"Code", 7}});
  add(*elements, {{"ID", 11}, {"FloorID", 1}, {"Name", "Q1"}, {"Qty", 2.5}, {"Note", "墙"}});
  add(*elements, {{"ID", 12}, {"FloorID", 2}, {"Name", "Q2"}, {"Qty", -1.0}, {"Code", 8}});
  model->SetState(TZEBState::Ready);
  model->TakePendingCommand();
  return model;
}

// A folder below the system temporary folder, removed when the process ends normally.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zebfuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    FPath = pattern;
  }
  ~TScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// A file layer over the input bytes, refusing reads past its end as the disk would. Stores
// reserve whole MiBs of zeros at their end; the input leaves them out and they are added back
// up to the reserved size the header claims, so that inputs stay small.
inline constexpr std::size_t kMaxPadded = 4u << 20;

// Store bytes with the zeros of the reserved tail added back (up to kMaxPadded).
inline std::string WithReservedTail(std::string bytes) {
  if (bytes.size() < 20) return bytes;
  std::uint32_t reserved = 0;
  std::memcpy(&reserved, bytes.data() + 16, 4);
  if (reserved > bytes.size() && reserved <= kMaxPadded) bytes.resize(reserved, '\0');
  return bytes;
}

class TBytesFile : public IPagedFile {
 public:
  explicit TBytesFile(std::string bytes) : FData(WithReservedTail(std::move(bytes))) {}
  void ReadAt(std::int64_t offset, void* buffer, std::size_t count) override {
    if (offset < 0 || static_cast<std::uint64_t>(offset) + count > FData.size())
      throw base::Exception("read past the end of the file");
    std::memcpy(buffer, FData.data() + offset, count);
  }
  void WriteAt(std::int64_t offset, const void* buffer, std::size_t count) override {
    if (offset < 0 || offset > (std::int64_t{1} << 26)) throw base::Exception("write too far");
    if (FData.size() < static_cast<std::uint64_t>(offset) + count) FData.resize(offset + count);
    std::memcpy(FData.data() + offset, buffer, count);
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t size) override {
    if (size < 0 || size > (std::int64_t{1} << 26)) throw base::Exception("size too large");
    FData.resize(static_cast<std::size_t>(size));
  }
  void Sync() override {}

 private:
  std::string FData;
};

// A store file as a seed: the zeros of the reserved tail left out (TBytesFile adds them back).
inline std::string WithoutReservedTail(std::string bytes) {
  const std::size_t used = bytes.find_last_not_of('\0') + 1;
  bytes.resize((used + kPageSize - 1) / kPageSize * kPageSize);
  return bytes;
}

}  // namespace zeb::fuzz
