#pragma once

// The two schedules of the sample plan drawing read as a user reads them: side A of the
// sample with the plan drawing at its own coordinates, its first floor without the door,
// window and column types the schedules list, the table command run from its action, a box
// dragged round each schedule and the right click that identifies it. The mapping dialog is
// a stand-in that answers OK on the mapping it was opened with, unless a test installs the
// real one after SetUp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cad/cad_identifiers.h"
#include "cad/cad_plan_identify_fixture.h"
#include "cad/cad_schedule_identifiers.h"
#include "cad/cad_table_identifier.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/model_db_utils.h"

#ifdef ZEB_PLANS_DIR
namespace mxt::test {

constexpr char kPlanScheduleLayer[] = "TABLE";

// Accepts the automatic mapping and remembers what it showed.
class TPlanScheduleDialog : public IMXTTableMappingDialog {
 public:
  explicit TPlanScheduleDialog(std::vector<std::vector<std::string>>* shown) : FShown(shown) {}
  void SetCaption(const std::string&) override {}
  std::vector<std::string>& TypeNames() override { return FTypes; }
  void Bind(TMXTCADTableIdentifier* identifier) override {
    FIdentifier = identifier;
    const int rows = identifier->GetCellRowCount();
    FMapping.assign(static_cast<std::size_t>((rows > 0 ? identifier->GetColumnCount() : 0) + 1),
                    -1);
  }
  std::vector<std::string>& FieldNames() override { return FFields; }
  std::vector<int>& Mapping() override { return FMapping; }
  void SetFieldFilter(TMXTTableFieldFilter) override {}
  void ShowRegions(const std::vector<std::string>&, const std::string& selected) override {
    FRegion = selected;
    FRegions = true;
  }
  void HideRegions() override { FRegions = false; }
  bool RegionsShown() const override { return FRegions; }
  std::string RegionText() const override { return FRegion; }
  bool ExecuteModal() override {
    // The grid as the dialog shows it: the mapped field over each column, then the rows.
    std::vector<std::string> header;
    for (std::size_t j = 0; j + 1 < FMapping.size(); ++j)
      header.push_back(FMapping[j] < 0 ? "" : FFields.at(static_cast<std::size_t>(FMapping[j])));
    FShown->push_back(header);
    for (int r = 0; r < FIdentifier->GetRowCount(); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < FIdentifier->GetColumnCount(); ++c)
        row.push_back(FIdentifier->GetCellText(r, c));
      if (FTypes.size() > 0) row.push_back(FTypes.at(FIdentifier->GetRowTypes().at(r)));
      FShown->push_back(row);
    }
    return true;
  }

 private:
  std::vector<std::vector<std::string>>* FShown;
  TMXTCADTableIdentifier* FIdentifier = nullptr;
  std::vector<std::string> FTypes, FFields;
  std::vector<int> FMapping;
  std::string FRegion;
  bool FRegions = false;
};

class TCADPlanScheduleTest : public TCADPlanIdentifyTest {
 protected:
  void SetUp() override {
    TCADPlanIdentifyTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterScheduleIdentifiers();
    MXTIdentifyCADTable::SetMappingDialogMaker(
        [this](std::shared_ptr<zeb::IZEBModel>, std::shared_ptr<zeb::IZEBModel>) {
          return std::make_unique<TPlanScheduleDialog>(&Shown);
        });
    // The floor as it stood before its schedules were read: none of the types they list.
    std::set<std::string> listed;
    for (TMXTCADTextEDO* text : ScheduleTexts()) listed.insert(text->GetText());
    auto elements = Model->FindTable("Business", "Element");
    std::set<std::int32_t> doomed;
    for (int i = 0; i < elements->Count(); ++i) {
      auto row = elements->Item(i);
      const int type = row->GetAsInteger("ElementTypeID");
      if (row->GetAsInteger("FloorID") == kPlanFloor && (type == 4 || type == 5 || type == 25) &&
          listed.count(row->GetAsString("Description")))
        doomed.insert(row->ID());
    }
    ASSERT_FALSE(doomed.empty());
    for (TMXTElementDrawObj* edo : OnFloor({4, 5, kColumnTypeID}))
      if (doomed.count(MXTElementDrawObj::GetElementID(*edo))) edo->Delete(0);
    for (std::int32_t id : doomed)
      if (auto row = elements->ByID(id)) row->Delete();
    Model->TakePendingCommand();
  }
  void TearDown() override {
    TMXTCADHoleTableIdentifierMaker::SetMaker(nullptr);
    TMXTCADColumnTableIdentifierMaker::SetMaker(nullptr);
    MXTIdentifyCADTable::SetMappingDialogMaker(nullptr);
    TCADPlanIdentifyTest::TearDown();
  }

