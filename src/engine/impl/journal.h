#pragma once

// The change journal: primitive changes (ops) that the model records while capturing, and
// the commands that carry them out of the model.
//
// Command payload after the u16 type (little-endian; T = int32 length + UTF-8 bytes):
//   i32 kind, T caption, T remark, then
//   batch (4):         i32 count, then per op: u16 op type, op data
//   single op (1,2,3,5): op data
// Op data:
//   address:   T database, T table, u8 hops, per hop: i32 owner key, T field
//   field set: address, i32 key, T field, u8 is-key, cell old, cell new
//   insert/delete: address, i32 position, row
//   reorder:   address, i32 n, n x i32 keys before, i32 m, m x i32 keys after
//   row:       i32 key, i32 cells, cells
//   cell:      T name, u8 flags, value, T expression, u8 has-nested, [i32 rows, rows]
//   value:     u8 kind (base::VarType), then bool u8 | i32 | i64 | f64 | T | f64 (date-time)
//              | T (bytes) | i32 n + n values

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "engine/impl/core.h"

namespace zeb::detail {

inline constexpr std::uint16_t kReorderCommandType =
    static_cast<std::uint16_t>(TZEBCommandType::Reorder);

class TOp {
 public:
  virtual ~TOp() = default;
  virtual std::uint16_t Type() const = 0;
  // Redo (undo false) or undo the change on model.
  virtual void Apply(TModel& model, bool undo) const = 0;
  virtual void Save(base::TBinaryWriter& writer) const = 0;
  virtual void Load(base::TBinaryReader& reader) = 0;
};

class TFieldSetOp : public TOp {
 public:
  TFieldSetOp() = default;
  TFieldSetOp(TTableAddress address, std::int32_t id, std::string field, bool isKey,
              TCellImage oldCell, TCellImage newCell)
      : FAddress(std::move(address)),
        FId(id),
        FField(std::move(field)),
        FIsKey(isKey),
        FOld(std::move(oldCell)),
        FNew(std::move(newCell)) {}
  std::uint16_t Type() const override { return 1; }
  void Apply(TModel& model, bool undo) const override;
  void Save(base::TBinaryWriter& writer) const override;
  void Load(base::TBinaryReader& reader) override;

 private:
  TTableAddress FAddress;
  std::int32_t FId = -1;
  std::string FField;
  bool FIsKey = false;
  TCellImage FOld;
  TCellImage FNew;
};

class TRowOp : public TOp {
 public:
  explicit TRowOp(bool insert) : FInsert(insert) {}
  TRowOp(bool insert, TTableAddress address, std::int32_t position, TRowImage image)
      : FInsert(insert),
        FAddress(std::move(address)),
        FPosition(position),
        FImage(std::move(image)) {}
  std::uint16_t Type() const override { return FInsert ? 2 : 3; }
  void Apply(TModel& model, bool undo) const override;
  void Save(base::TBinaryWriter& writer) const override;
  void Load(base::TBinaryReader& reader) override;

 private:
  bool FInsert;
  TTableAddress FAddress;
  std::int32_t FPosition = -1;
  TRowImage FImage;
};

class TReorderOp : public TOp {
 public:
  TReorderOp() = default;
  TReorderOp(TTableAddress address, std::vector<std::int32_t> before,
             std::vector<std::int32_t> after)
      : FAddress(std::move(address)), FBefore(std::move(before)), FAfter(std::move(after)) {}
  std::uint16_t Type() const override { return kReorderCommandType; }
  void Apply(TModel& model, bool undo) const override;
  void Save(base::TBinaryWriter& writer) const override;
  void Load(base::TBinaryReader& reader) override;

 private:
  TTableAddress FAddress;
  std::vector<std::int32_t> FBefore;
  std::vector<std::int32_t> FAfter;
};

// nullptr for a type that is no op.
std::unique_ptr<TOp> CreateOp(std::uint16_t type);

class TCommand : public IZEBCommand {
 public:
  TCommand(std::weak_ptr<TModel> model, std::uint16_t type)
      : FModel(std::move(model)), FType(type) {}
  TCommand(std::weak_ptr<TModel> model, std::vector<std::unique_ptr<TOp>> ops);

  void LoadFromStream(base::TStream& stream, std::uint8_t flag) override;
  void SaveToStream(base::TStream& stream, std::uint8_t flag) const override;
  void Undo() override;
  void Redo() override;
  std::uint16_t Type() const override { return FType; }
  const std::string& Caption() const override { return FCaption; }
  void SetCaption(const std::string& caption) override { FCaption = caption; }
  const std::string& Remark() const override { return FRemark; }
  void SetRemark(const std::string& remark) override { FRemark = remark; }
  std::int32_t Kind() const override { return FKind; }
  void SetKind(std::int32_t kind) override { FKind = kind; }
  int ChangeCount() const override { return static_cast<int>(FOps.size()); }

 private:
  std::shared_ptr<TModel> ModelOrRaise() const;

  std::weak_ptr<TModel> FModel;
  std::uint16_t FType;
  std::int32_t FKind = 0;
  std::string FCaption;
  std::string FRemark;
  std::vector<std::unique_ptr<TOp>> FOps;
};

}  // namespace zeb::detail
