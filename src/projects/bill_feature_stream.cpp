/*
 * Reads the feature records packed in a bill row's "BQSpecInfo" and rewrites them from one table
 * layout to the next. Bytes are loaded into a small scratch model built for a given layout,
 * changed or copied there, and streamed back into the row as the last step. The stream must match
 * the scratch model's fields, so the layout is chosen before reading, and a mismatch shows up as
 * an exception. The bulk routines run a single-row rewrite over the bill tables, with one memory
 * stream shared by all rows.
 */
#include "projects/bill_feature_stream.h"

#include <array>
#include <string_view>

#include "base/exception.h"
#include "base/stream.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"

namespace mxt {

namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// Tables looked up in "Business"; one that is absent or lacks the "BQSpecInfo" field is passed
// over.
constexpr std::array<std::string_view, 4> kBillTables = {
    "OwnerBQ", "ElementBQWorkQtyItem", "NMElementBQWorkQtyItem", "ElementBQWorkItem"};

void AddFlagField(zeb::IZEBTableSchema& schema, const char* name) {
  auto field = schema.Fields().Add(TZEBFieldKind::fkNormalData, name, TZEBDataType::dtBoolean);
  // The properties are edited in a local copy, so without SetProps the default would not reach the
  // field.
  auto props = field->Props();
  props.HasDefault = true;
  props.DefaultText = "False";
  field->SetProps(props);
}

// Both layouts come from here and differ only in the type of the two text fields. Fields are added
// in the Design state, and the model is handed out in Ready.
std::shared_ptr<zeb::IZEBModel> BuildLayout(bool withManualInput, TZEBDataType textType) {
  auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  if (model->State() != zeb::TZEBState::Design) model->SetState(zeb::TZEBState::Design);
  auto schema = model->CreateDatabase("DB")->CreateTable("BQSpec")->Schema();
  schema->Fields().Add(TZEBFieldKind::fkPrimaryKey, "BQSpecID");
  schema->Fields().Add(TZEBFieldKind::fkNormalData, "Description", textType);
  schema->Fields().Add(TZEBFieldKind::fkNormalData, "BQSpecValID", textType);
  AddFlagField(*schema, "OutPutFlag");
  if (withManualInput) AddFlagField(*schema, "ManualInputFlag");
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

std::shared_ptr<zeb::IZEBTable> SpecTable(const zeb::IZEBModel& model) {
  auto db = model.DatabaseCount() > 0 ? model.Database(0) : nullptr;
  auto table = db ? db->TableByName("BQSpec") : nullptr;
  if (!table) throw base::Exception("项目特征表[BQSpec]不存在");
  return table;
}

// A missing field and a null value both give empty bytes, which LoadBQSpecBytes takes as a table
// with no records.
std::string RowBytes(const zeb::IZEBRecord& row) {
  if (!row.HasField("BQSpecInfo") || row.IsNull("BQSpecInfo")) return {};
  return row.GetValue("BQSpecInfo").AsBytes();
}

// Writes the table's records as the row's new value; the row is touched only once the whole
// stream is made.
void StoreTable(zeb::IZEBRecord& row, zeb::IZEBTable& table, base::TMemoryStream& stream) {
  // The stream is reused from row to row; without Clear the bytes of an earlier, longer row could
  // stay behind the new ones.
  stream.Clear();
  zeb::TZEBTableStreamBuilder::WriteData(stream, table);
  row.SetValue("BQSpecInfo", MXTCommonUtils::StreamToBlob(stream));
}

// The bytes hold no flag, so they must be read before the field is added. The model then goes back
// to Design for the new field and to Ready before the records are filled.
std::shared_ptr<zeb::IZEBModel> WithFlagFromOlder(const std::string& bytes) {
  auto older = BuildBQSpecModel(false);
  LoadBQSpecBytes(bytes, *older);
  older->SetState(zeb::TZEBState::Design);
  auto table = SpecTable(*older);
  AddFlagField(*table->Schema(), "ManualInputFlag");
  older->SetState(zeb::TZEBState::Ready);
  // The default given after the field exists does not reach the records already there.
  for (int i = 0; i < table->Count(); ++i) table->Item(i)->SetAsBoolean("ManualInputFlag", false);
  return older;
}

// Goes by way of records, not bytes, because the stored stream reads only in the layout it was
// written in.
std::shared_ptr<zeb::IZEBModel> NewerFrom(const zeb::IZEBModel& olderWithFlag) {
  auto newer = BuildBQSpecModel2(true);
  SpecTable(*newer)->CopyRecordsFrom(*SpecTable(olderWithFlag));
  return newer;
}

template <typename Rewrite>
void ForEachBillRow(zeb::IZEBModel& model, Rewrite rewrite) {
  if (!model.DatabaseByName("Business")) return;
  base::TMemoryStream stream;
  for (const auto name : kBillTables) {
    auto table = model.FindTable("Business", name);
    if (!table || !table->Schema()->Fields().Find("BQSpecInfo")) continue;
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      try {
        rewrite(*row, stream);
      } catch (const std::exception&) {
        // The row keeps its stored features; the upgrade goes on with the others.
      }
    }
  }
}

}  // namespace

