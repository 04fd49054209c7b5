#pragma once

// A small building model shared by the engine tests, and a digest of a whole model.
//
//   DB.Floor    ID, Name (short text), Elev (float)
//   DB.Element  ID, FloorID -> Floor, Name, Qty (float), Code (int), Note (long text)
//   DB.Item     ID, ElementID -> Element, Amount (float)
//   DB.Node     ID, PID -> Node (a tree)

#include <gtest/gtest.h>

#include <string>

#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/zeb_exception.h"

namespace zeb::test {

inline std::shared_ptr<IZEBEngine> Engine() {
  std::shared_ptr<IZEBEngine> engine;
  ZEBCreateEngine(&engine);
  return engine;
}

inline void AddKeyed(IZEBTableSchema& schema) {
  schema.Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
}

inline void AddRef(IZEBTableSchema& schema, const std::string& name, const std::string& master) {
  auto field = schema.Fields().Add(TZEBFieldKind::fkForeignKey, name);
  auto props = field->Props();
  props.RefTableName = master;
  field->SetProps(props);
}

inline void AddData(IZEBTableSchema& schema, const std::string& name, TZEBDataType type) {
  schema.Fields().Add(TZEBFieldKind::fkNormalData, name, type);
}

// The building schema in design state (no rows).
inline std::shared_ptr<IZEBModel> BuildingSchema(bool undoable = true) {
  auto model = Engine()->CreateModel(undoable);
  auto db = model->CreateDatabase("DB");
  auto floor = db->CreateTable("Floor")->Schema();
  AddKeyed(*floor);
  AddData(*floor, "Name", TZEBDataType::dtShortString);
  AddData(*floor, "Elev", TZEBDataType::dtFloat);
  auto element = db->CreateTable("Element")->Schema();
  AddKeyed(*element);
  AddRef(*element, "FloorID", "Floor");
  AddData(*element, "Name", TZEBDataType::dtShortString);
  AddData(*element, "Qty", TZEBDataType::dtFloat);
  AddData(*element, "Code", TZEBDataType::dtInteger);
  AddData(*element, "Note", TZEBDataType::dtString);
  auto item = db->CreateTable("Item")->Schema();
  AddKeyed(*item);
  AddRef(*item, "ElementID", "DB.Element");
  AddData(*item, "Amount", TZEBDataType::dtFloat);
  auto node = db->CreateTable("Node")->Schema();
  AddKeyed(*node);
  AddRef(*node, "PID", "Node");
  return model;
}

inline std::shared_ptr<IZEBRecord> Add(
    IZEBTable& table, std::initializer_list<std::pair<const char*, base::Variant>> values) {
  auto record = table.NewRecord();
  for (auto& [name, value] : values) record->SetValue(name, value);
  return table.Append(record);
}

// The building with two floors, three elements (two on floor 1), items and a small tree,
// loaded in load state and then switched to ready state.
inline std::shared_ptr<IZEBModel> Building(bool undoable = true) {
  auto model = BuildingSchema(undoable);
  model->SetState(TZEBState::Load);
  auto floor = model->FindTable("DB", "Floor");
  auto element = model->FindTable("DB", "Element");
  auto item = model->FindTable("DB", "Item");
  auto node = model->FindTable("DB", "Node");
  Add(*floor, {{"ID", 1}, {"Name", "一层"}, {"Elev", 0.0}});
  Add(*floor, {{"ID", 2}, {"Name", "二层"}, {"Elev", 3000.0}});
  Add(*element, {{"ID", 10}, {"FloorID", 1}, {"Name", "KZ1"}, {"Qty", 1.5}, {"Code", 7}});
  Add(*element, {{"ID", 11}, {"FloorID", 1}, {"Name", "KZ2"}, {"Qty", 2.5}, {"Code", 8}});
  Add(*element, {{"ID", 12}, {"FloorID", 2}, {"Name", "Q1"}, {"Qty", 4.0}, {"Code", 7}});
  Add(*item, {{"ID", 100}, {"ElementID", 10}, {"Amount", 1.0}});
  Add(*item, {{"ID", 101}, {"ElementID", 10}, {"Amount", 2.0}});
  Add(*item, {{"ID", 102}, {"ElementID", 12}, {"Amount", 3.0}});
  Add(*node, {{"ID", 1}});
  Add(*node, {{"ID", 2}, {"PID", 1}});
  Add(*node, {{"ID", 3}, {"PID", 2}});
  model->SetState(TZEBState::Ready);
  return model;
}

inline void DigestTable(const IZEBTable& table, std::string& out) {
  out += "[" + table.Name() + "]\n";
  for (int i = 0; i < table.Count(); ++i) {
    auto record = table.Item(i);
    out += std::to_string(record->ID());
    for (int f = 0; f < record->FieldCount(); ++f) {
      auto field = record->Field(f);
      out += "|" + std::to_string(field->Flags()) + ":" + field->GetAsString();
      if (field->IsExpr()) out += "=" + field->GetExprText();
      if (auto nested = field->NestedTable()) DigestTable(*nested, out);
    }
    out += "\n";
  }
}

// Every database, table, row and cell (flags, text and expression) in order.
inline std::string Digest(const IZEBModel& model) {
  std::string out;
  for (int d = 0; d < model.DatabaseCount(); ++d) {
    auto db = model.Database(d);
    for (int t = 0; t < db->TableCount(); ++t) DigestTable(*db->Table(t), out);
  }
  return out;
}

// Runs f and answers the error number of the EZEBException it raises (or a note).
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const EZEBException& e) {
    return std::to_string(e.ErrorNumber());
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
  return "none";
}

}  // namespace zeb::test
