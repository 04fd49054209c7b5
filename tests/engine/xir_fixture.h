/*
 * Builds a small model with four linked tables for the expression tests and turns record lists
 * into plain IDs for comparison. Takeoff is the usual entry: it creates the schema, fills it while
 * the model is in the Load state and then sets it to Ready. Tables and rows are added with the
 * targets of references first. The expected rows in the tests are worked out from these values and
 * from the fields left out, so a change to one row can alter many cases.
 */
#pragma once

// A small takeoff-like model for the expression tests.
//
//   DB.Floor        ID, Name, Elev
//   DB.ElementType  ID, Name, GroupID, IsParam (Boolean)
//   DB.Element      ID, FloorID -> Floor, ElementTypeID -> ElementType, Name, Description
//                   (long text), Code, Qty (float), UnitFlag (Boolean), ParamPID -> Element
//   DB.Item         ID, ElementID -> Element, Amount (float)

#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace zeb::test {

inline std::shared_ptr<IZEBModel> TakeoffSchema(bool undoable = true) {
  auto model = Engine()->CreateModel(undoable);
  auto db = model->CreateDatabase("DB");
  auto floor = db->CreateTable("Floor")->Schema();
  AddKeyed(*floor);
  AddData(*floor, "Name", TZEBDataType::dtShortString);
  AddData(*floor, "Elev", TZEBDataType::dtFloat);
  auto type = db->CreateTable("ElementType")->Schema();
  AddKeyed(*type);
  AddData(*type, "Name", TZEBDataType::dtShortString);
  AddData(*type, "GroupID", TZEBDataType::dtInteger);
  AddData(*type, "IsParam", TZEBDataType::dtBoolean);
  auto element = db->CreateTable("Element")->Schema();
  AddKeyed(*element);
  AddRef(*element, "FloorID", "Floor");
  AddRef(*element, "ElementTypeID", "ElementType");
  AddData(*element, "Name", TZEBDataType::dtShortString);
  AddData(*element, "Description", TZEBDataType::dtString);
  AddData(*element, "Code", TZEBDataType::dtInteger);
  AddData(*element, "Qty", TZEBDataType::dtFloat);
  AddData(*element, "UnitFlag", TZEBDataType::dtBoolean);
  // A reference from Element to itself lets filters walk from a row to another row of the same
  // table; the data forms the chain 12 -> 11 -> 10.
  AddRef(*element, "ParamPID", "Element");
  auto item = db->CreateTable("Item")->Schema();
  AddKeyed(*item);
  AddRef(*item, "ElementID", "Element");
  AddData(*item, "Amount", TZEBDataType::dtFloat);
  return model;
}

// Expects the tables of TakeoffSchema. It looks them up by name and uses the results without a
// check, so a renamed table breaks here.
inline void FillTakeoff(IZEBModel& model) {
  auto floor = model.FindTable("DB", "Floor");
  auto type = model.FindTable("DB", "ElementType");
  auto element = model.FindTable("DB", "Element");
  auto item = model.FindTable("DB", "Item");
  Add(*floor, {{"ID", 1}, {"Name", "一层"}, {"Elev", 0.0}});
  Add(*floor, {{"ID", 2}, {"Name", "二层"}, {"Elev", 3.0}});
  Add(*type, {{"ID", 1}, {"Name", "柱"}, {"GroupID", 0}, {"IsParam", false}});
  Add(*type, {{"ID", 2}, {"Name", "墙"}, {"GroupID", 12}, {"IsParam", true}});
  Add(*type, {{"ID", 3}, {"Name", "板"}, {"GroupID", 5}});
  Add(*element, {{"ID", 10},
                 {"FloorID", 1},
                 {"ElementTypeID", 1},
                 {"Name", "KZ1"},
                 {"Description", "C30混凝土柱"},
                 {"Code", 7},
                 {"Qty", 1.5},
                 {"UnitFlag", true}});
  Add(*element, {{"ID", 11},
                 {"FloorID", 1},
                 {"ElementTypeID", 2},
                 {"Name", "Q1"},
                 {"Description", "O'Neil 墙"},
                 {"Code", 8},
                 {"Qty", 2.5},
                 {"UnitFlag", false},
                 {"ParamPID", 10}});
  Add(*element, {{"ID", 12},
                 {"FloorID", 2},
                 {"ElementTypeID", 2},
                 {"Name", "Q2"},
                 {"Description", "砖墙"},
                 {"Code", 7},
                 {"Qty", 4.0},
                 {"ParamPID", 11}});
  // FloorID, Code, UnitFlag and ParamPID are left out on purpose of the null cases: this is the
  // only element that "IsNull(FloorID)" finds.
  Add(*element, {{"ID", 13},
                 {"ElementTypeID", 3},
                 {"Name", "B1"},
                 {"Description", "现浇板 C30"},
                 {"Qty", 6.0}});
  // Elements 10 and 12 both total 3, from two items and from one, while 11 and 13 have no items at
  // all.
  Add(*item, {{"ID", 100}, {"ElementID", 10}, {"Amount", 1.0}});
  Add(*item, {{"ID", 101}, {"ElementID", 10}, {"Amount", 2.0}});
  Add(*item, {{"ID", 102}, {"ElementID", 12}, {"Amount", 3.0}});
}

// Each call returns a new model, so a test may edit or undo freely without affecting another.
inline std::shared_ptr<IZEBModel> Takeoff(bool undoable = true) {
  auto model = TakeoffSchema(undoable);
  model->SetState(TZEBState::Load);
  FillTakeoff(*model);
  model->SetState(TZEBState::Ready);
  return model;
}

// Keeps the order and any duplicates of the list, so comparing the result checks the order of rows
// too.
inline std::vector<int> IdsOf(const IZEBRecordList& list) {
  std::vector<int> ids;
  for (int i = 0; i < list.Count(); ++i) ids.push_back(list.Item(i)->ID());
  return ids;
}

}  // namespace zeb::test
