// Ops, commands and their payloads (layout in journal.h).

#include "engine/impl/journal.h"
#include "base/format.h"

namespace zeb::detail {

namespace {

// Applies recorded changes to a model forwards or backwards and carries them to and from a binary
// stream. The write and read helpers form pairs that must visit the same fields in the same order,
// because the data has no field tags. Ops are built on these helpers, and a command hands its op
// list to the model, which calls each op's Apply. On loading, a type code selects the op class
// before its data is read. The limit declared here bounds recursion, so damaged data ends in an
// exception instead of exhausting the stack.
constexpr int kMaxDepth = 64;

void WriteText(base::TBinaryWriter& w, std::string_view text) {
  w.WriteString(text);
}
std::string ReadText(base::TBinaryReader& r) {
  return r.ReadString();
}

// Bounds a count before callers reserve memory or loop on it: with 5 bytes left, a count of 6 is
// refused. A negative Remaining() skips the upper bound, and then only negative counts are
// rejected.
std::int32_t ReadCount(base::TBinaryReader& r) {
  std::int32_t n = r.ReadInt32();
  // Every counted item takes at least one byte, so a count beyond the data is damage.
  std::int64_t remaining = r.Stream().Remaining();
  if (n < 0 || (remaining >= 0 && n > remaining)) {
    throw EZEBException("命令数据已损坏", -1);
  }
  return n;
}

// The kind byte goes first because ReadValue chooses its branch from it. Arrays recurse, so every
// element carries its own kind and elements may differ in type.
void WriteValue(base::TBinaryWriter& w, const base::Variant& v) {
  w.WriteUInt8(static_cast<std::uint8_t>(v.Type()));
  switch (v.Type()) {
    case base::VarType::Boolean:
      w.WriteBoolean(v.AsBoolean());
      break;
    case base::VarType::Int32:
      w.WriteInt32(v.AsInteger());
      break;
    case base::VarType::Int64:
      w.WriteInt64(v.AsInt64());
      break;
    case base::VarType::Double:
      w.WriteDouble(v.AsDouble());
      break;
    case base::VarType::String:
      WriteText(w, v.AsString());
      break;
    case base::VarType::DateTime:
      w.WriteDouble(v.AsDateTime());
      break;
    case base::VarType::Bytes:
      WriteText(w, v.AsBytes());
      break;
    case base::VarType::Array: {
      const auto& items = v.AsArray();
      w.WriteInt32(static_cast<std::int32_t>(items.size()));
      for (auto& item : items) WriteValue(w, item);
      break;
    }
    // Empty and Null are complete with their kind byte, and ReadValue reads nothing further for
    // them.
    default:
      break;
  }
}

base::Variant ReadValue(base::TBinaryReader& r, int depth = 0) {
  // The outermost value has depth 0, so 64 levels of arrays inside it are accepted and the next
  // one raises.
  if (depth > kMaxDepth) throw EZEBException("命令数据已损坏", -1);
  auto type = static_cast<base::VarType>(r.ReadUInt8());
  switch (type) {
    case base::VarType::Empty:
      return base::Variant();
    case base::VarType::Null:
      return base::Variant::Null();
    case base::VarType::Boolean:
      return base::Variant(r.ReadBoolean());
    case base::VarType::Int32:
      return base::Variant(r.ReadInt32());
    case base::VarType::Int64:
      return base::Variant(r.ReadInt64());
    case base::VarType::Double:
      return base::Variant(r.ReadDouble());
    case base::VarType::String:
      return base::Variant(ReadText(r));
    case base::VarType::DateTime:
      return base::Variant::FromDateTime(r.ReadDouble());
    case base::VarType::Bytes:
      return base::Variant::FromBytes(ReadText(r));
    case base::VarType::Array: {
      std::int32_t n = ReadCount(r);
      std::vector<base::Variant> items;
      items.reserve(n);
      for (std::int32_t i = 0; i < n; ++i) items.push_back(ReadValue(r, depth + 1));
      return base::Variant(std::move(items));
    }
    default:
      // An unknown kind has an unknown length, so reading can't skip it and go on.
      throw EZEBException("命令数据已损坏", -1);
  }
}

void WriteAddress(base::TBinaryWriter& w, const TTableAddress& a) {
  WriteText(w, a.Database);
  WriteText(w, a.Table);
  w.WriteUInt8(static_cast<std::uint8_t>(a.Hops.size()));
  for (auto& [id, field] : a.Hops) {
    w.WriteInt32(id);
    WriteText(w, field);
  }
}

TTableAddress ReadAddress(base::TBinaryReader& r) {
  TTableAddress a;
  a.Database = ReadText(r);
  a.Table = ReadText(r);
  int hops = r.ReadUInt8();
  for (int i = 0; i < hops; ++i) {
    // The key is read in its own statement because C++ leaves the evaluation order of function
    // arguments open, and the key precedes the field name in the stream.
    std::int32_t id = r.ReadInt32();
    a.Hops.emplace_back(id, ReadText(r));
  }
  return a;
}

// Rows contain cells and cells may contain nested rows, so each pair of functions needs the other
// declared first.
void WriteRow(base::TBinaryWriter& w, const TRowImage& row);
TRowImage ReadRow(base::TBinaryReader& r, int depth);

void WriteCell(base::TBinaryWriter& w, const TCellImage& c) {
  WriteText(w, c.Name);
  w.WriteUInt8(c.Flags);
  WriteValue(w, c.Value);
  WriteText(w, c.Expr);
  // The flag keeps a nested table without rows (1, then count 0) distinct from a cell that has no
  // nested table (0).
  w.WriteUInt8(c.HasNested ? 1 : 0);
  if (c.HasNested) {
    w.WriteInt32(static_cast<std::int32_t>(c.Nested.size()));
    for (auto& row : c.Nested) WriteRow(w, row);
  }
}

TCellImage ReadCell(base::TBinaryReader& r, int depth) {
  TCellImage c;
  c.Name = ReadText(r);
  c.Flags = r.ReadUInt8();
  // Array depth starts again at 0 for each cell; the depth parameter counts only nested rows.
  c.Value = ReadValue(r);
  c.Expr = ReadText(r);
  c.HasNested = r.ReadUInt8() != 0;
  if (c.HasNested) {
    std::int32_t n = ReadCount(r);
    for (std::int32_t i = 0; i < n; ++i) c.Nested.push_back(ReadRow(r, depth + 1));
  }
  return c;
}

void WriteRow(base::TBinaryWriter& w, const TRowImage& row) {
  w.WriteInt32(row.Id);
  w.WriteInt32(static_cast<std::int32_t>(row.Cells.size()));
  for (auto& cell : row.Cells) WriteCell(w, cell);
}

TRowImage ReadRow(base::TBinaryReader& r, int depth) {
  if (depth > kMaxDepth) throw EZEBException("命令数据已损坏", -1);
  TRowImage row;
  row.Id = r.ReadInt32();
  std::int32_t n = ReadCount(r);
  row.Cells.reserve(n);
  for (std::int32_t i = 0; i < n; ++i) row.Cells.push_back(ReadCell(r, depth));
  return row;
}

void WriteIds(base::TBinaryWriter& w, const std::vector<std::int32_t>& ids) {
  w.WriteInt32(static_cast<std::int32_t>(ids.size()));
  for (std::int32_t id : ids) w.WriteInt32(id);
}

std::vector<std::int32_t> ReadIds(base::TBinaryReader& r) {
  std::int32_t n = ReadCount(r);
  // Allocating up front is acceptable because ReadCount has already limited n by the bytes left in
  // the stream.
  std::vector<std::int32_t> ids(n);
  for (auto& id : ids) id = r.ReadInt32();
  return ids;
}

}  // namespace

// ---- ops ----------------------------------------------------------------------------------------

void TFieldSetOp::Apply(TModel& model, bool undo) const {
  auto table = model.ResolveAddress(FAddress);
  // Undo is the same assignment with the two images swapped, so both must be complete.
  const TCellImage& from = undo ? FNew : FOld;
  const TCellImage& to = undo ? FOld : FNew;
  if (FIsKey) {
    // A key change finds its row by the key it has at that moment, not by FId. With old 5 and new
    // 9, redo turns 5 into 9 and undo turns 9 into 5.
    table->RawSetId(from.Value.AsInteger(), to.Value.AsInteger());
    return;
  }
  table->RawSetCell(FId, FField, to);
}

void TFieldSetOp::Save(base::TBinaryWriter& w) const {
  WriteAddress(w, FAddress);
  w.WriteInt32(FId);
  WriteText(w, FField);
  w.WriteUInt8(FIsKey ? 1 : 0);
  WriteCell(w, FOld);
  WriteCell(w, FNew);
}

void TFieldSetOp::Load(base::TBinaryReader& r) {
  FAddress = ReadAddress(r);
  FId = r.ReadInt32();
  FField = ReadText(r);
  FIsKey = r.ReadUInt8() != 0;
  FOld = ReadCell(r, 0);
  FNew = ReadCell(r, 0);
  // Apply reads both images as integers when the key changes, so other types are refused while
  // loading, before the model is touched.
  if (FIsKey &&
      (FOld.Value.Type() != base::VarType::Int32 || FNew.Value.Type() != base::VarType::Int32)) {
    throw EZEBException("命令数据已损坏", -1);
  }
}

void TRowOp::Apply(TModel& model, bool undo) const {
  auto table = model.ResolveAddress(FAddress);
  // Undoing a delete is an insert and undoing an insert is a delete, so the row goes in exactly
  // when the two flags differ.
  if (FInsert != undo) {
    table->RawInsert(FImage, FPosition);
  } else {
    table->RawDelete(FImage.Id);
  }
}

void TRowOp::Save(base::TBinaryWriter& w) const {
  WriteAddress(w, FAddress);
  // FInsert isn't part of the data: it is recovered from the type code, 2 or 3, when CreateOp
  // constructs the object.
  w.WriteInt32(FPosition);
  WriteRow(w, FImage);
}

void TRowOp::Load(base::TBinaryReader& r) {
  FAddress = ReadAddress(r);
  FPosition = r.ReadInt32();
  FImage = ReadRow(r, 0);
}

void TReorderOp::Apply(TModel& model, bool undo) const {
  // Both full key orders are stored, so neither direction has to work out an inverse.
  model.ResolveAddress(FAddress)->RawReorder(undo ? FBefore : FAfter);
}

void TReorderOp::Save(base::TBinaryWriter& w) const {
  WriteAddress(w, FAddress);
  WriteIds(w, FBefore);
  WriteIds(w, FAfter);
}

void TReorderOp::Load(base::TBinaryReader& r) {
  FAddress = ReadAddress(r);
  FBefore = ReadIds(r);
  FAfter = ReadIds(r);
}

// The codes must match what each op's Type() returns, since saved batches are read back through
// this switch. Batch itself has no op class and gives nullptr.
std::unique_ptr<TOp> CreateOp(std::uint16_t type) {
  switch (type) {
    case 1:
      return std::make_unique<TFieldSetOp>();
    case 2:
      return std::make_unique<TRowOp>(true);
    case 3:
      return std::make_unique<TRowOp>(false);
    case kReorderCommandType:
      return std::make_unique<TReorderOp>();
    default:
      return nullptr;
  }
}

// ---- commands -----------------------------------------------------------------------------------

TCommand::TCommand(std::weak_ptr<TModel> model, std::vector<std::unique_ptr<TOp>> ops)
    : FModel(std::move(model)),
      FType(static_cast<std::uint16_t>(TZEBCommandType::Batch)),
      FOps(std::move(ops)) {}

// The command holds its model weakly. The returned shared pointer keeps the model alive until the
// caller's Apply call has finished.
std::shared_ptr<TModel> TCommand::ModelOrRaise() const {
  auto model = FModel.lock();
  if (!model) throw EZEBException("命令所属的模型已不存在", -1);
  return model;
}

void TCommand::Undo() {
  ModelOrRaise()->Apply(FOps, true);
}

void TCommand::Redo() {
  ModelOrRaise()->Apply(FOps, false);
}

void TCommand::SaveToStream(base::TStream& stream, std::uint8_t) const {
  base::TBinaryWriter w(stream);
  // LoadFromStream doesn't read this type; it starts at the kind. The caller must consume the type
  // first and create the command with it.
  w.WriteUInt16(FType);
  w.WriteInt32(FKind);
  WriteText(w, FCaption);
  WriteText(w, FRemark);
  if (FType == static_cast<std::uint16_t>(TZEBCommandType::Batch)) {
    w.WriteInt32(static_cast<std::int32_t>(FOps.size()));
    for (auto& op : FOps) {
      w.WriteUInt16(op->Type());
      op->Save(w);
    }
  } else {
    // A single-op payload has neither count nor op type, so it can represent exactly one op. A
    // command fresh from CreateCommand has none until it is loaded.
    if (FOps.size() != 1) throw EZEBException("命令没有内容", -1);
    FOps.front()->Save(w);
  }
}

void TCommand::LoadFromStream(base::TStream& stream, std::uint8_t) {
  base::TBinaryReader r(stream);
  // Ops are gathered aside and replace FOps only after the whole payload has been read, so a
  // failed load keeps the previous list.
  std::vector<std::unique_ptr<TOp>> ops;
  try {
    FKind = r.ReadInt32();
    FCaption = ReadText(r);
    FRemark = ReadText(r);
    if (FType == static_cast<std::uint16_t>(TZEBCommandType::Batch)) {
      std::int32_t n = ReadCount(r);
      for (std::int32_t i = 0; i < n; ++i) {
        auto op = CreateOp(r.ReadUInt16());
        if (!op) throw EZEBException("命令数据已损坏", -1);
        op->Load(r);
        ops.push_back(std::move(op));
      }
    } else {
      auto op = CreateOp(FType);
      if (!op) throw EZEBException("命令数据已损坏", -1);
      op->Load(r);
      ops.push_back(std::move(op));
    }
  } catch (const base::EStreamError& e) {
    // Stream errors, such as data ending early, are turned into the engine's exception type so
    // that callers see damage reported in one way.
    throw EZEBException(std::string("命令数据已损坏：") + e.what(), -1);
  }
  FOps = std::move(ops);
}

}  // namespace zeb::detail
