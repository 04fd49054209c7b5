#pragma once

// The element difference table over a hand-built comparison of walls, columns and slabs on
// two floors, with fake takeoff models and a fake grid.
//
//   墙  floor 1: Q1 (A 10 / B 20, 体积 6/4 "属性", 面积 2/2), Q2 only in A (11, "位置不匹配",
//           体积 1/0): by 体积 Q2 has the smaller difference (1 < 2) but the larger amplitude
//           (100 % > 50 %)
//       floor 2: Q3 (A 12 / B 21,22, 体积 3/3)
//   柱  floor 1: Z1 (30 / 31), floor 2: Z2 (32 / 33)
//   板  floor 1: B1 (40 / 41)

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/test_temp_folder.h"
#include "compare/results/element_provider.h"
#include "compare/room_relations.h"
#include "group_fixture.h"
#include "results_fixture.h"
#include "ui/grids/grid_control.h"
#include "ui/results/ent_report_table.h"
#include "ui/setup/locate_protocol.h"

namespace vpq::test {

using results::test::TQty;

// What the table asked of the two takeoff models, one text a call.
class TFakeModels : public IVPQEntModelSelection {
 public:
  void Clear() override { Calls.push_back("clear"); }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SelectElements(bool sideA, const std::string& ids) override {
    Calls.push_back(std::string("E") + (sideA ? "A" : "B") + ":" + ids);
  }
  void SelectEDOs(bool sideA, const std::string& ids) override {
    Calls.push_back(std::string("D") + (sideA ? "A" : "B") + ":" + ids);
  }
  std::string EDODescription(bool sideA, std::int32_t id) override {
    return std::string(sideA ? "墙A" : "墙B") + std::to_string(id);
  }
  std::string TakeoffFileName(bool sideA) override { return sideA ? "/p/A.MXT9" : "/p/B.MXT9"; }
  std::vector<std::string> Calls;
};

// One row-changed event.
struct TRowChange {
  TVPQGridLevel Level;
  std::int32_t Finish;
  bool NewRow;
};

// The qualities of a wall pair: 体积 (id 1) and 面积 (id 2).
inline std::vector<TQty> WallQtys(double audit, double submitted) {
  return {{"TJ", "体积", audit, submitted, 1}, {"MJ", "面积", 2, 2, 2}};
}

class EntTableFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    base::SetDialogService(Dialogs);
    results::test::TTree tree;
    tree.Add({.FloorID = 1,
              .NameA = "Q1",
              .NameB = "Q1",
              .IDA = 1,
              .IDB = 1,
              .EDOIDsA = "10",
              .EDOIDsB = "20",
              .Qtys = WallQtys(6, 4)},
             true);
    tree.Add({.FloorID = 1,
              .NameA = "Q2",
              .NameB = "",
              .IDA = 2,
              .IDB = -1,
              .EDOIDsA = "11",
              .EDOIDsB = "",
              .Qtys = WallQtys(1, 0)},
             true);
    tree.Add({.FloorID = 2,
              .NameA = "Q3",
              .NameB = "Q3",
              .IDA = 3,
              .IDB = 3,
              .EDOIDsA = "12",
              .EDOIDsB = "21,22",
              .Qtys = WallQtys(3, 3)},
             true);
    for (auto [floor, a, b] : {std::tuple{1, "30", "31"}, std::tuple{2, "32", "33"}})
      tree.Add({.EntTypeID = 25,
                .EntTypeName = "柱",
                .FloorID = floor,
                .NameA = "Z",
                .NameB = "Z",
                .EDOIDsA = a,
                .EDOIDsB = b,
                .Qtys = {{"TJ", "体积", 1, 1, 1}}},
               true);
    tree.Add({.EntTypeID = 19,
              .EntTypeName = "板",
              .NameA = "B1",
              .NameB = "B1",
              .EDOIDsA = "40",
              .EDOIDsB = "41",
              .Qtys = {{"TJ", "体积", 5, 5, 1}}},
             true);
    const char* reasons[] = {"属性", "位置不匹配", ""};
    for (std::size_t i = 0; i < 3; ++i) {
      tree.EDOs[i]->Records.First()->Reason = reasons[i];
      tree.EDOs[i]->Owner->Records.First()->Reason = reasons[i];
    }
    EDOs = std::move(tree.EDOs);
    for (auto& type : tree.Types) Bill.AddGroup(std::move(type));
  }
  void TearDown() override { base::SetDialogService(nullptr); }

  // A room and its floor finish, the kind 装修 of the tree.
  void AddRooms() {
    results::test::TTree rooms;
    rooms.Add({.EntTypeID = 32,
               .EntTypeName = "房间",
               .NameA = "R1",
               .NameB = "R1",
               .EDOIDsA = "50",
               .EDOIDsB = "51",
               .Qtys = {{"DM", "地面积", 20, 18, 1}}},
              true);
    rooms.Add({.EntTypeID = 33,
               .EntTypeName = "楼地面",
               .NameA = "L1",
               .NameB = "L1",
               .EDOIDsA = "52",
               .EDOIDsB = "53",
               .Qtys = {{"MJ", "面积", 20, 18, 1}}},
              true);
    for (auto& edo : rooms.EDOs) EDOs.push_back(std::move(edo));
    for (auto& type : rooms.Types) Bill.AddGroup(std::move(type));
  }
  void Make(std::uint8_t workMode = 0) {
    TVPQEntReportQtyTable::TContext context{
        Store, workMode, &Bill, &Norm, &Models, "/p/楼.KVT", {{"墙", "Q"}}, RoomFinish};
    Table = std::make_unique<TVPQEntReportQtyTable>(
        context, Grid, Hooks, TVPQEntReportQtyTable::LoadEntTypeGroups(*Model));
    Table->SetOnRowChanged([this](grids::IGridControl*, TVPQGridLevel level, TVPQTableKind,
                                  TVPQQtyKind, const TVPQKeyReader&, std::int32_t finish,
                                  bool newRow) {
      Changes.push_back({level, finish, newRow});
    });
  }
  // Selects whole rows as clicks in column 1 would.
  void Select(const std::vector<std::int32_t>& rows) {
    Grid.Selections().Clear();
    for (std::int32_t row : rows) Grid.Selections().AddRange({1, row, 1, row});
    Table->SyncModelSelection(Table->GetSelectedRows());
  }
  std::string Cell(std::int32_t col, std::int32_t row) { return Table->QueryCellValue(col, row); }
  // The first grid row whose column-1 text is text.
  std::int32_t RowOf(const std::string& text) {
    for (std::int32_t row = 0; row < Grid.RowCount(); ++row)
      if (Cell(1, row) == text) return row;
    return -1;
  }

  std::shared_ptr<zeb::IZEBModel> Model = ComparisonModel();
  std::shared_ptr<zeb::IZEBCommandLog> Log = std::make_shared<zeb::TZEBStreamCommandLog>(Model);
  TVPQResultStore Store{Model,
                        [this](const std::string& undo, const std::string& redo) {
                          zeb::ZEBCommandLog::LogModelCommand(Model, Log, undo, redo);
                        },
                        [] {}};
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>(base::kMrNo);
  // Every quantity is shown; a set flag makes the next build of the rows fail.
  bool FailBuild = false;
  TVPQEntReportQtyTable::TProvider::TQtyShown AllShown = [this](auto&, auto&, auto&) {
    if (FailBuild) throw std::runtime_error("no rows");
    return true;
  };
  TVPQEntReportQtyTable::TProvider Bill{Model, AllShown};
  TVPQEntReportQtyTable::TProvider Norm{Model, AllShown};
  std::vector<std::unique_ptr<results::TVPQEDOCompareReportQtys>> EDOs;
  TFakeModels Models;
  TVPQRoomFinishRelation* RoomFinish = nullptr;
  grids::TFakeGridControl Grid;
  TVPQEntReportQtyTable::THooks Hooks;
  std::unique_ptr<TVPQEntReportQtyTable> Table;
  std::vector<TRowChange> Changes;
};

}  // namespace vpq::test