  std::vector<TMXTCADTextEDO*> ScheduleTexts() const {
    std::vector<TMXTCADTextEDO*> texts;
    TMXTCADLayer* layer = Drawing->GetLayers()->FindLayer(kPlanScheduleLayer);
    for (int i = 0; layer && i < layer->GetCount(); ++i)
      if (auto* text = dynamic_cast<TMXTCADTextEDO*>(layer->GetEdo(i))) texts.push_back(text);
    return texts;
  }
  geom::THVNVector2d TitleAt(const std::string& title) const {
    for (TMXTCADTextEDO* text : ScheduleTexts())
      if (text->GetText() == title) return text->GetBoxCenter();
    ADD_FAILURE() << "no title " << title;
    return {};
  }
  // The world box a user drags round the schedule under the title: its own lines and its
  // title, with a little room. The next title bounds the lines from below.
  geom::THVNBox2d ScheduleBox(const std::string& title, const std::string& next) const {
    const double top = TitleAt(title).Y;
    const double floor = next.empty() ? -1e300 : TitleAt(next).Y + 300;
    double minX = 1e300, maxX = -1e300, minY = 1e300;
    TMXTCADLayer* layer = Drawing->GetLayers()->FindLayer(kPlanScheduleLayer);
    for (int i = 0; layer && i < layer->GetCount(); ++i) {
      auto* line = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
      if (!line) continue;
      const TMXTBox3d box = line->GetBox();
      if (box.MaxY > top || box.MinY < floor) continue;
      minX = std::min(minX, box.MinX);
      maxX = std::max(maxX, box.MaxX);
      minY = std::min(minY, box.MinY);
    }
    return {minX - 100, minY - 100, maxX + 100, top + 300};
  }
  // The table command run from its action; a box dragged round the world box, then the right
  // click that identifies what the box selected.
  void IdentifySchedule(const std::string& actionClass, const geom::THVNBox2d& box) {
    Run(actionClass);
    ASSERT_FALSE(ActionView.Started.empty());
    // The view shows 10 mm a pixel with y upwards.
    auto screen = [](double x, double y) {
      return TMXTScreenPoint{static_cast<int>(std::lround(x / 10)),
                             static_cast<int>(std::lround((1000 - y) / 10))};
    };
    ActionView.Drag(screen(box.X1, box.Y2), screen(box.X2, box.Y1));
    // Without a scene the box child cannot pick what the view draws: the drawing's objects
    // the box crosses are what the view would have selected.
    const auto& selection = Project->GetEDOContainer()->GetSelSetService();
    if (selection->GetCount() == 0)
      for (TMXTElementDrawObj* edo : Drawing->FindVisibleEdosInRect(box.X1, box.Y1, box.X2, box.Y2))
        selection->Add(edo, true);
    Selected = selection->GetCount();
    ActionView.RightClick();
    EXPECT_EQ(ActionView.Root->GetChildState(), nullptr) << "the command ends after its table";
  }
  // The types of the floor of that kind, by name.
  std::map<std::string, TElementRecords> TypesOnFloor(int typeID) const {
    std::map<std::string, TElementRecords> types;
    auto elements = Model->FindTable("Business", "Element");
    for (int i = 0; i < elements->Count(); ++i) {
      auto row = elements->Item(i);
      if (row->GetAsInteger("ElementTypeID") == typeID &&
          row->GetAsInteger("FloorID") == kPlanFloor)
        types[row->GetAsString("Description")] = MXTModelDBUtils::GetElementPropRecords(row);
    }
    return types;
  }
  static std::string Geo(const TElementRecords& records, const char* field) {
    return records.size() > 1 && records[1] && records[1]->HasField(field)
               ? records[1]->GetAsString(field)
               : "<none>";
  }

  std::vector<std::vector<std::string>> Shown;
  int Selected = 0;
};

}  // namespace mxt::test
#endif
