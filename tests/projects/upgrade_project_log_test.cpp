/*
 * Builds small in-memory models and checks what an upgrade reports about them: drawn objects that
 * change element become grouped page rows, a written page is published to files, and differences
 * in calculation settings and rules become item lists that are sorted, filtered or cleared of
 * repeats. The model builders declare their tables first, set the model to Ready and add rows
 * after that. A page goes through Write before Publish, and a successful Publish also fills a
 * result record shared by the whole process, so the test that reads that record clears it at both
 * ends.
 */
#include "projects/upgrade_project_log.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/test_temp_folder.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"
#include "projects/takeoff_project.h"

namespace mxt::test {
namespace {

// Walls (type 1) A, B, C on floor 首层 of region 区域1; element 13 is a strip unit (type 81).
std::shared_ptr<zeb::IZEBModel> MovesModel() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto types = db->CreateTable("ElementTypeDict")->Schema();
  Key(*types, "ElementTypeID");
  Data(*types, "Description", kShort);
  auto floor = db->CreateTable("Floor")->Schema();
  Key(*floor, "FloorID");
  Data(*floor, "Description", kShort);
  Data(*floor, "RegionID", kInt);
  auto element = db->CreateTable("Element")->Schema();
  Key(*element, "ElementID");
  Data(*element, "ElementTypeID", kInt);
  Data(*element, "Description", kShort);
  Data(*element, "StartElev", kShort);
  Data(*element, "EndElev", kShort);
  auto edo = db->CreateTable("ElementDrawObj")->Schema();
  Key(*edo, "EDOID");
  Data(*edo, "ElementID", kInt);
  Data(*edo, "FloorID", kInt);
  model->SetState(zeb::TZEBState::Ready);
  AddRow(*model->FindTable("ElementTypeDict"), {{"ID", 1}, {"Description", "墙"}});
  AddRow(*model->FindTable("ElementTypeDict"), {{"ID", 81}, {"Description", "条基单元"}});
  AddRow(*model->FindTable("Floor"), {{"ID", 1}, {"Description", "首层"}, {"RegionID", 100}});
  auto elements = model->FindTable("Element");
  // The region is itself a row of Element: the floor's RegionID 100 refers to this ID, so 100 has
  // to stay clear of the IDs the walls use.
  AddRow(*elements, {{"ID", 100}, {"ElementTypeID", 1}, {"Description", "区域1"}});
  // A leaves both elevations unset while B sets both, so the two sides of the element text, 无 and
  // a real value, can each be checked.
  AddRow(*elements, {{"ID", 10}, {"ElementTypeID", 1}, {"Description", "A"}});
  AddRow(*elements, {{"ID", 11},
                     {"ElementTypeID", 1},
                     {"Description", "B"},
                     {"StartElev", "0"},
                     {"EndElev", "层顶标高"}});
  AddRow(*elements, {{"ID", 12}, {"ElementTypeID", 1}, {"Description", "C"}});
  AddRow(*elements, {{"ID", 13}, {"ElementTypeID", 81}, {"Description", "U"}});
  return model;
}

TEST(UpgradeProjectLog, ElementText) {
  auto model = MovesModel();
  EXPECT_EQ(ElementLogText(*model->FindTable("Element")->ByID(10)),
            "构件(A)[起始标高(无)][终止标高(无)]");
  EXPECT_EQ(ElementLogText(*model->FindTable("Element")->ByID(11)),
            "构件(B)[起始标高(0)][终止标高(层顶标高)]");
}

TEST(UpgradeProjectLog, MovesGroupedPerElementPairOnThePage) {
  auto model = MovesModel();
  auto elements = model->FindTable("Element");
  auto edos = model->FindTable("ElementDrawObj");
  TMXTUpgradeProjectLog log;
  TMXTNotCorrectFactualEntList& moves = log.FactualEnts();
  moves.Enabled = true;
  // Drawn objects 3, 1, 2 and 6 move from A to B, 4 from A to C, 5 stays on its unit.
  for (auto [id, target] : {std::pair{3, 11}, {1, 11}, {4, 12}, {2, 11}, {5, 13}, {6, 11}}) {
    auto edo = AddRow(*edos, {{"ID", id}, {"ElementID", target}, {"FloorID", 1}});
    // The drawn object already points at its new element when the move is recorded, so the old one
    // is passed separately. Object 5 passes element 13 as both old and new, and the expected page
    // has no line for it.
    moves.RecordMove(*edo, *elements->ByID(target == 13 ? 13 : 10), *elements->ByID(target));
  }
  edos->Delete(*edos->ByID(6));  // removed later in the upgrade: its entry goes too
  // Complete comes after the deletion, so the A to B line lists objects 1, 2 and 3 and no longer
  // 6.
  moves.Complete(*model);
  log.Write();

  const std::vector<std::string>& page = log.PageLines();
  ASSERT_EQ(page.size(), 8u);
  // Four lines of page head and one closing line are cut off: of the 8 lines, numbers 4, 5 and 6
  // remain and are compared as rows.
  const std::vector<std::string> rows(page.begin() + 4, page.end() - 1);
  // Objects were recorded as 3, 1, 4, 2 but are listed in ascending order within their pair of
  // elements. A to B and A to C each give one line, both inside the same table row.
  EXPECT_EQ(
      rows,
      (std::vector<std::string>{
          "<tr class=\"StartRow\">\r\n<td colspan=5><b>部分分层构件升级记录</b></td>\r\n</tr>",
          "<tr class=\"LabelRow\">\r\n<td colspan=5>由于原工程部分图元的属性与对应构件属性不匹配，"
          "升级后图元与对应构件的属性自动匹配，请查看匹配结果：</td>\r\n</tr>\r\n"
          "<tr class=\"NormalRow\">\r\n<td colspan=5>\r\n"
          "构件类型：墙，图元ID=1, 2, 3，所属构件由 构件(A)[起始标高(无)][终止标高(无)] "
          "修改为 首层 B<br>\r\n"
          "构件类型：墙，图元ID=4，所属构件由 构件(A)[起始标高(无)][终止标高(无)] "
          "修改为 首层 C<br>\r\n</td></tr>",
          "<tr>\r\n<td colspan=5 style=\"font-size: 0pt\"><br></td>\r\n</tr>\r\n"}));
  EXPECT_NE(page[0].find("charset=gb2312"), std::string::npos);
}

TEST(UpgradeProjectLog, PublishSavesOnlyAUsedLogInItsCharacterSet) {
  TTestTempFolder folder;
  // The result record outlives a single test, so it is emptied first; otherwise a path left by
  // earlier code could break the check for an empty LogFile below.
  TMXTUpgradeProjectResultInfo::Instance() = {};
  TMXTUpgradeProjectLog unused;
  unused.LogFile = folder / "log.htm";
  unused.ResultFile = folder / "result.htm";
  unused.AddLine(0, "<tr><td>x</td></tr>");  // lines, but the section is not used
  unused.Write();
  // Write alone does not make a log publishable. With no section marked as used, Publish returns
  // false, creates no file and leaves the shared result record as it was.
  EXPECT_FALSE(unused.Publish());
  EXPECT_FALSE(base::FileExists(unused.LogFile));
  EXPECT_EQ(TMXTUpgradeProjectResultInfo::Instance().LogFile, "");

  TMXTUpgradeProjectLog used;
  used.LogFile = unused.LogFile;
  used.ResultFile = folder / "missing/result.htm";
  used.AddLine(1, "<tr><td>计算规则</td></tr>");
  used.SetUsed(1);
  used.Write();
  EXPECT_FALSE(used.Publish()) << "the result folder does not exist";
  // The same log is published again after the failure, without another Write: only the result path
  // changes, from a folder that was never created to one that exists.
  used.ResultFile = unused.ResultFile;
  ASSERT_TRUE(used.Publish());
  // The page text is held as UTF-8 and converted to GBK on the way to disk, so the file is
  // compared as bytes, not as text.
  EXPECT_EQ(base::ReadFileBytes(used.LogFile), base::Utf8ToGbk(used.PageText()));
  EXPECT_NE(used.PageText().find("计算规则"), std::string::npos);
  EXPECT_EQ(TMXTUpgradeProjectResultInfo::Instance().LogFile, used.LogFile);
  EXPECT_EQ(TMXTUpgradeProjectResultInfo::Instance().ResultFile, used.ResultFile);
  TMXTUpgradeProjectResultInfo::Instance() = {};
}

// A setting "Mode" chosen from a list and a plain setting "Depth" in a project table and a
// template table; the template's list has one more item.
TEST(UpgradeProjectLog, SettingItemsKeepChangesOncePerSettingAndSortBillFirst) {
  // Builds one side of the comparison. The list holds "text=value" items separated by \r, and mode
  // is the value stored in the single row. The default "2" has a matching item only in the
  // template's list, where it reads 不计算.
  auto makeModel = [](const char* list, int mode) {
    auto model = Engine()->CreateModel(false);
    auto schema = model->CreateDatabase("BQCalcRule")->CreateTable("MXTWallCalcSettings")->Schema();
    Key(*schema, "ID");
    auto field = Data(*schema, "Mode", kShort);
    auto props = field->Props();
    props.LookupKind = 2;
    props.LookupList = list;
    props.DefaultText = "2";
    field->SetProps(props);
    Data(*schema, "Depth", kInt);
    model->SetState(zeb::TZEBState::Ready);
    AddRow(*model->FindTable("BQCalcRule", "MXTWallCalcSettings"),
           {{"ID", 1}, {"Mode", std::to_string(mode)}, {"Depth", 3}});
    return model;
  };
  auto project = makeModel("单面=0\r双面=1", 1);
  auto templ = makeModel("单面=0\r双面=1\r不计算=2", 2);
  // This model stores mode 0 where the project stores 1, yet its list is identical. The item made
  // from the two is expected to be dropped, so for a list setting the lists decide and not the
  // stored values.
  auto same = makeModel("单面=0\r双面=1", 0);
  auto field = [](const std::shared_ptr<zeb::IZEBModel>& model, const char* name) {
    return model->FindTable("BQCalcRule", "MXTWallCalcSettings")->Schema()->Fields().ByName(name);
  };
  using TItem = TMXTCalcSettingUpgradeItem;
  TMXTCalcSettingItems items;
  AddSettingItem(items,
                 std::make_unique<TItem>(field(project, "Mode"), field(same, "Mode"), 1, false, 4));
  EXPECT_TRUE(items.empty()) << "the same list is no change";
  AddSettingItem(items,
                 std::make_unique<TItem>(field(project, "Mode"), field(templ, "Mode"), 1, true, 4));
  AddSettingItem(items,
                 std::make_unique<TItem>(field(project, "Mode"), field(templ, "Mode"), 1, true, 4));
  AddSettingItem(
      items, std::make_unique<TItem>(field(project, "Depth"), field(templ, "Depth"), 0, false, 9));
  // Depth goes in under table index 9 and again under 2, and both are kept. The repeated Mode item
  // above had the same index as the first one and was refused, which leaves three items.
  AddSettingItem(
      items, std::make_unique<TItem>(field(project, "Depth"), field(templ, "Depth"), 0, false, 2));
  ASSERT_EQ(items.size(), 3u) << "a second item for the same setting is not added";
  EXPECT_EQ(items[0]->OldText(), "单面=0\r双面=1");
  EXPECT_EQ(items[0]->NewText(), "单面=0\r双面=1\r不计算=2");
  EXPECT_EQ(items[0]->DefaultText(), "不计算");
  EXPECT_EQ(items[1]->OldText(), "3");
  // Bill items come before norm items, and within them the lower table index comes first: 4
  // (norm), 9, 2 becomes 2, 9, 4 (norm).
  SortSettingItems(items);
  EXPECT_EQ(items[0]->TableIndex, 2);
  EXPECT_EQ(items[1]->TableIndex, 9);
  EXPECT_TRUE(items[2]->Norm);
  // Filtering works on the list in place. Mode 1 removes the norm item and leaves two; mode 2 then
  // removes these bill items as well, so the order of the two calls matters for the counts.
  FilterByBidMode(items, 1);
  EXPECT_EQ(items.size(), 2u) << "bill only: the norm setting goes";
  FilterByBidMode(items, 2);
  EXPECT_TRUE(items.empty());
}

// MXTOtherCalcSetting of a library database whose FormboardPriority rows are (key,
// description) in order.
std::shared_ptr<zeb::IZEBModel> FormboardModel(const std::string& library,
                                               const std::vector<std::pair<int, std::string>>& rows,
                                               const std::string& visible = "True") {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase(library);
  // This table is created only to take index 0, so that MXTOtherCalcSetting gets index 1, the
  // TableIndex the formboard test expects.
  Key(*db->CreateTable("MXTWallCalcSettings")->Schema(), "ID");
  auto schema = db->CreateTable("MXTOtherCalcSetting")->Schema();
  Key(*schema, "ID");
  auto field = schema->Fields().Add(zeb::TZEBFieldKind::fkNestedTable, "FormboardPriority");
  ExtProp(*field, "VisibleFlag", visible);
  auto& rowSchema = *field->NestedSchema();
  Key(rowSchema, "ID");
  Data(rowSchema, "ElementFormboardPriority", kInt);
  Data(rowSchema, "Description", kShort);
  model->SetState(zeb::TZEBState::Ready);
  auto setting = AddRow(*db->TableByName("MXTOtherCalcSetting"), {{"ID", 1}});
  // The priorities are a table nested in the single setting row. The rows are added in the order
  // given, and that order is what the comparison treats as the priority.
  auto priorities = setting->NestedTable("FormboardPriority");
  for (const auto& [key, description] : rows) {
    AddRow(*priorities, {{"ElementFormboardPriority", key}, {"Description", description}});
  }
  return model;
}

TEST(UpgradeProjectLog, FormboardPrioritiesMovedOrAdded) {
  const std::vector<std::pair<int, std::string>> project = {{1, "木模板"}, {2, "钢模板"}};
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, std::string>> Template;
    std::string Visible;
    std::string Library;
    std::vector<std::string> Messages;  // of the items kept, in order
    std::vector<std::uint8_t> Kinds;
  };
  // In "moved and added" the new key 3 stands in front, so key 1 goes from first to second place
  // and key 2 from second to third: both count as moved. Messages name the items in the template's
  // order, with kind 1 for a changed order and 0 for added options. "hidden" has a changed order
  // too, but the template's flag suppresses it.
  const TCase cases[] = {
      {"same", project, "True", "BQCalcRule", {}, {}},
      {"moved",
       {{2, "钢模板"}, {1, "木模板"}},
       "True",
       "NormCalcRule",
       {"钢模板、木模板的模板优先级发生变化"},
       {1}},
      {"added",
       {{1, "木模板"}, {2, "钢模板"}, {3, "铝模板"}, {4, "塑料模板"}},
       "True",
       "BQCalcRule",
       {"增加了铝模板、塑料模板的模板优先级选项"},
       {0}},
      // The second item names the same setting as the first and is refused.
      {"moved and added",
       {{3, "铝模板"}, {1, "木模板"}, {2, "钢模板"}},
       "True",
       "BQCalcRule",
       {"木模板、钢模板的模板优先级发生变化"},
       {1}},
      {"hidden", {{2, "钢模板"}, {1, "木模板"}}, "false", "BQCalcRule", {}, {}},
  };
  for (const auto& c : cases) {
    auto projectModel = FormboardModel(c.Library, project);
    auto templModel = FormboardModel(c.Library, c.Template, c.Visible);
    TMXTCalcSettingItems items;
    CompareFormboardPriority(items, *projectModel->Database(0), *templModel->Database(0));
    ASSERT_EQ(items.size(), c.Messages.size()) << c.Name;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->NewText(), c.Messages[i]) << c.Name;
      EXPECT_EQ(items[i]->OldText(), "-");
      EXPECT_EQ(items[i]->Kind, c.Kinds[i]) << c.Name;
      EXPECT_EQ(items[i]->Norm, c.Library == "NormCalcRule") << c.Name;
      EXPECT_EQ(items[i]->TableIndex, 1) << "the setting's place among the library's tables";
      // The item must refer to the project's field, not the template's, although both models have
      // a table of the same name.
      EXPECT_EQ(items[i]->Field->TableSchema(),
                projectModel->FindTable(c.Library, "MXTOtherCalcSetting")->Schema().get());
    }
  }
  // A library without the setting gives nothing.
  auto bare = Engine()->CreateModel(false);
  bare->CreateDatabase("BQCalcRule");
  bare->SetState(zeb::TZEBState::Ready);
  TMXTCalcSettingItems items;
  CompareFormboardPriority(items, *bare->Database(0),
                           *FormboardModel("BQCalcRule", {{1, "木模板"}})->Database(0));
  EXPECT_TRUE(items.empty());
}

