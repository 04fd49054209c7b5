// The postfix of an element whose section is a parametric one names that section, by the
// section object its Element row carries, once the parametric frame has started.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/core/element_postfix.h"
#include "model/core/multi_select_data.h"
#include "model/core/takeoff_fixture.h"
#include "model/param/param_startup.h"

namespace mxt::test {
namespace {

TEST(SectionPostfix, NamesTheSectionObjectTheElementRowCarries) {
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("Business");
  AddTypeTable(*db);
  auto element = db->CreateTable("Element")->Schema();
  Key(*element, "ElementID");
  Ref(*element, "ElementTypeID", "ElementTypeDict");
  Data(*element, "Postfix", kShort);
  Data(*element, "AddinInfo", kShort);
  auto geo = db->CreateTable("Beam_GEO")->Schema();
  Key(*geo, "ID");
  Ref(*geo, "ElementID", "Element");
  ExtProp(*geo->Fields().Add(zeb::TZEBFieldKind::fkEnum, "SectionTypeID", kInt), "OrderNum", "1");
  model->SetState(zeb::TZEBState::Ready);
  AddRow(*model->FindTable("Business", "ElementTypeDict"), {{"ID", 15}, {"Code", "Beam"}});
  auto row = AddRow(*model->FindTable("Business", "Element"),
                    {{"ID", 1}, {"ElementTypeID", 15}, {"AddinInfo", "SectionTypeID"}});
  AddRow(*model->FindTable("Business", "Beam_GEO"), {{"ElementID", 1}, {"SectionTypeID", 4}});
  auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
  TMXTMultiPolygon2dEx section(std::move(polygon), {0, 0});
  section.SetName("L形截面");
  row->SetUserObject(&section);

  {
    MXTParamModelStartup::TScope startup;
    MXTCommonUtils::UpdateElementPostfix(row, nullptr);
    EXPECT_EQ(row->GetAsString("Postfix"), "L形截面");
  }
  // A row without a section object gives no part.
  row->SetUserObject(nullptr);
  MXTParamModelStartup::TScope startup;
  MXTCommonUtils::UpdateElementPostfix(row, nullptr);
  EXPECT_EQ(row->GetAsString("Postfix"), "");
}

}  // namespace
}  // namespace mxt::test