std::shared_ptr<zeb::IZEBModel> BuildBQSpecModel(bool withManualInput) {
  return BuildLayout(withManualInput, TZEBDataType::dtShortString);
}

std::shared_ptr<zeb::IZEBModel> BuildBQSpecModel2(bool withManualInput) {
  return BuildLayout(withManualInput, TZEBDataType::dtString);
}

void LoadBQSpecBytes(const std::string& bytes, zeb::IZEBModel& model) {
  auto table = SpecTable(model);
  // Old records go first, so empty bytes really do leave an empty table.
  table->DeleteAll();
  if (bytes.empty()) return;
  base::TMemoryStream stream(bytes);
  model.SetState(zeb::TZEBState::Load);
  try {
    zeb::TZEBTableStreamBuilder::ReadData(stream, *table);
    // A stream of another layout may happen to read without error yet stop short. Treating
    // leftover bytes as failure lets ReadBQSpecAnyLayout move on to the next layout.
    if (stream.Position() != stream.Size()) throw base::Exception("项目特征数据后有多余内容");
    model.SetState(zeb::TZEBState::Ready);
  } catch (...) {
    // A partly read table is no reading: leave it empty and usable.
    table->DeleteAll();
    model.SetState(zeb::TZEBState::Ready);
    throw;
  }
}

void LoadBQSpecInfo(const zeb::IZEBRecord& row, zeb::IZEBModel& model) {
  LoadBQSpecBytes(RowBytes(row), model);
}

bool TryLoadBQSpecInfo(const zeb::IZEBRecord& row) {
  try {
    // The records go into a throwaway model; only success or failure matters, and the row isn't
    // changed.
    LoadBQSpecInfo(row, *BuildBQSpecModel(false));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void AddManualInputFlag(zeb::IZEBRecord& row, base::TMemoryStream& stream) {
  auto model = WithFlagFromOlder(RowBytes(row));
  StoreTable(row, *SpecTable(*model), stream);
}

// Expects the flag in the stored records, so rows without it must go through AddManualInputFlag
// first. A failed read throws before StoreTable and leaves the row alone.
void ConvertBQSpecInfo(zeb::IZEBRecord& row, base::TMemoryStream& stream) {
  auto older = BuildBQSpecModel(true);
  LoadBQSpecInfo(row, *older);
  auto newer = NewerFrom(*older);
  StoreTable(row, *SpecTable(*newer), stream);
}

void UpgradeBQSpecInfos(zeb::IZEBModel& model) {
  ForEachBillRow(model, AddManualInputFlag);
}

void ConvertBQSpecInfos(zeb::IZEBModel& model) {
  ForEachBillRow(model, ConvertBQSpecInfo);
}

// Tries the newest layout first, then the older one with the flag, then the one without. Each try
// uses a fresh model, so nothing of a failed read carries over. Empty bytes succeed at once and
// give an empty table.
std::shared_ptr<zeb::IZEBModel> ReadBQSpecAnyLayout(const std::string& bytes) {
  auto newer = BuildBQSpecModel2(true);
  try {
    LoadBQSpecBytes(bytes, *newer);
    return newer;
  } catch (const std::exception&) {
  }
  try {
    auto olderWithFlag = BuildBQSpecModel(true);
    LoadBQSpecBytes(bytes, *olderWithFlag);
    return NewerFrom(*olderWithFlag);
  } catch (const std::exception&) {
  }
  // The last layout's failure is the one reported.
  return NewerFrom(*WithFlagFromOlder(bytes));
}

}  // namespace mxt
