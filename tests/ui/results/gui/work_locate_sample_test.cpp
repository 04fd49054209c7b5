// Selection of bill rows against the generated sample's two takeoff projects: the drawn
// elements and their elements are selected in both models, the key reader answers the
// selected drawn element's codes, and the locate lines name the side's elements.

#include <gtest/gtest.h>

#include <fstream>

#include "base/encoding.h"
#include "base/str_utils.h"
#include "engine/record_list.h"

#include "ui/results/ent_model_selection.h"
#include "ui/results/gui/sample_project_fixture.h"
#include "ui/results/row_bind.h"
#include "ui/results/selection_text.h"
#include "ui/results/work_locate.h"
#include "ui/results/work_tree_fixture.h"

namespace vpq {
namespace {

class WorkLocateOnSample : public test::SampleProject {};

// A modelling program that has every project open and answers at once.
class TFakePeer : public setup::IORVAPQLocateChannel {
 public:
  setup::TPeerWindow FindMainWindow(const std::string&, const std::string&) override { return 7; }
  bool SendMessage(setup::TPeerWindow, std::uint32_t msg, std::int32_t wParam, std::int32_t, int,
                   std::int32_t& reply) override {
    Sent.push_back(std::to_string(msg) + "/" + std::to_string(wParam));
    reply = 0;
    return true;
  }
  std::vector<std::string> Sent;
};

TEST_F(WorkLocateOnSample, ABillRowSelectsItsDrawnElementsInBothModels) {
  const std::string name = "KL1-0-0x";
  auto* edoA = FindEdo(true, name);
  auto* edoB = FindEdo(false, name);
  ASSERT_NE(edoA, nullptr);
  ASSERT_NE(edoB, nullptr);
  // A bill item with one floor, element and drawn element pairing the two sides' beams.
  test::TBillTree tree;
  auto& item = tree.AddItem("I", 1, 1);
  auto& floor = tree.AddFloor(item.ModelA, "F", 1, 1);
  auto& element = tree.AddEnt(floor, "E", 1, 1);
  auto& edo = tree.AddEDO(element, "D", 1, 1);
  edo.EDOIDsA = std::to_string(edoA->GetEDOID());
  edo.EDOIDsB = std::to_string(edoB->GetEDOID());
  edo.EDOTextsA = edo.EDOTextsB = name;
  edo.Code = "010505001001";
  TVPQWorkRowFlags flags;
  TVPQBillBindData bind(tree.Pool, flags);
  bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);

  TVPQProjectModelSelection models(*Project, true);
  TVPQWorkSelection<true> selection;
  struct TCase {
    std::int32_t Row;
    TVPQGridLevel Level;
    int Elements;  // a drawn-element row selects no element rows
  } cases[] = {{2, TVPQGridLevel::glFloor, 1}, {4, TVPQGridLevel::glEDO, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(bind.Rows()[static_cast<std::size_t>(c.Row)].Level, c.Level);
    ASSERT_TRUE(selection.Select(bind.Rows(), {c.Row}, models));
    EXPECT_EQ(selection.Level(), c.Level);
    for (bool sideA : {true, false}) {
      auto& selected = *Side(sideA).GetEDOContainer()->GetSelSetService();
      ASSERT_EQ(selected.GetCount(), 1);
      EXPECT_EQ(selected.GetItem(0), sideA ? edoA : edoB);
      EXPECT_EQ(Side(sideA).GetRecordList()->Count(), c.Elements);
    }
  }
  // The detail tabs' captions: a beam is line-shaped and adds its axis length.
  for (bool sideA : {true, false}) {
    const std::string text = SelectionText(*Project, sideA);
    EXPECT_EQ(text.rfind("[数量: 1; 长度(mm): ", 0), 0U) << text;
    EXPECT_GT(std::stoi(text.substr(text.rfind(' ') + 1)), 0) << text;
  }
  std::string bill, norm;
  selection.Codes().Reader(true)(edoB->GetEDOID(), false, bill, norm);
  EXPECT_EQ(bill, "010505001001");

  const auto lines = setup::TORVAPQInterprocessCommunication::ElementLocateLines(
      selection.Edos(), false, true, [&](std::int32_t id) {
        auto* found = Side(false).GetEDOContainer()->LoadEDOByID(id);
        auto row = found ? found->GetElementRecord() : nullptr;
        return row ? row->GetAsString("Description") : std::string();
      });
  EXPECT_EQ(lines,
            (std::vector<std::string>{std::to_string(edoB->GetEDOID()), name, name, "", "", "0"}));

  // A column is no line; nothing selected is "[ ]".
  auto* column = FindEdo(true, "KZ1-0-0");
  ASSERT_NE(column, nullptr);
  auto& set = *Side(true).GetEDOContainer()->GetSelSetService();
  set.Clear();
  set.Add(column, false);
  EXPECT_EQ(SelectionText(&set), "[数量: 1]");
  set.Clear();
  EXPECT_EQ(SelectionText(*Project, true), "[ ]");

  // Locating side B writes its locate file and asks the program to show it.
  namespace ipc = setup::TORVAPQInterprocessCommunication;
  auto peer = std::make_shared<TFakePeer>();
  ipc::SetChannel(peer);
  ipc::SetMainFormHooks({[] {}, [] {}});
  LocateInModellingProgram("B.MXT9", false, selection.Edos(), selection.AllTableInput(),
                           setup::DescriptionsOf(*Side(false).GetEDOContainer()));
  ipc::SetChannel(nullptr);
  ipc::SetMainFormHooks({});
  EXPECT_EQ(peer->Sent, std::vector<std::string>{"3036/1"});
  std::ifstream in(ipc::HandOverPath(setup::kElementFileB), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, base::Utf8ToGbk(base::Join(lines, "\r\n") + "\r\n"));

  // The work codes of a drawn element's element, as a part gives them, from either work mode.
  for (bool sideA : {true, false}) {
    const std::string codes =
        PartWorkCodes(*Side(sideA).GetModel(), (sideA ? edoA : edoB)->GetEDOID(), true);
    EXPECT_FALSE(codes.empty()) << sideA;
    EXPECT_EQ(codes.find(",,"), std::string::npos);
  }
}

}  // namespace
}  // namespace vpq