TEST(UpgradeProjectLog, CalcRuleItemsSortByGroupSubjectTypeAndOrder) {
  auto model = Engine()->CreateModel(false);
  auto business = model->CreateDatabase("Business");
  auto internal = business->CreateTable("InternalQtyDict")->Schema();
  Key(*internal, "ID");
  Data(*internal, "SubjectElementTypeID", kInt);
  auto rules = model->CreateDatabase("BQCalcRule")->CreateTable("InternalQtyCalcRule")->Schema();
  Key(*rules, "ID");
  Data(*rules, "InternalQtyID", kInt);
  model->SetState(zeb::TZEBState::Ready);
  auto internals = model->FindTable("Business", "InternalQtyDict");
  AddRow(*internals, {{"ID", 1}, {"SubjectElementTypeID", 0}});
  AddRow(*internals, {{"ID", 2}, {"SubjectElementTypeID", 15}});
  auto ruleTable = model->FindTable("BQCalcRule", "InternalQtyCalcRule");
  // A rule finds its subject type through InternalQtyDict: wall leads to quantity 1 and type 0,
  // beam to quantity 2 and type 15. The orphan names quantity 9, which has no row, so no type can
  // be found.
  auto wall = AddRow(*ruleTable, {{"ID", 1}, {"InternalQtyID", 1}});
  auto beam = AddRow(*ruleTable, {{"ID", 2}, {"InternalQtyID", 2}});
  auto orphan = AddRow(*ruleTable, {{"ID", 3}, {"InternalQtyID", 9}});

  struct TEntry {
    const char* Name;
    std::shared_ptr<zeb::IZEBRecord> First, Second;
    bool Group;
    std::uint8_t Order;
  };
  // F has no subject type and is placed by Order alone; D names its rule in the second row.
  const TEntry entries[] = {{"F", orphan, nullptr, false, 5}, {"A", beam, nullptr, false, 1},
                            {"B", wall, nullptr, false, 2},   {"C", wall, nullptr, true, 0},
                            {"D", nullptr, wall, false, 1},   {"E", beam, nullptr, true, 0}};
  TMXTCalcRuleItems items;
  // Sorting moves the owning pointers but not the items they own, so an item's address still
  // identifies it afterwards.
  std::map<const TMXTCalcRuleUpgradeItem*, std::string> names;
  for (const auto& e : entries) {
    items.push_back(std::make_unique<TMXTCalcRuleUpgradeItem>(e.First, e.Group, e.Order, nullptr,
                                                              nullptr, e.Second));
    names[items.back().get()] = e.Name;
  }
  EXPECT_EQ(items[4]->Records[1], wall) << "the second row is kept second";
  std::int32_t type = -1;
  EXPECT_FALSE(items[0]->SubjectElementType(type));
  // Single entries come before groups, then the lower subject type, then the lower Order. D and B
  // (type 0, orders 1 and 2) precede A (type 15), F with order 5 ends the single entries, and the
  // groups C (type 0) and E (type 15) follow.
  SortCalcRuleItems(items);
  std::string order;
  for (const auto& item : items) order += names[item.get()];
  EXPECT_EQ(order, "DBAFCE");
}

}  // namespace
}  // namespace mxt::test
