#pragma once

// A system model whose "DisplayStyle" rows a test writes by hand, a takeoff model with an own
// "DisplayStyle" table, and elements of it to style.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/takeoff_fixture.h"
#include "view/element/display_style_service.h"

namespace view::test {

using mxt::test::AddElement;
using mxt::test::AddRow;
using mxt::test::Data;
using mxt::test::Key;
using mxt::test::TElementRows;
using mxt::test::TTestEDO;

// One default row: type, match expression, border and solid colour, opacity.
struct TStyleRow {
  int ID;
  int Type;
  const char* Expr;
  int Border = 0;
  int Solid = 0;
  int Transparent = 100;
};

inline std::shared_ptr<zeb::IZEBModel> SystemStyles(const std::vector<TStyleRow>& rows) {
  auto model = mxt::test::Engine()->CreateModel(true);
  auto styles = model->CreateDatabase("DB")->CreateTable("DisplayStyle")->Schema();
  Key(*styles, "ID");
  Data(*styles, "ElementTypeID", mxt::test::kInt);
  Data(*styles, "MatchExpr", mxt::test::kShort);
  for (const char* name : {"BorderColor", "FillColor", "FillStyle", "SolidColor", "Transparent"})
    Data(*styles, name, mxt::test::kInt);
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("DisplayStyle");
  for (const TStyleRow& r : rows)
    AddRow(*table, {{"ID", r.ID},
                    {"ElementTypeID", r.Type},
                    {"MatchExpr", r.Expr},
                    {"BorderColor", r.Border},
                    {"FillColor", 0},
                    {"FillStyle", 0},
                    {"SolidColor", r.Solid},
                    {"Transparent", r.Transparent}});
  return model;
}

// The takeoff model of the element tests with an own-style table, the walls' InnerOuterFlag
// and the composite details that may point to own styles too.
inline std::shared_ptr<zeb::IZEBModel> StyledTakeoffModel(bool withStyleTable = true) {
  auto model = mxt::test::TakeoffModel();
  model->SetState(zeb::TZEBState::Design);
  auto db = model->Database(0);
  if (withStyleTable) {
    auto own = db->CreateTable("DisplayStyle")->Schema();
    Key(*own, "DisplayStyleID");
    for (const char* name : {"BorderColor", "FillColor", "FillStyle", "SolidColor", "Transparent"})
      Data(*own, name, mxt::test::kInt);
    auto details = db->CreateTable("CompositeElementDetail")->Schema();
    Key(*details, "ID");
    Data(*details, "DisplayStyleID", mxt::test::kInt);
  }
  model->FindTable("Business", "Wall_MXT")
      ->Schema()
      ->Fields()
      .Add(zeb::TZEBFieldKind::fkNormalData, "InnerOuterFlag", mxt::test::kInt);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

class TStyleFixture : public ::testing::Test {
 protected:
  // An element of the model's wall rows standing as an element of type, with its material.
  TTestEDO& Element(int id, int type, const std::string& material = "现浇混凝土",
                    int innerOuter = 0) {
    TElementRows rows = AddElement(*Project, id, 0, 1, "E" + std::to_string(id));
    rows.Mxt->SetAsString("Material", material);
    rows.Mxt->SetAsInteger("InnerOuterFlag", innerOuter);
    Rows.push_back(rows);
    Elements.push_back(mxt::test::MakeEDO(rows));
    Elements.back()->FTypeID = type;
    return *Elements.back();
  }
  std::shared_ptr<zeb::IZEBTable> OwnTable() const { return Project->FindTable("DisplayStyle"); }

  std::shared_ptr<zeb::IZEBModel> Project = StyledTakeoffModel();
  std::vector<TElementRows> Rows;
  std::vector<std::unique_ptr<TTestEDO>> Elements;
};

}  // namespace view::test
