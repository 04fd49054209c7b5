#pragma once

// A takeoff model with the tables the project state and the floor manager read, and a
// project that holds it.
//
//   Business.Floor               FloorID, RegionID, StructuralElevation, Height, StdFloorCount
//   Business.Element             ElementID, ElementTypeID
//   Business.OtherRegionDisplay  ID, FloorID, DisplayFloorID, IsAuto
//   Business.ProjInfo            ID, ScreenAngle, NormCalcRule, BillCalcRule (one row)

#include <memory>
#include <string>

#include "engine/model.h"
#include "engine/table.h"
#include "framework/framework_project.h"
#include "model/core/takeoff_fixture.h"

namespace mxt::test {

inline std::shared_ptr<zeb::IZEBModel> StateModel() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  AddFloorTable(*db);
  auto element = db->CreateTable("Element")->Schema();
  Key(*element, "ElementID");
  Data(*element, "ElementTypeID", kInt);
  auto display = db->CreateTable("OtherRegionDisplay")->Schema();
  Key(*display, "ID");
  Data(*display, "FloorID", kInt);
  Data(*display, "DisplayFloorID", kShort);
  Data(*display, "IsAuto", kBool);
  auto info = db->CreateTable("ProjInfo")->Schema();
  Key(*info, "ID");
  Data(*info, "ScreenAngle", kFloat);
  Data(*info, "NormCalcRule", kInt);
  Data(*info, "BillCalcRule", kInt);
  // The schema is finished before this switch, and the first row goes in after it.
  model->SetState(zeb::TZEBState::Ready);
  // The project row starts with an angle of 0.5, which the screen angle test expects to read. The
  // two rule columns are left without a value.
  AddRow(*model->FindTable("Business", "ProjInfo"), {{"ID", 1}, {"ScreenAngle", 0.5}});
  return model;
}

// The elevation is given in the unit of the table: the state tests store 3.6 here and read 3600
// from the project state.
inline std::shared_ptr<zeb::IZEBRecord> AddFloor(zeb::IZEBModel& model, int id, int region,
                                                 double elevation, double height, int count = 1) {
  return AddRow(*model.FindTable("Business", "Floor"), {{"ID", id},
                                                        {"RegionID", region},
                                                        {"StructuralElevation", elevation},
                                                        {"Height", height},
                                                        {"StdFloorCount", count}});
}

inline std::shared_ptr<zeb::IZEBRecord> AddElement(zeb::IZEBModel& model, int id, int type) {
  // The key is passed as "ID" although the column was declared as ElementID. The floor helper does
  // the same with its own key.
  return AddRow(*model.FindTable("Business", "Element"), {{"ID", id}, {"ElementTypeID", type}});
}

class TTestProject : public orva::IORVAProject {
 public:
  explicit TTestProject(std::shared_ptr<zeb::IZEBModel> model) : Model(std::move(model)) {}
  bool IsNew() const override { return false; }
  // Returns the same flag as IsModified, so a test cannot set the two apart.
  bool NeedsSave() const override { return Modified; }
  std::string GetFileName() const override { return {}; }
  bool IsModified() const override { return Modified; }
  std::string GetDescription() const override { return {}; }
  orva::TORVAProjectFileMgr* GetFileMgr() const override { return nullptr; }
  // Saving does nothing and leaves Modified as it was, so a flag once set stays set until
  // SetModified(false) is called.
  void Save() override {}
  void SaveAs(const std::string&) override {}
  // Hands out shared ownership of the one model given to the constructor, so rows a test adds
  // later are seen by the code under test as well.
  std::shared_ptr<zeb::IZEBModel> GetModel() const override { return Model; }
  std::string GetLogFileName() const override { return {}; }
  void SetModified(bool value) override { Modified = value; }
  void Close() override {}

  std::shared_ptr<zeb::IZEBModel> Model;
  bool Modified = false;
};

}  // namespace mxt::test
