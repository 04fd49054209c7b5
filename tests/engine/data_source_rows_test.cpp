// Row building of the data source: the view-node tree, key resolution and the walk cases
// (all records, details by index or hash, tree roots and tree details by index or hash).

#include <gtest/gtest.h>

#include "data_source_fixture.h"

namespace zeb::test {
namespace {

using Strings = std::vector<std::string>;

// Builds the info for a detail node whose keys are named by hand: with IsDefault off, AID on the
// detail side is matched to ID on the master side. Only the views and the nesting flag vary
// between cases.
TZEBViewInfo DetailInfo(std::shared_ptr<IZEBView> view, std::shared_ptr<IZEBView> master,
                        bool treeWithMaster) {
  TZEBViewInfo info;
  info.IsDefault = false;
  info.View = std::move(view);
  info.MasterView = std::move(master);
  info.IsTreeWithMasterView = treeWithMaster;
  info.ForeignKeyFieldName = "AID";
  info.MasterPrimaryKeyFieldName = "ID";
  info.PrimaryKeyFieldName = "ID";
  return info;
}

struct MasterDetailCase {
  bool TreeWithMaster;
  bool Hashed;  // details served from a hash of the view (case C) instead of the index (B)
  // Expected texts such as "b11:1/1": the record name, its depth, then the depth it is shown at.
  // Without nesting the second number falls to 0 while the first stays 1.
  Strings Rows;
  friend void PrintTo(const MasterDetailCase& c, std::ostream* out) {
    *out << "treeWithMaster=" << c.TreeWithMaster << " hashed=" << c.Hashed;
  }
};

class MasterDetailRows : public ::testing::TestWithParam<MasterDetailCase> {};

TEST_P(MasterDetailRows, DetailsFollowTheirMasterRow) {
  const auto& param = GetParam();
  auto model = DataSourceModel();
  TZEBDataSource ds;
  auto a = ViewOf(model, "A");
  ds.GetViewNodes().AddViewInfo({true, true, a, nullptr, "", "", "ID", "", false});
  ds.GetViewNodes().AddViewInfo(
      DetailInfo(ViewOf(model, "B", param.Hashed), a, param.TreeWithMaster));
  ds.Open();
  // Confirms that the case runs the intended path: the flag given to ViewOf yields a view that the
  // node does not count as a whole table, so its details cannot come from the table's index.
  EXPECT_EQ(ds.GetViewNodes().GetItem(1)->IsTable, !param.Hashed);
  EXPECT_EQ(RowTexts(ds), param.Rows);
  // Each text pairs a header (H) or a total (T) with the row index it stands before. B's total for
  // a1 is at 3, after rows 1 and 2; at 5, the end of the list, B closes before A. Nesting does not
  // change these positions.
  EXPECT_EQ(AssocTexts(ds), (Strings{"H A@0", "H B@1", "T B@3", "H B@4", "T B@5", "T A@5"}));
  auto& rows = ds.GetRowNodes();
  std::vector<int> parents, next;
  for (int i = 0; i < rows.GetCount(); ++i) {
    parents.push_back(rows.GetItem(i)->ParentIndex);
    next.push_back(rows.GetItem(i)->HasNextSibling);
    EXPECT_EQ(rows.GetItem(i)->Index, i);
  }
  if (param.TreeWithMaster) {
    EXPECT_EQ(parents, (std::vector<int>{-1, 0, 0, -1, 3}));
    // Among the nested rows only b11 has a next sibling, b12. a1 stays at 0 although a2 follows
    // it, so the flag does not describe the top level.
    EXPECT_EQ(next, (std::vector<int>{0, 1, 0, 0, 0}));
  } else {
    EXPECT_EQ(parents, (std::vector<int>{-1, -1, -1, -1, -1}));
    EXPECT_EQ(next, (std::vector<int>{0, 0, 0, 0, 0}));
  }
  EXPECT_EQ(rows.MaxLevel(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MasterDetailRows,
    ::testing::Values(
        MasterDetailCase{true, false, {"a1:0/0", "b11:1/1", "b12:1/1", "a2:0/0", "b21:1/1"}},
        MasterDetailCase{true, true, {"a1:0/0", "b11:1/1", "b12:1/1", "a2:0/0", "b21:1/1"}},
        MasterDetailCase{false, false, {"a1:0/0", "b11:1/0", "b12:1/0", "a2:0/0", "b21:1/0"}},
        MasterDetailCase{false, true, {"a1:0/0", "b11:1/0", "b12:1/0", "a2:0/0", "b21:1/0"}}));

TEST(DataSourceRows, DefaultNodesFindTheirMasterByForeignKey) {
  auto model = DataSourceModel();
  TZEBDataSource ds;
  auto& nodes = ds.GetViewNodes();
  auto* a = nodes.AddByForeignKey(ViewOf(model, "A"));
  auto* t = nodes.AddByForeignKey(ViewOf(model, "T"));  // refers to no table of the tree
  // IsDefault ignores the info's master view, flags and key names.
  auto* b = nodes.AddViewInfo(
      {false, false, ViewOf(model, "B"), ViewOf(model, "T"), "Name", "Name", "Name", "Name", true});
  // The links exist before Open: B was added last but hangs under A, because its foreign key leads
  // there and not to T, the master named in the info.
  EXPECT_EQ(b->MasterNode, a);
  EXPECT_EQ(t->MasterNode, nullptr);
  EXPECT_TRUE(b->IsTree);
  EXPECT_TRUE(b->IsTreeWithMasterView);
  EXPECT_EQ(nodes.Roots().size(), 2u);
  EXPECT_EQ(nodes.GetItem(1), b);  // pre-order: a, its child b, then the next root t
  EXPECT_EQ(b->GetIndex(), 1);
  EXPECT_EQ(a->NextSibling, t);
  EXPECT_EQ(t->PrevSibling, a);
  ds.Open();
  // Key names and field positions are checked after Open. AID is field 1 of B and ID is field 0 of
  // A; a position of -1, as for A's parent key, means that the table has no such field.
  EXPECT_EQ(b->ForeignKeyFieldName, "AID");
  EXPECT_EQ(b->MasterPrimaryKeyFieldName, "ID");
  EXPECT_EQ(b->MasterPrimaryKeyFieldIndex, 0);
  EXPECT_EQ(b->ForeignKeyFieldIndex, 1);
  EXPECT_GE(b->ForeignKeyIndexNo, 0);
  EXPECT_EQ(t->ParentKeyFieldName, "PID");
  EXPECT_EQ(t->ParentKeyFieldIndex, 1);
  EXPECT_EQ(a->ParentKeyFieldIndex, -1);
  EXPECT_EQ(Names(ds), (Strings{"a1", "b11", "b12", "a2", "b21", "r1", "r2", "r3", "r4"}));
}

TEST(DataSourceRows, OpenRefusesAnEmptyTreeAndAMasterWithoutForeignKey) {
  auto model = DataSourceModel();
  TZEBDataSource ds;
  EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "-1");
  try {
    ds.Open();
  } catch (const EZEBException& e) {
    EXPECT_STREQ(e.what(), "ViewNode个数为0");
  }
  auto* a = ds.GetViewNodes().Add(nullptr, ViewOf(model, "A"));
  // Add takes the parent node as given and does not check for a key here; the missing foreign key
  // is reported when Open resolves the keys.
  ds.GetViewNodes().Add(a, ViewOf(model, "T"));  // T has no key to A
  try {
    ds.Open();
    FAIL() << "no exception";
  } catch (const EZEBException& e) {
    EXPECT_STREQ(e.what(), "主外键关系设置错误");
  }
  EXPECT_FALSE(ds.IsOpened());
}

TEST(DataSourceRows, EmptyRootGivesOneTotalAndEmptyDetailNeither) {
  auto model = DataSourceModel();
  {
    TZEBDataSource ds;
    // The filter False lets no record through. An empty root still writes its total, at 0, but no
    // header, and there is no master row under which B could be walked.
    ds.GetViewNodes().AddByForeignKey(Table(model, "A")->View("False"));
    ds.GetViewNodes().AddByForeignKey(ViewOf(model, "B"));
    ds.Open();
    EXPECT_EQ(ds.GetRowNodes().GetCount(), 0);
    EXPECT_EQ(AssocTexts(ds), (Strings{"T A@0"}));
    EXPECT_EQ(ds.GetCurrentIndex(), -1);
  }
  {
    TZEBDataSource ds;
    ds.GetViewNodes().AddByForeignKey(ViewOf(model, "A"));
    // Here the master has rows and the details have none: B leaves neither header nor total, so
    // A's total stands directly after its two rows.
    ds.GetViewNodes().AddByForeignKey(Table(model, "B")->View("False"));
    ds.Open();
    EXPECT_EQ(Names(ds), (Strings{"a1", "a2"}));
    EXPECT_EQ(AssocTexts(ds), (Strings{"H A@0", "T A@2"}));
  }
}

struct TreeCase {
  bool IsTree;
  bool Hashed;  // roots from the view's records (case E) instead of the parent-key index (D)
  Strings Rows;
  std::vector<int> Parents;
  friend void PrintTo(const TreeCase& c, std::ostream* out) {
    *out << "isTree=" << c.IsTree << " hashed=" << c.Hashed;
  }
};

class TreeRows : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeRows, ChildrenComeDepthFirstUnderTheirParent) {
  const auto& param = GetParam();
  auto model = DataSourceModel();
  TZEBDataSource ds;
  TZEBViewInfo info{param.IsTree, true, ViewOf(model, "T", param.Hashed), nullptr, "", "", "ID",
                    "PID",        false};
  ds.GetViewNodes().AddViewInfo(info);
  ds.Open();
  EXPECT_EQ(ds.GetViewNodes().GetItem(0)->IsTable, !param.Hashed);
  EXPECT_EQ(RowTexts(ds), param.Rows);
  std::vector<int> parents;
  for (int i = 0; i < ds.GetRowNodes().GetCount(); ++i) {
    parents.push_back(ds.GetRowNodes().GetItem(i)->ParentIndex);
  }
  // With IsTree on, r2 has parent row 0 and r3 parent row 1. With it off, each row reports -1,
  // even though the first number in the row texts still grows to 2 for r3.
  EXPECT_EQ(parents, param.Parents);
  EXPECT_EQ(AssocTexts(ds), (Strings{"H T@0", "T T@4"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeRows,
    ::testing::Values(
        TreeCase{true, false, {"r1:0/0", "r2:1/1", "r3:2/2", "r4:0/0"}, {-1, 0, 1, -1}},
        TreeCase{true, true, {"r1:0/0", "r2:1/1", "r3:2/2", "r4:0/0"}, {-1, 0, 1, -1}},
        TreeCase{false, false, {"r1:0/0", "r2:1/0", "r3:2/0", "r4:0/0"}, {-1, -1, -1, -1}},
        TreeCase{false, true, {"r1:0/0", "r2:1/0", "r3:2/0", "r4:0/0"}, {-1, -1, -1, -1}}));

TEST(DataSourceRows, ParentOutsideTheViewMakesARootOnlyForHashedViews) {
  auto model = DataSourceModel();
  auto t = Table(model, "T");
  t->Append([&] {
    auto r = t->NewRecord();
    r->SetValue("ID", 9);
    r->SetValue("PID", 99);  // names no record
    r->SetValue("Name", "r9");
    return r;
  }());
  // Whole table: roots come from the parent-key index, so only null parents are roots.
  TZEBDataSource whole;
  whole.GetViewNodes().AddByForeignKey(ViewOf(model, "T"));
  whole.Open();
  EXPECT_EQ(Names(whole), (Strings{"r1", "r2", "r3", "r4"}));
  // A view without r1: r2's parent is not in it, so r2 becomes a root; so does r9.
  TZEBDataSource part;
  part.GetViewNodes().AddByForeignKey(
      t->View("", [](IZEBRecord& r) { return r.GetAsString("Name") != "r1"; }));
  part.Open();
  // r1 is filtered out, so depths count from r2: r2 is 0/0 and r3 is 1/1, where the whole tree has
  // 1/1 and 2/2.
  EXPECT_EQ(RowTexts(part), (Strings{"r2:0/0", "r3:1/1", "r4:0/0", "r9:0/0"}));
}

class TreeDetailRows : public ::testing::TestWithParam<bool> {};

TEST_P(TreeDetailRows, TreeDetailsOfEachMasterWithTheirChildren) {
  auto model = DataSourceModel();
  TZEBDataSource ds;
  ds.GetViewNodes().AddByForeignKey(ViewOf(model, "A"));
  ds.GetViewNodes().AddByForeignKey(ViewOf(model, "C", GetParam()));
  ds.Open();
  // Depths add up across nodes: a1 is at 0, its detail c1 at 1 and c1's child c2 at 2.
  EXPECT_EQ(RowTexts(ds), (Strings{"a1:0/0", "c1:1/1", "c2:2/2", "a2:0/0", "c3:1/1"}));
  // Headers and totals frame the details of one master, children included: C runs from 1 to 3
  // under a1 and starts anew at 4 under a2.
  EXPECT_EQ(AssocTexts(ds), (Strings{"H A@0", "H C@1", "T C@3", "H C@4", "T C@5", "T A@5"}));
}

INSTANTIATE_TEST_SUITE_P(IndexAndHash, TreeDetailRows, ::testing::Bool());

TEST(DataSourceRows, SingleRecordMasterShowsEveryDetail) {
  auto model = DataSourceModel();
  TZEBDataSource ds;
  ds.GetViewNodes().AddByForeignKey(ViewOf(model, "P"));
  ds.GetViewNodes().AddByForeignKey(ViewOf(model, "D", true));
  ds.Open();
  EXPECT_EQ(RowTexts(ds), (Strings{"p:0/0", "d1:1/1", "d2:1/1", "d3:1/1"}));
}

TEST(DataSourceRows, ARecordShownTwiceOwnsBothRows) {
  auto model = DataSourceModel();
  auto a = ViewOf(model, "A");
  TZEBDataSource ds;
  EXPECT_TRUE(ds.GetRowNodes().FindRows(a->Item(0).get()).empty());  // before the first build
  ds.GetViewNodes().Add(nullptr, a);
  // A second root over the same table, walked by the other path, gives the same record objects
  // another pair of rows.
  ds.GetViewNodes().Add(nullptr, ViewOf(model, "A", true));
  ds.Open();
  EXPECT_EQ(Names(ds), (Strings{"a1", "a2", "a1", "a2"}));
  // Lookup goes by record pointer: a2 is at row 1 from the first root and at row 3 from the
  // second. Null gives an empty list, and so does a record looked up before Open or after Close.
  EXPECT_EQ(ds.GetRowNodes().FindRows(a->Item(1).get()), (std::vector<int>{1, 3}));
  EXPECT_TRUE(ds.GetRowNodes().FindRows(nullptr).empty());
  ds.Close();
  EXPECT_TRUE(ds.GetRowNodes().FindRows(a->Item(1).get()).empty());
}

}  // namespace
}  // namespace zeb::test
