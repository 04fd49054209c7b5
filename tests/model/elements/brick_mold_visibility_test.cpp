/*
 * Checks that a drawn element's brick mould thickness counts as visible only when its type's
 * property table has a visibility rule and the element's own row satisfies it. A helper builds an
 * in-memory model with the tables and type rows; the test then adds element, drawing and property
 * rows, wraps them in an element object and asks for the visibility.
 */
#include <gtest/gtest.h>

#include "engine/table.h"
#include "model/core/edo_materials.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/custom_model_element.h"

namespace mxt::test {
namespace {

// Beams whose property table carries the mould thickness and its visibility rule; columns
// whose table has the thickness but no rule.
std::shared_ptr<zeb::IZEBModel> MouldModel() {
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("Business");
  AddTypeTable(*db);
  AddFloorTable(*db);
  AddElementTable(*db);
  AddEDOTable(*db);
  auto beam = db->CreateTable("Beam_GEO")->Schema();
  Key(*beam, "ID");
  Ref(*beam, "ElementID", "Element");
  Data(*beam, "BrickMoldThickness", kInt);
  Data(*beam, "SectionTypeID", kInt);
  auto rule = beam->ExtPropDefs()->Add();
  rule->SetCode("BrickMoldThickness");
  // The condition after the first equals sign is tested on the beam's own row: SectionTypeID 1
  // shows the thickness, 0 hides it.
  rule->SetValue("VisibleFlag=SectionTypeID = 1");
  auto column = db->CreateTable("Column_GEO")->Schema();
  Key(*column, "ID");
  Ref(*column, "ElementID", "Element");
  Data(*column, "BrickMoldThickness", kInt);
  // All tables are declared before the state turns Ready; rows go in afterwards.
  model->SetState(zeb::TZEBState::Ready);
  AddRow(*model->FindTable("Business", "ElementTypeDict"), {{"ID", 15}, {"Code", "Beam"}});
  AddRow(*model->FindTable("Business", "ElementTypeDict"), {{"ID", 25}, {"Code", "Column"}});
  AddRow(*model->FindTable("Business", "Floor"), {{"ID", 1}, {"RegionID", 1}});
  return model;
}

TEST(BrickMoldThickness, VisibleWhenTheTableRuleHoldsOnTheRow) {
  auto model = MouldModel();
  struct TCase {
    int Type;
    int SectionType;
    bool Visible;
  };
  // The column's section type 1 is never stored, as Column_GEO has no such field; a thickness of
  // 120 without a rule stays hidden.
  const TCase cases[] = {{15, 1, true}, {15, 0, false}, {25, 1, false}};
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(id);
    // Raised after the trace, so a failure reports the case index from 0 while row IDs start at 1.
    ++id;
    TElementRows rows;
    rows.Element = AddRow(*model->FindTable("Business", "Element"),
                          {{"ID", id}, {"ElementTypeID", c.Type}, {"FloorID", 1}});
    rows.EDO = AddRow(*model->FindTable("Business", "ElementDrawObj"),
                      {{"ID", id * 10}, {"ElementID", id}, {"FloorID", 1}});
    // The property row is not put in rows; only ElementID links it to the element.
    if (c.Type == 15)
      AddRow(*model->FindTable("Business", "Beam_GEO"),
             {{"ElementID", id}, {"BrickMoldThickness", 120}, {"SectionTypeID", c.SectionType}});
    else
      AddRow(*model->FindTable("Business", "Column_GEO"),
             {{"ElementID", id}, {"BrickMoldThickness", 120}});
    TMXTCustomModelEdo edo;
    edo.Create(nullptr, nullptr, PropValuesOf(rows));
    EXPECT_EQ(MXTEDOCommon::IsBrickMoldThicknessVisible(edo), c.Visible);
  }
  // An element without the property.
  TElementRows rows;
  // Type 15 has the rule, but element 9 gets no Beam_GEO row for it to hold on.
  rows.Element = AddRow(*model->FindTable("Business", "Element"),
                        {{"ID", 9}, {"ElementTypeID", 15}, {"FloorID", 1}});
  rows.EDO = AddRow(*model->FindTable("Business", "ElementDrawObj"),
                    {{"ID", 90}, {"ElementID", 9}, {"FloorID", 1}});
  TMXTCustomModelEdo edo;
  edo.Create(nullptr, nullptr, PropValuesOf(rows));
  EXPECT_FALSE(MXTEDOCommon::IsBrickMoldThicknessVisible(edo));
}

}  // namespace
}  // namespace mxt::test
