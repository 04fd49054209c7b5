/*
 * Checks the linker from outside: what rows it builds from bound views, which binds it refuses,
 * which calls its observers get, and how it splits text. A typical test builds a fresh model,
 * binds views of it, changes records or filters through the engine, and compares RowTexts or a
 * recorder's log with literals. The model is declared before the linker and so outlives it;
 * DetachObservers unregisters the linker from the views and releases the setting. The log checks
 * depend on the calls before them, as each takes the entries since the last.
 */
#include "ui/grids/multi_view_linker.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/data_source.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/grid_setting_fixture.h"
#include "ui/grids/linker_fixture.h"

namespace grids::test {
namespace {

// A bind info of a root view.
TZEBBindViewInfo Root(std::shared_ptr<zeb::IZEBView> view) {
  TZEBBindViewInfo info;
  info.View = std::move(view);
  return info;
}

// A grid setting of two table settings over two columns: the master's three header rows
// (numbered, not, numbered); the detail's header and total row, its rows not nested under
// the master's in a tree.
struct THeaderSetting {
  TZEBGridSetting Setting;
  // Table settings go with the bound views by position, so the first serves the master and the
  // second the detail, and a bind with this setting needs two views.
  THeaderSetting() {
    TZEBTableSetting* master = Setting.TableSettings().Add();
    TZEBTableSetting* detail = Setting.TableSettings().Add();
    Setting.ColSettings().Add();
    Setting.ColSettings().Add();
    for (int i = 0; i < 3; ++i) {
      auto* row = master->AddHeaderRow();
      row->SetNumbered(i != 1);
      row->GetItem(0)->SetValue("甲" + std::to_string(i));
      row->GetItem(1)->SetValue("乙" + std::to_string(i));
    }
    detail->SetIsTreeWithMasterView(false);
    detail->AddHeaderRow()->GetItem(0)->SetValue("明细");
    detail->AddTotalRow()->GetItem(0)->SetValue("合计");
  }
};

struct TRowCase {
  const char* Name;
  std::function<void(TLinkerModel&, TZEBMultiViewLinker&)> Bind;
  std::vector<std::string> Rows;
};

TEST(LinkerRowList, ConstructionCases) {
  THeaderSetting headers;
  const std::vector<TRowCase> cases = {
      {"one view, no tree, no setting",
       [](TLinkerModel& m, TZEBMultiViewLinker& l) { l.Bind({m.Master->View("")}, nullptr); },
       {"M1@0.0^-1", "M2@0.0^-1", "M3@0.0^-1"}},
      {"master and detail: the orphan on top, details nested one level",
       [](TLinkerModel& m, TZEBMultiViewLinker& l) {
         // Dx has master 99 and takes row 0, so M1 stands in row 1 and M2 in row 4, the parent
         // numbers seen below. D1a carries the mark because D1b follows it under M1.
         l.Bind({m.Master->View(""), m.Detail->View("")}, nullptr);
       },
       {"Dx@0.0^-1", "M1@0.0^-1", "D1a@1.1^1*", "D1b@1.1^1", "M2@0.0^-1", "D2a@1.1^4",
        "M3@0.0^-1"}},
      {"header and total rows; a master without details gets none of the detail's",
       [&](TLinkerModel& m, TZEBMultiViewLinker& l) {
         // The orphan stands above the master's header rows and gets no detail header itself. The
         // details under M1 and under M2 are bracketed by Detail.H0 and Detail.T0.
         l.Bind({m.Master->View(""), m.Detail->View("")}, &headers.Setting);
       },
       {"Dx@0.0^-1", "Master.H0@0.0^-1", "Master.H1@0.0^-1", "Master.H2@0.0^-1", "M1@0.0^-1",
        "Detail.H0@1.0^-1", "D1a@1.0^-1", "D1b@1.0^-1", "Detail.T0@1.0^-1", "M2@0.0^-1",
        "Detail.H0@1.0^-1", "D2a@1.0^-1", "Detail.T0@1.0^-1", "M3@0.0^-1"}},
      {"an empty master view lists every detail at the top, in the master's header and total",
       [&](TLinkerModel& m, TZEBMultiViewLinker& l) {
         // No master has a negative ID. The details then form one group in their view's order,
         // D1a, D2a, D1b, Dx, inside one header and one total row at depth 0.
         l.Bind({m.Master->View("ID < 0"), m.Detail->View("")}, &headers.Setting);
       },
       {"Master.H0@0.0^-1", "Master.H1@0.0^-1", "Master.H2@0.0^-1", "Detail.H0@0.0^-1",
        "D1a@0.0^-1", "D2a@0.0^-1", "D1b@0.0^-1", "Dx@0.0^-1", "Detail.T0@0.0^-1"}},
      {"a filtered master: details of hidden masters are orphans (derived lookup view)",
       [](TLinkerModel& m, TZEBMultiViewLinker& l) {
         // D1a and D1b belong to master 1, which the filter hides, so they join Dx at the top.
         // That moves M2 to row 3, the parent of D2a.
         l.Bind({m.Master->View("ID = 2"), m.Detail->View("")}, nullptr);
       },
       {"D1a@0.0^-1", "D1b@0.0^-1", "Dx@0.0^-1", "M2@0.0^-1", "D2a@1.1^3"}},
      {"a property master: its record, then every record of the detail below it",
       [](TLinkerModel& m, TZEBMultiViewLinker& l) {
         // Master has no key to Props; under a property table the relation is not by key, so the
         // three records all hang under row 0.
         l.Bind({m.Props->View(""), m.Master->View("")}, nullptr);
       },
       {"P@0.0^-1", "M1@1.1^0*", "M2@1.1^0*", "M3@1.1^0"}},
      {"a whole-table tree: roots have no parent, a lost parent hides the row",
       [](TLinkerModel& m, TZEBMultiViewLinker& l) { l.Bind({m.Tree->View("")}, nullptr); },
       {"T1@0.0^-1", "T1.1@1.1^0*", "T1.1.1@2.2^1", "T1.2@1.1^0", "T2@0.0^-1"}},
      {"a derived tree view: a row whose parent is outside the view is a root",
       [](TLinkerModel& m, TZEBMultiViewLinker& l) { l.Bind({m.Tree->View("ID <> 1")}, nullptr); },
       {"T1.1@0.0^-1", "T1.1.1@1.1^0", "T2@0.0^-1", "T1.2@0.0^-1", "Tlost@0.0^-1"}},
      {"a tree detail under masters (whole table): no header rows under a master value",
       [](TLinkerModel& m, TZEBMultiViewLinker& l) {
         // Each master or tree parent adds one to depth and level, so T1.1.1 reaches 3 below M1,
         // T1 and T1.1. Tlost has no master and is listed on top here, though the same table bound
         // alone hides it.
         l.Bind({m.Master->View(""), m.Tree->View("")}, nullptr);
       },
       {"Tlost@0.0^-1", "M1@0.0^-1", "T1@1.1^1", "T1.1@2.2^2*", "T1.1.1@3.3^3", "T1.2@2.2^2",
        "M2@0.0^-1", "T2@1.1^6", "M3@0.0^-1"}},
      {"a tree detail through derived views gives the same rows",
       [](TLinkerModel& m, TZEBMultiViewLinker& l) {
         l.Bind({m.Master->View("ID > 0"), m.Tree->View("ID > 0")}, nullptr);
       },
       {"Tlost@0.0^-1", "M1@0.0^-1", "T1@1.1^1", "T1.1@2.2^2*", "T1.1.1@3.3^3", "T1.2@2.2^2",
        "M2@0.0^-1", "T2@1.1^6", "M3@0.0^-1"}},
      {"explicit relations: a detail without tree",
       [](TLinkerModel& m, TZEBMultiViewLinker& l) {
         // The same view object serves as the list entry and as the detail's MasterView, since a
         // master view outside the list is refused. Without a tree parent field, T1.1 and T1.1.1
         // lie flat under M1 at level 1.
         auto master = m.Master->View("");
         TZEBBindViewInfo detail;
         detail.View = m.Tree->View("");
         detail.MasterView = master;
         detail.DetailKeyFieldName = "MasterID";
         detail.MasterKeyFieldName = "ID";
         l.BindInfos({Root(master), detail}, nullptr);
       },
       {"Tlost@0.0^-1", "M1@0.0^-1", "T1@1.1^1*", "T1.1@1.1^1*", "T1.1.1@1.1^1*", "T1.2@1.1^1",
        "M2@0.0^-1", "T2@1.1^6", "M3@0.0^-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLinkerModel m = BuildLinkerModel();
    TZEBMultiViewLinker linker;
    c.Bind(m, linker);
    EXPECT_EQ(RowTexts(linker), c.Rows);
    EXPECT_EQ(linker.RebuildProblem(), "");
    // Also releases the shared grid setting, which two of the cases bind in turn.
    linker.DetachObservers();
  }
}

TEST(LinkerRowList, HeaderRowsCarryTheirIndexAndNumberedFlag) {
  TLinkerModel m = BuildLinkerModel();
  THeaderSetting headers;
  TZEBMultiViewLinker linker;
  linker.Bind({m.Master->View(""), m.Detail->View("")}, &headers.Setting);
  std::vector<std::pair<int, bool>> flags;
  // Row 0 is the orphan Dx, so the master's three header rows are rows 1 to 3 and their index runs
  // one behind.
  for (int i = 1; i <= 3; ++i) {
    const auto* row = linker.RowNodes().GetItem(i);
    flags.emplace_back(row->ExpandIndex, row->Numbered);
    EXPECT_EQ(row->GetHeaderRecord()->GetField(1)->Text, "乙" + std::to_string(i - 1));
    EXPECT_EQ(MessageOf([&] { row->GetRecord(); }), "非法行类型调用");
    EXPECT_EQ(MessageOf([&] { row->GetTotalRecord(); }), "非法行类型调用");
  }
  EXPECT_EQ(flags, (std::vector<std::pair<int, bool>>{{0, true}, {1, false}, {2, true}}));
  EXPECT_EQ(MessageOf([&] { linker.RowNodes().GetItem(4)->GetHeaderRecord(); }), "非法行类型调用");
  // The record index finds every row of a record; M1 stands in row 4.
  EXPECT_EQ(linker.RowsOfRecord(*m.Master->ByID(1)), std::vector<int>{4});
  EXPECT_EQ(linker.RowNodes().MaxDepth(), 1u);
  // A moved column moves the kept texts and the built cells alike.
  linker.MoveColumnTexts(0, 1);
  EXPECT_EQ(linker.ViewNodes().GetItem(0)->HeaderTexts[0],
            (std::vector<std::string>{"乙0", "甲0"}));
  EXPECT_EQ(linker.RowNodes().GetItem(1)->GetHeaderRecord()->GetField(0)->Text, "乙0");
  linker.DetachObservers();
}

TEST(LinkerRowList, CyclesEndAndDeepChainsAreRefused) {
  TLinkerModel m = BuildLinkerModel();
  // Tree children by a repeated code: B's code names itself as parent through A's code.
  m.Model->BeginUpdate();
  auto a = AddRow(*m.Tree, 20, "A");
  a->SetAsInteger("Code", 20);
  auto b = AddRow(*m.Tree, 21, "B", {{"ParentID", 20}});
  b->SetAsInteger("Code", 20);
  m.Model->EndUpdate();
  // Children are rows whose ParentID equals the Code of the row above. A has Code 20 and finds B,
  // whose ParentID is 20; B also has Code 20 and would find itself, so the build stops there.
  TZEBBindViewInfo info;
  info.View = m.Tree->View("ID >= 20");
  info.KeyFieldName = "Code";
  info.TreeParentFieldName = "ParentID";
  TZEBMultiViewLinker linker;
  linker.BindInfos({info}, nullptr);
  EXPECT_EQ(RowTexts(linker), (std::vector<std::string>{"A@0.0^-1", "B@1.1^0"}));
  EXPECT_EQ(linker.RebuildProblem(), "表[Tree]中记录[21]是自己的下级，树中不再展开");
  linker.DetachObservers();

  // A chain of 257 generations needs depth 256.
  m.Model->BeginUpdate();
  // IDs 100 to 356 make 257 rows, each after the first the child of the one before; the first has
  // depth 0 and the last 256, one above the limit of 255.
  for (int id = 100; id < 357; ++id)
    AddRow(*m.Tree, id, "C", {{"ParentID", id == 100 ? 0 : id - 1}});
  m.Model->EndUpdate();
  EXPECT_EQ(MessageOf([&] { linker.Bind({m.Tree->View("ID >= 100")}, nullptr); }),
            "行的层次超过255层，无法显示");
  m.Model->BeginUpdate();
  m.Tree->Delete(*m.Tree->ByID(356));
  m.Model->EndUpdate();
  // The views of the bind that failed on depth are still known, so Rebind can build them again.
  // With 356 gone the depths run from 0 to 255 over 256 rows.
  EXPECT_EQ(MessageOf([&] { linker.Rebind(); }), "");
  EXPECT_EQ(linker.RowNodes().GetCount(), 256);
  EXPECT_EQ(linker.RowNodes().MaxDepth(), 255u);
  linker.DetachObservers();
}

// ---- binding
// --------------------------------------------------------------------------------------

TEST(LinkerBinding, RefusalsLeaveTheLinkerUnbound) {
  TLinkerModel m = BuildLinkerModel();
  auto master = m.Master->View("");
  auto detail = m.Detail->View("");
  // A view of a table still in design state.
  auto designModel = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto designTable = designModel->CreateDatabase("X")->CreateTable("X");
  designTable->Schema()->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  auto designView = designTable->View("");
  THeaderSetting two;
  auto info = [&](std::string detailKey, std::string masterKey, std::string parent = "") {
    TZEBBindViewInfo i;
    i.View = detail;
    i.MasterView = master;
    i.DetailKeyFieldName = std::move(detailKey);
    i.MasterKeyFieldName = std::move(masterKey);
    i.TreeParentFieldName = std::move(parent);
    return i;
  };
  struct TCase {
    std::function<void(TZEBMultiViewLinker&)> Bind;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {[&](auto& l) {
         // The first view is not running either, yet the null entry is what gets reported: the
         // null check covers the whole list before states are looked at.
         l.Bind({designView, nullptr}, nullptr);
       },
       "绑定的视图为空"},
      {[&](auto& l) {
         l.Bind({master, designView}, nullptr);
       },
       "绑定的视图不在运行状态"},
      {[&](auto& l) {
         l.Bind({master, detail, master}, nullptr);
       },
       "绑定的视图重复"},
      {[&](auto& l) {
         l.Bind({master, detail, m.Tree->View("")}, &two.Setting);
       },
       "绑定的视图个数 <> 配置的视图个数"},
      {[&](auto& l) {
         auto i = info("MasterID", "ID");
         i.MasterView = m.Tree->View("");
         l.BindInfos({Root(master), i}, nullptr);
       },
       "主视图不在列表中"},
      {[&](auto& l) {
         l.BindInfos({Root(master), info("Nope", "ID")}, nullptr);
       },
       "字段名[Nope]非法"},
      {[&](auto& l) {
         l.BindInfos({Root(master), info("Name", "ID")}, nullptr);
       },
       "字段[Name]必须是整数类型"},
      {[&](auto& l) {
         l.BindInfos({Root(master), info("MasterID", "Num")}, nullptr);
       },
       "字段[Num]必须是索引字段"},
      {[&](auto& l) {
         l.BindInfos({Root(master), info("MasterID", "ID", "Name")}, nullptr);
       },
       "字段[Name]必须是整数类型"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    TZEBMultiViewLinker linker;
    // A working bind comes first, so the checks after the refused one show that the earlier views
    // are dropped and unregistered too, not merely that nothing new was added.
    linker.Bind({master, detail}, nullptr);
    ASSERT_TRUE(master->IsRegistered(&linker));
    EXPECT_EQ(MessageOf([&] { c.Bind(linker); }), c.Message);
    EXPECT_EQ(linker.ViewNodes().GetCount(), 0);
    EXPECT_EQ(linker.RowNodes().GetCount(), 0);
    EXPECT_FALSE(master->IsRegistered(&linker));
    EXPECT_FALSE(detail->IsRegistered(&linker));
  }
  // A master listed after its detail: accepted, linked as a root, keys still set.
  TZEBMultiViewLinker linker;
  linker.BindInfos({info("MasterID", "ID"), Root(master)}, nullptr);
  const TZEBLinkerViewNode* node = linker.ViewNodes().GetItem(0);
  EXPECT_EQ(node->Master, nullptr);
  // Field 0 is ID and field 1 is MasterID: the keys are kept although no master is linked.
  EXPECT_EQ(node->DetailKeyField, 1);
  EXPECT_EQ(node->MasterKeyFieldName, "ID");
  EXPECT_EQ(linker.RowNodes().GetCount(), 4 + 3);
  // An empty bind has no rows.
  linker.Bind({}, nullptr);
  EXPECT_EQ(linker.RowNodes().GetCount(), 0);
}

TEST(LinkerBinding, GridSettingIsPreparedAndReleased) {
  TLinkerModel m = BuildLinkerModel();
  THeaderSetting headers;
  TZEBMultiViewLinker linker;
  auto master = m.Master->View("");
  linker.Bind({master, m.Detail->View("")}, &headers.Setting, master->Item(0), master);
  EXPECT_FALSE(headers.Setting.GetDesigning());
  EXPECT_EQ(headers.Setting.TableSettings().GetItem(0)->GetView(), master);
  EXPECT_EQ(headers.Setting.TitleRows().GetRefKind(), 0);
  EXPECT_EQ(headers.Setting.ColSettings().GetRefTable(), m.Master);
  // Detaching works as an unbind: the setting goes back to designing and loses its view, so it can
  // be edited or bound again.
  linker.DetachObservers();
  EXPECT_TRUE(headers.Setting.GetDesigning());
  EXPECT_EQ(headers.Setting.TableSettings().GetItem(0)->GetView(), nullptr);
  // Rebind after an unbind repeats nothing (the views are forgotten).
  linker.Rebind();
  EXPECT_EQ(linker.ViewNodes().GetCount(), 0);
}

// ---- notifications
// --------------------------------------------------------------------------------

struct TRecorder : IZEBLinkerObserver, zeb::IZEBGridObserver {
  std::vector<std::string> Log;
  int Rebuilds = 0;
  void RecordInserted(zeb::IZEBView&, int) override { Log.push_back("RecordInserted"); }
  void RecordsChanged() override { Log.push_back("RecordsChanged"); }
  void RecordDeleted(int) override { Log.push_back("RecordDeleted"); }
  void FieldChanged(int reason, zeb::IZEBField& field) override {
    Log.push_back("FieldChanged(" + std::to_string(reason) + "," + field.Name() + ")");
  }
  void ViewChanged(int reason) override {
    Log.push_back("ViewChanged(" + std::to_string(reason) + ")");
  }
  void BeginUpdate() override { Log.push_back("Begin"); }
  void EndUpdate() override { Log.push_back("End"); }
  void FocusRecord(const std::shared_ptr<zeb::IZEBRecord>& record) override {
    Log.push_back("Focus(" + record->GetAsString("Name") + ")");
  }
  void BeginRebuild() override {
    ++Rebuilds;
    Log.push_back("BeginRebuild");
  }
  void EndRebuild() override { Log.push_back("EndRebuild"); }
  // Hands out the log and leaves it empty, so the next check sees what came after this one. The
  // rebuild count is not reset here.
  std::vector<std::string> Take() { return std::exchange(Log, {}); }
};

using TLog = std::vector<std::string>;

TEST(LinkerNotifications, BracketsCollectAndRebuildOnce) {
  TLinkerModel m = BuildLinkerModel();
  auto master = m.Master->View("");
  auto detail = m.Detail->View("");
  TZEBMultiViewLinker linker;
  linker.Bind({master, detail}, nullptr);
  TRecorder rec;
  linker.Attach(&rec);

  // Nested brackets of the linker with changes of both views: one rebuild.
  linker.BeginUpdate();
  linker.BeginUpdate();
  linker.RecordsChanged();
  linker.RecordDeleted(0);
  linker.ViewChanged(0);
  linker.EndUpdate();
  EXPECT_EQ(rec.Rebuilds, 0);
  linker.EndUpdate();
  // The two outer brackets give Begin, Begin. RecordsChanged and RecordDeleted each add their own
  // Begin and End, while ViewChanged adds nothing. The inner EndUpdate passes on End, and the
  // outer one rebuilds, sends ViewChanged(0) and closes with End.
  EXPECT_EQ(rec.Take(), (TLog{"Begin", "Begin", "Begin", "End", "Begin", "End", "End",
                              "BeginRebuild", "EndRebuild", "ViewChanged(0)", "End"}));
  EXPECT_EQ(rec.Rebuilds, 1);

  // An engine transaction of several inserts reaches the linker as one bracket.
  rec.Rebuilds = 0;
  m.Model->BeginUpdate();
  AddRow(*m.Detail, 10, "D3a", {{"MasterID", 3}});
  AddRow(*m.Detail, 11, "D3b", {{"MasterID", 3}});
  m.Model->EndUpdate();
  rec.Take();
  EXPECT_EQ(rec.Rebuilds, 1);
  EXPECT_EQ(RowTexts(linker).back(), "D3b@1.1^6");

  // A detail key changed outside a bracket: rebuilt, then the field is still passed on.
  detail->Item(0)->SetAsInteger("MasterID", 2);
  // The linker opens a bracket of its own for the rebuild and passes the field on after closing
  // it, so observers hear of the field when the rows are already new.
  EXPECT_EQ(rec.Take(), (TLog{"Begin", "BeginRebuild", "EndRebuild", "ViewChanged(0)", "End",
                              "FieldChanged(0,MasterID)"}));
  // Any other field: passed on at once, no rebuild.
  detail->Item(0)->SetAsString("Name", "D1a'");
  EXPECT_EQ(rec.Take(), (TLog{"FieldChanged(0,Name)"}));

  // Inside a bracket fields wait for its end; while a rebuild is pending they are ignored.
  linker.BeginUpdate();
  detail->Item(1)->SetAsString("Name", "x");
  detail->Item(2)->SetAsString("Name", "y");
  linker.EndUpdate();
  // The two changes are kept as two entries, not merged, though field and reason are the same.
  EXPECT_EQ(rec.Take(), (TLog{"Begin", "FieldChanged(0,Name)", "FieldChanged(0,Name)", "End"}));
  linker.BeginUpdate();
  linker.MarkRebuild();
  detail->Item(1)->SetAsString("Name", "z");
  linker.EndUpdate();
  EXPECT_EQ(rec.Take(), (TLog{"Begin", "BeginRebuild", "EndRebuild", "ViewChanged(0)", "End"}));

  // An insert outside a bracket: one rebuild, then the inserted record gets the focus.
  auto inserted = detail->NewRecord();
  inserted->SetAsString("Name", "new");
  inserted->SetAsInteger("MasterID", 1);
  detail->Insert(-1, inserted);
  // Focus comes after the rebuild, when the record has a row, and before the closing End.
  EXPECT_EQ(rec.Take(),
            (TLog{"Begin", "BeginRebuild", "EndRebuild", "ViewChanged(0)", "Focus(new)", "End"}));

  // Attaching inside two open brackets matches the depth; detaching closes it again.
  TRecorder late;
  linker.BeginUpdate();
  linker.BeginUpdate();
  linker.Attach(&late);
  EXPECT_EQ(late.Take(), (TLog{"Begin", "Begin"}));
  linker.EndUpdate();
  linker.Detach(&late);
  // One End came from the inner EndUpdate and one from Detach, so the observer's begins and ends
  // balance although the linker is still inside a bracket.
  EXPECT_EQ(late.Take(), (TLog{"End", "End"}));
  linker.EndUpdate();
  // Attached twice: told twice; one detach removes one entry.
  linker.Attach(&late);
  linker.Attach(&late);
  linker.Refresh();
  EXPECT_EQ(late.Rebuilds, 2);
  linker.Detach(&late);
  EXPECT_EQ(linker.ObserverCount(), 2);
  linker.Detach(&late);
  // The recorders are destroyed before the linker, so they are taken off its list first.
  linker.Detach(&rec);
  linker.DetachObservers();
}

TEST(LinkerNotifications, RowsFollowFiltersAndDeletes) {
  TLinkerModel m = BuildLinkerModel();
  auto detail = m.Detail->View("");
  TZEBMultiViewLinker linker;
  linker.Bind({m.Master->View(""), detail}, nullptr);
  // A filter set after the bind: the view is no longer its whole table.
  detail->SetFilter("Name <> 'D1b'");
  EXPECT_TRUE(linker.RebuildPending());  // a view change waits for the next bracket
  linker.Refresh();
  EXPECT_EQ(RowTexts(linker), (std::vector<std::string>{"Dx@0.0^-1", "M1@0.0^-1", "D1a@1.1^1",
                                                        "M2@0.0^-1", "D2a@1.1^3", "M3@0.0^-1"}));
  // A delete outside any engine bracket reaches the linker while the row is still being
  // removed from its table: the row must not stay.
  detail->SetFilter("");
  // Clearing the filter leaves a rebuild pending too, and the delete brings it about: D1b is back
  // and D2a, the detail with ID 2, is gone.
  m.Detail->Delete(*m.Detail->ByID(2));
  EXPECT_EQ(RowTexts(linker), (std::vector<std::string>{"Dx@0.0^-1", "M1@0.0^-1", "D1a@1.1^1*",
                                                        "D1b@1.1^1", "M2@0.0^-1", "M3@0.0^-1"}));
  linker.DetachObservers();
}

TEST(LinkerText, SortFieldsAndSplitting) {
  struct TCase {
    std::string Text;
    std::vector<std::pair<std::string, bool>> Fields;
    std::string Error;
  };
  // An empty part between separators is kept as an empty name, a trailing one is dropped, and a
  // blank text gives no fields. The direction word is read in either case; an unknown one is
  // refused with the trimmed text in the message.
  const std::vector<TCase> cases = {
      {"Qty Desc; Name", {{"Qty", true}, {"Name", false}}, ""},
      {"  ", {}, ""},
      {"A;;B", {{"A", false}, {"", false}, {"B", false}}, ""},
      {"A asc;B DESC;", {{"A", false}, {"B", true}}, ""},
      {" Qty Down; Name ", {}, "非法排序字段名[Qty Down; Name]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<std::pair<std::string, bool>> fields;
    const std::string error = MessageOf([&] {
      for (const auto& f : ParseSortFields(c.Text)) fields.emplace_back(f.Name, f.Descending);
    });
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(fields, c.Fields);
  }
  // Parts are trimmed; the blank one in the middle stays and the one after the last comma does
  // not.
  EXPECT_EQ(SplitText(" a , ,b,", ','), (std::vector<std::string>{"a", "", "b"}));
}

TEST(LinkerText, MoveColumnTextsRotatesAHeaderRow) {
  TZEBExpandRowRecord row({"A", "B", "C"});
  // A is taken out and put in at index 2 while B and C move left, giving BCA; an exchange of both
  // ends would give CBA.
  row.MoveField(0, 2);
  EXPECT_EQ(row.GetField(0)->Text + row.GetField(1)->Text + row.GetField(2)->Text, "BCA");
}

}  // namespace
}  // namespace grids::test
