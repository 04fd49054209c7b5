#pragma once

// A small model for the data-source tests and helpers to read rows back.
//
//   DB.A   ID, Name                         masters a1 (1), a2 (2)
//   DB.B   ID, AID -> A, Name               details b11, b12 (of a1), b21 (of a2)
//   DB.T   ID, PID -> T (unchecked), Name   a tree: r1, r2 under r1, r3 under r2, r4 root
//   DB.C   ID, AID -> A, PID -> C, Name     tree details: c1, c2 under c1 (of a1), c3 (of a2)
//   DB.P   ID, Name  (property table)       one record p
//   DB.D   ID, PID -> P, Name               d1, d2 (of p), d3 (none)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/data_source.h"

namespace zeb::test {

inline std::shared_ptr<IZEBModel> DataSourceModel() {
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("DB");
  auto a = db->CreateTable("A")->Schema();
  AddKeyed(*a);
  AddData(*a, "Name", TZEBDataType::dtShortString);
  auto b = db->CreateTable("B")->Schema();
  AddKeyed(*b);
  AddRef(*b, "AID", "A");
  AddData(*b, "Name", TZEBDataType::dtShortString);
  AddData(*b, "Qty", TZEBDataType::dtFloat);
  auto t = db->CreateTable("T")->Schema();
  AddKeyed(*t);
  AddRef(*t, "PID", "T");
  {
    auto props = t->Fields().Find("PID")->Props();
    props.CheckReferences = false;  // a parent outside the table is allowed here
    t->Fields().Find("PID")->SetProps(props);
  }
  AddData(*t, "Name", TZEBDataType::dtShortString);
  auto c = db->CreateTable("C")->Schema();
  AddKeyed(*c);
  AddRef(*c, "AID", "A");
  AddRef(*c, "PID", "C");
  AddData(*c, "Name", TZEBDataType::dtShortString);
  auto p = db->CreateTable("P", TZEBTableKind::Property)->Schema();
  AddKeyed(*p);
  AddData(*p, "Name", TZEBDataType::dtShortString);
  auto d = db->CreateTable("D")->Schema();
  AddKeyed(*d);
  AddRef(*d, "PID", "P");
  AddData(*d, "Name", TZEBDataType::dtShortString);

  model->SetState(TZEBState::Load);
  auto A = model->FindTable("DB", "A");
  auto B = model->FindTable("DB", "B");
  auto T = model->FindTable("DB", "T");
  auto C = model->FindTable("DB", "C");
  auto P = model->FindTable("DB", "P");
  auto D = model->FindTable("DB", "D");
  Add(*A, {{"ID", 1}, {"Name", "a1"}});
  Add(*A, {{"ID", 2}, {"Name", "a2"}});
  Add(*B, {{"ID", 11}, {"AID", 1}, {"Name", "b11"}, {"Qty", 1.0}});
  Add(*B, {{"ID", 21}, {"AID", 2}, {"Name", "b21"}, {"Qty", 2.0}});
  Add(*B, {{"ID", 12}, {"AID", 1}, {"Name", "b12"}, {"Qty", 3.0}});
  Add(*T, {{"ID", 1}, {"Name", "r1"}});
  Add(*T, {{"ID", 3}, {"PID", 2}, {"Name", "r3"}});
  Add(*T, {{"ID", 2}, {"PID", 1}, {"Name", "r2"}});
  Add(*T, {{"ID", 4}, {"Name", "r4"}});
  Add(*C, {{"ID", 1}, {"AID", 1}, {"Name", "c1"}});
  Add(*C, {{"ID", 2}, {"AID", 1}, {"PID", 1}, {"Name", "c2"}});
  Add(*C, {{"ID", 3}, {"AID", 2}, {"Name", "c3"}});
  Add(*P, {{"ID", 1}, {"Name", "p"}});
  Add(*D, {{"ID", 1}, {"PID", 1}, {"Name", "d1"}});
  Add(*D, {{"ID", 2}, {"PID", 1}, {"Name", "d2"}});
  Add(*D, {{"ID", 3}, {"Name", "d3"}});
  model->SetState(TZEBState::Ready);
  return model;
}

inline std::shared_ptr<IZEBTable> Table(const std::shared_ptr<IZEBModel>& model,
                                        const std::string& name) {
  return model->FindTable("DB", name);
}

// A view of the whole table, or one the data source has to serve from hashes of its own
// records (it is ordered, so it is no whole-table view).
inline std::shared_ptr<IZEBView> ViewOf(const std::shared_ptr<IZEBModel>& model,
                                        const std::string& name, bool hashed = false) {
  return Table(model, name)->View("", nullptr, hashed ? "ID" : "");
}

// The rows as "name:Level/TreeLevel" texts.
inline std::vector<std::string> RowTexts(TZEBDataSource& ds) {
  std::vector<std::string> out;
  auto& rows = ds.GetRowNodes();
  for (int i = 0; i < rows.GetCount(); ++i) {
    auto* row = rows.GetItem(i);
    out.push_back(row->Record->GetAsString("Name") + ":" + std::to_string(row->Level) + "/" +
                  std::to_string(row->TreeLevel));
  }
  return out;
}

inline std::vector<std::string> Names(TZEBDataSource& ds) {
  std::vector<std::string> out;
  auto& rows = ds.GetRowNodes();
  for (int i = 0; i < rows.GetCount(); ++i)
    out.push_back(rows.GetItem(i)->Record->GetAsString("Name"));
  return out;
}

// The association infos as "H|T name-of-view-table@row".
inline std::vector<std::string> AssocTexts(TZEBDataSource& ds) {
  std::vector<std::string> out;
  for (int i = 0; i < ds.GetAssocInfoCount(); ++i) {
    auto* info = ds.GetAssocInfo(i);
    out.push_back(std::string(info->IsHeader() ? "H " : "T ") + info->ViewNode->Table->Name() +
                  "@" + std::to_string(info->RowIndex));
  }
  return out;
}

inline std::string CurrentName(TZEBDataSource& ds) {
  auto record = ds.GetCurrentRecord();
  return record ? record->GetAsString("Name") : "-";
}

}  // namespace zeb::test
