/*
 * Builds a small engine model and turns the linker's row list into text, so that a test can
 * compare a whole list with literal strings. BuildLinkerModel defines the tables first, switches
 * the model to Load to append the rows and to Ready to hand it over; a linker then binds views of
 * these tables and RowTexts prints what it built. Row names such as T1.1 repeat the position in
 * the tree, which makes a misplaced row easy to spot.
 */
#pragma once

// A model for the multi-view linker: masters, details that refer to them (one whose master
// is gone), a tree table whose rows also belong to masters (one with a parent that is gone),
// and a property table. References are not checked, so the missing masters can stay.

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/engine_loader.h"
#include "ui/grids/multi_view_linker.h"

namespace grids::test {

struct TLinkerModel {
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBTable> Master;
  std::shared_ptr<zeb::IZEBTable> Detail;
  std::shared_ptr<zeb::IZEBTable> Tree;
  std::shared_ptr<zeb::IZEBTable> Props;
};

inline void AddForeignKey(zeb::IZEBTable& table, const std::string& name,
                          const std::string& refTable) {
  auto key = table.Schema()->Fields().Add(zeb::TZEBFieldKind::fkForeignKey, name);
  // The properties are changed on a local copy, so they take effect with SetProps and not before.
  auto props = key->Props();
  props.RefTableName = refTable;
  props.CheckReferences = false;
  key->SetProps(props);
}

// Appends a row; a parent or master of 0 stays null.
inline std::shared_ptr<zeb::IZEBRecord> AddRow(zeb::IZEBTable& table, int id,
                                               const std::string& name,
                                               std::vector<std::pair<std::string, int>> keys = {}) {
  auto row = table.NewRecord();
  row->SetID(id);
  // The fields are set on the record that Append returns, so the variable is replaced; the ID is
  // given before the row enters the table.
  row = table.Append(row);
  row->SetAsString("Name", name);
  for (const auto& [field, value] : keys) {
    if (value != 0) row->SetAsInteger(field, value);
  }
  return row;
}

inline TLinkerModel BuildLinkerModel(bool undoable = false) {
  using zeb::TZEBDataType;
  using zeb::TZEBFieldKind;
  TLinkerModel m;
  m.Model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(undoable);
  auto db = m.Model->CreateDatabase("DB");
  m.Master = db->CreateTable("Master");
  m.Master->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  m.Master->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Name",
                                   TZEBDataType::dtShortString);
  m.Master->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Num", TZEBDataType::dtInteger);

  m.Detail = db->CreateTable("Detail");
  m.Detail->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  AddForeignKey(*m.Detail, "MasterID", "Master");
  m.Detail->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Name",
                                   TZEBDataType::dtShortString);

  m.Tree = db->CreateTable("Tree");
  m.Tree->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  AddForeignKey(*m.Tree, "MasterID", "Master");
  // Refers to its own table, which makes the parent chain; a row may leave either key null.
  AddForeignKey(*m.Tree, "ParentID", "Tree");
  m.Tree->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
  m.Tree->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Code", TZEBDataType::dtInteger);
  m.Tree->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Icon", TZEBDataType::dtInteger);

  m.Props = db->CreateTable("Props", zeb::TZEBTableKind::Property);
  m.Props->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  m.Props->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);

  m.Model->SetState(zeb::TZEBState::Load);
  AddRow(*m.Master, 1, "M1");
  AddRow(*m.Master, 2, "M2");
  AddRow(*m.Master, 3, "M3");
  // The details of masters 1 and 2 are interleaved, so a row list grouped by master is visibly
  // different from the table's order. Likewise T1.2 comes after T2.
  AddRow(*m.Detail, 1, "D1a", {{"MasterID", 1}});
  AddRow(*m.Detail, 2, "D2a", {{"MasterID", 2}});
  AddRow(*m.Detail, 3, "D1b", {{"MasterID", 1}});
  AddRow(*m.Detail, 4, "Dx", {{"MasterID", 99}});
  AddRow(*m.Tree, 1, "T1", {{"MasterID", 1}});
  AddRow(*m.Tree, 2, "T1.1", {{"MasterID", 1}, {"ParentID", 1}});
  AddRow(*m.Tree, 3, "T1.1.1", {{"MasterID", 1}, {"ParentID", 2}});
  AddRow(*m.Tree, 4, "T2", {{"MasterID", 2}});
  AddRow(*m.Tree, 5, "T1.2", {{"MasterID", 1}, {"ParentID", 1}});
  AddRow(*m.Tree, 6, "Tlost", {{"ParentID", 77}});
  AddRow(*m.Props, 1, "P");
  // Views can be bound from here on; the linker refuses a view whose table is not running.
  m.Model->SetState(zeb::TZEBState::Ready);
  return m;
}

// One row as "name@depth.level^parent", "*" when a later sibling follows; header and total
// rows as H<n> / T<n> of their view's table name.
inline std::string RowText(const TZEBMultiViewLinker& linker, int index) {
  const TZEBLinkerRowNode& row = *linker.RowNodes().GetItem(index);
  std::string name;
  const std::string table = linker.ViewNodes().GetItem(row.ViewIndex)->Table()->Name();
  // The kind decides which accessor may be called: GetRecord raises on a header row. For header
  // and total rows the index counts within the view's own setting, from 0.
  switch (row.Kind) {
    case TZEBLinkerRowKind::Record:
      name = row.GetRecord()->GetAsString("Name");
      break;
    case TZEBLinkerRowKind::Header:
      name = table + ".H" + std::to_string(row.ExpandIndex);
      break;
    case TZEBLinkerRowKind::Total:
      name = table + ".T" + std::to_string(row.ExpandIndex);
      break;
  }
  return name + "@" + std::to_string(row.Depth) + "." + std::to_string(row.Level) + "^" +
         std::to_string(row.ParentRow) + (row.HasNextSibling ? "*" : "");
}

inline std::vector<std::string> RowTexts(const TZEBMultiViewLinker& linker) {
  std::vector<std::string> rows;
  for (int i = 0; i < linker.RowNodes().GetCount(); ++i) rows.push_back(RowText(linker, i));
  return rows;
}

}  // namespace grids::test
