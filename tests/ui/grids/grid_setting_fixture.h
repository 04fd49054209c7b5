/*
 * Builds a small engine model and hands back shared pointers to it and its three tables. Fields
 * are declared first, the model is then switched to Load while one master row and one detail row
 * are appended, and it is returned in Ready. MessageOf turns an expected engine failure into its
 * text, so that a test can compare it with a plain string.
 */
#pragma once

// A small model for grid settings: a master table with a field of every category, an
// enumeration, expression, calculated and null-expression fields, an unstored field and a
// nested table; a detail table
// that refers to it; and a property table.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/engine_loader.h"
#include "platform/zeb_exception.h"

namespace grids::test {

struct TGridModel {
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBTable> Master;
  std::shared_ptr<zeb::IZEBTable> Detail;
  std::shared_ptr<zeb::IZEBTable> Props;
};

// The order in which Master's fields are added is part of the contract: the parser tests expect
// each plain field's code to be its position here, from ID at 0 through Name at 1 to Calc at 11
// and NullExpr at 12. A field inserted in the middle shifts the codes after it.
inline TGridModel BuildGridModel() {
  using zeb::TZEBDataType;
  using zeb::TZEBFieldKind;
  TGridModel m;
  m.Model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto db = m.Model->CreateDatabase("DB");
  m.Master = db->CreateTable("Master");
  auto& f = m.Master->Schema()->Fields();
  f.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  f.Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
  f.Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtFloat);
  f.Add(TZEBFieldKind::fkNormalData, "Num", TZEBDataType::dtInteger);
  f.Add(TZEBFieldKind::fkNormalData, "Flag", TZEBDataType::dtBoolean);
  f.Add(TZEBFieldKind::fkNormalData, "When", TZEBDataType::dtDateTime);
  f.Add(TZEBFieldKind::fkNormalData, "Memo", TZEBDataType::dtUnstored);
  auto kind = f.Add(TZEBFieldKind::fkEnum, "Kind", TZEBDataType::dtInteger);
  // auto makes a separate object here, so the change reaches the field only through SetProps; the
  // other fields with properties below follow the same steps.
  auto kindProps = kind->Props();
  kindProps.EnumText = "甲\r\n乙";
  kind->SetProps(kindProps);
  auto expr = f.Add(TZEBFieldKind::fkExpr, "Expr", TZEBDataType::dtFloat);
  auto exprProps = expr->Props();
  exprProps.ExprText = "Qty * 2";
  expr->SetProps(exprProps);
  auto nested = f.Add(TZEBFieldKind::fkNestedTable, "Items");
  nested->NestedSchema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  f.Add(TZEBFieldKind::fkNormalData, "Big", TZEBDataType::dtInt64);
  auto calc = f.Add(TZEBFieldKind::fkCalc, "Calc", TZEBDataType::dtInteger);
  auto calcProps = calc->Props();
  calcProps.CalcExpr = "Num + 1";
  calc->SetProps(calcProps);
  auto nullExpr = f.Add(TZEBFieldKind::fkNullExprData, "NullExpr", TZEBDataType::dtFloat);
  auto nullExprProps = nullExpr->Props();
  nullExprProps.ExprText = "0";
  nullExpr->SetProps(nullExprProps);

  m.Detail = db->CreateTable("Detail");
  auto& d = m.Detail->Schema()->Fields();
  d.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  auto fk = d.Add(TZEBFieldKind::fkForeignKey, "MasterID");
  auto fkProps = fk->Props();
  // The reference is made by table name; it is what lets a path such as "~MasterID.Name" start in
  // Detail and end at a field of Master.
  fkProps.RefTableName = "Master";
  fk->SetProps(fkProps);
  d.Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtFloat);

  m.Props = db->CreateTable("Props", zeb::TZEBTableKind::Property);
  m.Props->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  m.Props->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Title",
                                  TZEBDataType::dtShortString);

  m.Model->SetState(zeb::TZEBState::Load);
  auto row = m.Master->NewRecord();
  row->SetID(1);
  // The values are set on the record that Append returns, not on the one passed in.
  row = m.Master->Append(row);
  row->SetAsString("Name", "一号");
  row->SetAsFloat("Qty", 2.5);
  auto detail = m.Detail->NewRecord();
  detail->SetID(1);
  detail = m.Detail->Append(detail);
  // Points at the master row given ID 1 above.
  detail->SetAsInteger("MasterID", 1);
  m.Model->SetState(zeb::TZEBState::Ready);
  return m;
}

// The message of the EZEBException a call raises, or "" when it raises none.
inline std::string MessageOf(const std::function<void()>& call) {
  // Any other exception type passes through and fails the test.
  try {
    call();
  } catch (const zeb::EZEBException& error) {
    return error.Message();
  }
  return {};
}

}  // namespace grids::test
