/*
 * Builds the in-memory models that the report tests read from. Engine supplies a fresh engine,
 * AddField adds a field together with its caption and enumeration text, and PartModel uses both to
 * produce a ready model with three filled rows. Tests that need other tables combine the first two
 * themselves.
 */
#pragma once

// Small models for the report tests.
//
//   DB.Part     ID, Kind (enum 柱/梁/板), Name, Shape (enum 矩形/圆形), Qty (expression),
//               Extra (unstored type): three rows
//   DB.Sub      ID, Amount: rows made by the tests

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"

namespace lur::test {

using namespace zeb;

inline std::shared_ptr<IZEBEngine> Engine() {
  std::shared_ptr<IZEBEngine> engine;
  ZEBCreateEngine(&engine);
  return engine;
}

// Enumeration entries are separated by CR LF, and a stored value is the entry's index from 0. The
// properties are changed in a copy and take effect through SetProps.
inline std::shared_ptr<IZEBFieldSchema> AddField(IZEBTableSchema& schema, TZEBFieldKind kind,
                                                 const std::string& name, TZEBDataType type,
                                                 const std::string& caption,
                                                 const std::string& enumText = "") {
  auto field = schema.Fields().Add(kind, name, type);
  auto props = field->Props();
  props.Caption = caption;
  props.EnumText = enumText;
  field->SetProps(props);
  return field;
}

inline std::shared_ptr<IZEBModel> PartModel() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("DB");
  auto table = db->CreateTable("Part");
  auto schema = table->Schema();
  auto props = schema->Props();
  props.Caption = "构件";
  schema->SetProps(props);
  AddField(*schema, TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "编号");
  AddField(*schema, TZEBFieldKind::fkEnum, "Kind", TZEBDataType::dtByte, "类别", "柱\r\n梁\r\n板");
  AddField(*schema, TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString, "名称");
  AddField(*schema, TZEBFieldKind::fkEnum, "Shape", TZEBDataType::dtByte, "形状", "矩形\r\n圆形");
  AddField(*schema, TZEBFieldKind::fkExpr, "Qty", TZEBDataType::dtFloat, "数量");
  AddField(*schema, TZEBFieldKind::fkNormalData, "Extra", TZEBDataType::dtUnstored, "其他");
  // The schema is complete before this point; rows are added only once the model is ready.
  model->SetState(TZEBState::Ready);
  const char* names[] = {"KZ1", "L1", "B1"};
  const char* exprs[] = {"1+2", "2.5*2", "7"};
  for (int i = 0; i < 3; ++i) {
    auto row = table->NewRecord();
    row->SetValue("ID", i + 1);
    row->SetValue("Kind", i);
    row->SetValue("Name", names[i]);
    // Shape alternates 0, 1, 0, so the rows read 柱/矩形, 梁/圆形, 板/矩形, with quantities 3, 5 and 7 from
    // their expressions.
    row->SetValue("Shape", i % 2);
    // Continue with the record Append returns, as the expression belongs to the row in the table.
    row = table->Append(row);
    row->Field("Qty")->SetExprText(exprs[i]);
  }
  return model;
}

}  // namespace lur::test
