/*
 * Tests how a new element gets its default work quantities and how the work data of one element is
 * copied to another. WorkModel builds a small model in memory; a test adjusts it, calls
 * MXTTransferData or runs the machine itself, then reads the outcome back from the tables. Models
 * are not shared between tests or bid-mode cases, so the fixed ids hold in each. The copy tests
 * add the rows of AddWorkData first; where they compare id snapshots, these must be taken after
 * that and before the call, or source rows would pass for copies.
 */
#include "projects/transfer_data.h"

#include <gtest/gtest.h>

#include <map>

#include "base/exception.h"
#include "container_fixture.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/view.h"
#include "model/core/takeoff_fixture.h"

namespace mxt::test {
namespace {

// The work-quantity tables of a takeoff model, with a library of three work quantities:
//   WorkQty 1 (type 25, default): bill 11 (010502001, DBID 5), bill 12 (measure item),
//                                 norm 21 under bill 11
//   WorkQty 2 (type 25, not default): bill 13, norm 22
//   WorkQty 3 (type 15, default): bill 14, norm 23
// Elements 1 (type 25) and 2 (type 79, no defaults).
std::shared_ptr<zeb::IZEBModel> WorkModel() {
  // The rows below give their key as "ID", although the key columns declared here carry longer
  // names such as ElementID or WorkQtyID.
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto element = db->CreateTable("Element")->Schema();
  Key(*element, "ElementID");
  Data(*element, "ElementTypeID", kInt);
  auto info = db->CreateTable("ProjInfo")->Schema();
  Key(*info, "ID");
  Data(*info, "BidMode", kInt);
  Data(*info, "WorkMode", kInt);
  Data(*info, "BQDBID", kInt);
  Data(*info, "NormDBID", kInt);
  auto work = db->CreateTable("WorkQty")->Schema();
  Key(*work, "WorkQtyID");
  Data(*work, "ElementTypeID", kInt);
  Data(*work, "DefaultFlag", kBool);
  Data(*work, "QtyExpr", kShort);
  auto bill = db->CreateTable("BQWorkQtyItem")->Schema();
  Key(*bill, "BQWorkQtyItemID");
  Ref(*bill, "WorkQtyID", "WorkQty");
  Data(*bill, "IsMeasureItem", kBool);
  Data(*bill, "Code", kShort);
  Data(*bill, "DBID", kInt);
  auto norm = db->CreateTable("NormWorkQtyItem")->Schema();
  Key(*norm, "NormWorkQtyItemID");
  Ref(*norm, "WorkQtyID", "WorkQty");
  Ref(*norm, "BQWorkQtyItemID", "BQWorkQtyItem");
  Data(*norm, "_Code", kShort);
  auto ework = db->CreateTable("ElementWorkQty")->Schema();
  Key(*ework, "ElementWorkQtyID");
  Ref(*ework, "ElementID", "Element");
  Ref(*ework, "WorkQtyID", "WorkQty");
  Data(*ework, "QtyExpr", kShort);
  auto ebill = db->CreateTable("ElementBQWorkQtyItem")->Schema();
  Key(*ebill, "ElementBQWorkQtyItemID");
  Ref(*ebill, "ElementWorkQtyID", "ElementWorkQty");
  Ref(*ebill, "BQWorkQtyItemID", "BQWorkQtyItem");
  Data(*ebill, "DBID", kInt);
  Data(*ebill, "UsedFlag", kBool);
  Data(*ebill, "Code", kShort);
  auto enorm = db->CreateTable("ElementNormWorkQtyItem")->Schema();
  Key(*enorm, "ElementNormWorkQtyItemID");
  Ref(*enorm, "ElementWorkQtyID", "ElementWorkQty");
  Ref(*enorm, "NormWorkQtyItemID", "NormWorkQtyItem");
  // A plain integer, unlike the two references above, though it holds the id of an
  // ElementBQWorkQtyItem row. Nothing in the schema ties it to that table, so the tests check its
  // value themselves.
  Data(*enorm, "ElementBQWorkQtyItemID", kInt);
  Data(*enorm, "DBID", kInt);
  Data(*enorm, "UsedFlag", kBool);
  Data(*enorm, "_Code", kShort);
  auto conv = db->CreateTable("ConvInfo")->Schema();
  Key(*conv, "ID");
  // Points into the same table, which makes the rows a tree: a root has a null PID. NormItemID is
  // set on every row of the tree in the test data, not just on the root.
  Ref(*conv, "PID", "ConvInfo");
  Ref(*conv, "NormItemID", "ElementNormWorkQtyItem");
  Data(*conv, "Note", kShort);
  auto wbill = db->CreateTable("ElementBQWorkItem")->Schema();
  Key(*wbill, "ID");
  Ref(*wbill, "ElementID", "Element");
  Data(*wbill, "Code", kShort);
  auto wnorm = db->CreateTable("ElementNormWorkItem")->Schema();
  Key(*wnorm, "ID");
  Ref(*wnorm, "ElementID", "Element");
  // Despite its name this holds the id of an ElementBQWorkItem row in these tests: norm item 501
  // names 401, which is a row of that table.
  Data(*wnorm, "ElementBQWorkQtyItemID", kInt);
  Data(*wnorm, "_Code", kShort);
  auto wconv = db->CreateTable("WorkConvInfo")->Schema();
  Key(*wconv, "ID");
  Ref(*wconv, "PID", "WorkConvInfo");
  Ref(*wconv, "NormItemID", "ElementNormWorkItem");
  Data(*wconv, "Note", kShort);
  // Tables, fields and references are all declared before the model becomes Ready, and the rows go
  // in afterwards. A new column for a test belongs above this line.
  model->SetState(zeb::TZEBState::Ready);

  auto table = [&](const char* name) { return model->FindTable("Business", name); };
  AddRow(*table("Element"), {{"ID", 1}, {"ElementTypeID", 25}});
  AddRow(*table("Element"), {{"ID", 2}, {"ElementTypeID", 79}});
  // The databases 7 and 8 differ from the DBID 5 of library bills 11 and 12. A new bill item with
  // 7 therefore took the project's database, and one with 5 kept the library's.
  AddRow(*table("ProjInfo"),
         {{"ID", 1}, {"BidMode", 3}, {"WorkMode", 0}, {"BQDBID", 7}, {"NormDBID", 8}});
  AddRow(*table("WorkQty"),
         {{"ID", 1}, {"ElementTypeID", 25}, {"DefaultFlag", true}, {"QtyExpr", "TJ"}});
  // Same element type as work quantity 1 but not a default, while work quantity 3 is a default of
  // another type. A selection that tested only one of the two conditions would pick one of them up
  // and break the count of one.
  AddRow(*table("WorkQty"),
         {{"ID", 2}, {"ElementTypeID", 25}, {"DefaultFlag", false}, {"QtyExpr", "MBMJ"}});
  AddRow(*table("WorkQty"),
         {{"ID", 3}, {"ElementTypeID", 15}, {"DefaultFlag", true}, {"QtyExpr", "TJ"}});
  AddRow(
      *table("BQWorkQtyItem"),
      {{"ID", 11}, {"WorkQtyID", 1}, {"IsMeasureItem", false}, {"Code", "010502001"}, {"DBID", 5}});
  AddRow(
      *table("BQWorkQtyItem"),
      {{"ID", 12}, {"WorkQtyID", 1}, {"IsMeasureItem", true}, {"Code", "011701001"}, {"DBID", 5}});
  AddRow(*table("BQWorkQtyItem"), {{"ID", 13}, {"WorkQtyID", 2}, {"Code", "011702002"}});
  AddRow(*table("BQWorkQtyItem"), {{"ID", 14}, {"WorkQtyID", 3}, {"Code", "010503002"}});
  AddRow(*table("NormWorkQtyItem"),
         {{"ID", 21}, {"WorkQtyID", 1}, {"BQWorkQtyItemID", 11}, {"_Code", "5-12"}});
  AddRow(*table("NormWorkQtyItem"),
         {{"ID", 22}, {"WorkQtyID", 2}, {"BQWorkQtyItemID", 13}, {"_Code", "12-20"}});
  AddRow(*table("NormWorkQtyItem"),
         {{"ID", 23}, {"WorkQtyID", 3}, {"BQWorkQtyItemID", 14}, {"_Code", "5-18"}});
  // Takes the command left pending by the inserts above and drops it, so that a test does not
  // start with the fixture's own rows in it.
  model->TakePendingCommand();
  return model;
}

std::shared_ptr<zeb::IZEBTable> TransferTable(zeb::IZEBModel& model, const char* name) {
  return model.FindTable("Business", name);
}

// Writes to the first ProjInfo row, so the model must already have one. An empty Variant sets the
// field to null, which is how a test removes the bill database.
void SetInfo(zeb::IZEBModel& model, const char* field, const base::Variant& value) {
  TransferTable(model, "ProjInfo")->Item(0)->SetValue(field, value);
}

// One bid mode with the codes expected from the library's work quantity 1. An empty list means
// that no item of that kind may be made.
struct TBidCase {
  int BidMode;
  std::vector<std::string> Bills;  // codes of the new bill items, in order
  std::vector<std::string> Norms;
};

// Mode 1 gives bill items only, mode 2 norm items only, and mode 3 both, with the norm item placed
// under its new bill item.
TEST(DefaultWorkQty, TheBidModeDecidesWhichItemsANewElementGets) {
  const std::vector<TBidCase> cases = {
      {1, {"010502001", "011701001"}, {}},
      {2, {}, {"5-12"}},
      {3, {"010502001", "011701001"}, {"5-12"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.BidMode);
    // A fresh model per case: the rows made for one bid mode would otherwise be counted in the
    // next.
    auto model = WorkModel();
    SetInfo(*model, "BidMode", c.BidMode);
    auto element = TransferTable(*model, "Element")->ByID(1);
    MXTTransferData::AddDefaultWorkQtyItems(element);

    // One work quantity: the default one of type 25, tied to the element.
    auto works = TransferTable(*model, "ElementWorkQty");
    // Stops the test here if the count is wrong, because Item(0) below needs the row.
    ASSERT_EQ(works->Count(), 1);
    auto work = works->Item(0);
    EXPECT_EQ(work->GetAsInteger("ElementID"), 1);
    EXPECT_EQ(work->GetAsInteger("WorkQtyID"), 1);
    EXPECT_EQ(work->GetAsString("QtyExpr"), "TJ");

    auto bills = TransferTable(*model, "ElementBQWorkQtyItem");
    std::vector<std::string> billCodes;
    // Maps a library bill id to the id of the new item made from it, for the check of the norm
    // items further down. In mode 2 it stays empty.
    std::map<int, int> newBillOfLibrary;
    for (int i = 0; i < bills->Count(); ++i) {
      auto bill = bills->Item(i);
      billCodes.push_back(bill->GetAsString("Code"));
      newBillOfLibrary[bill->GetAsInteger("BQWorkQtyItemID")] = bill->ID();
      EXPECT_EQ(bill->GetAsInteger("ElementWorkQtyID"), work->ID());
      EXPECT_TRUE(bill->GetAsBoolean("UsedFlag"));
      // The project's bill database; a measure item belongs to none.
      if (bill->GetAsString("Code") == "011701001")
        EXPECT_TRUE(bill->IsNull("DBID"));
      else
        EXPECT_EQ(bill->GetAsInteger("DBID"), 7);
    }
    // Comparing whole lists checks number and order together. It also catches the case where no
    // item was made, in which the loop above would have checked nothing.
    EXPECT_EQ(billCodes, c.Bills);

    auto norms = TransferTable(*model, "ElementNormWorkQtyItem");
    std::vector<std::string> normCodes;
    for (int i = 0; i < norms->Count(); ++i) {
      auto norm = norms->Item(i);
      normCodes.push_back(norm->GetAsString("_Code"));
      EXPECT_EQ(norm->GetAsInteger("ElementWorkQtyID"), work->ID());
      EXPECT_EQ(norm->GetAsInteger("DBID"), 8);
      EXPECT_TRUE(norm->GetAsBoolean("UsedFlag"));
      // Library norm 21 lies under library bill 11, so in mode 3 the new norm must name the new
      // item made from 11, not 11 itself. In mode 2 there is no bill item to name and the field
      // stays null.
      if (c.BidMode == 3)
        EXPECT_EQ(norm->GetAsInteger("ElementBQWorkQtyItemID"), newBillOfLibrary.at(11));
      else
        EXPECT_TRUE(norm->IsNull("ElementBQWorkQtyItemID"));
    }
    EXPECT_EQ(normCodes, c.Norms);

    // The selection marks are gone.
    auto library = TransferTable(*model, "WorkQty");
    // Tag must be back at 0 on all library rows, the unselected ones included, since these rows
    // outlive the call and a leftover mark could leak into a later run.
    for (int i = 0; i < library->Count(); ++i) EXPECT_EQ(library->Item(i)->Tag(), 0);
  }
}

TEST(DefaultWorkQty, NothingIsMadeOutsideWorkModeZeroOrForATypeWithoutDefaults) {
  {
    auto model = WorkModel();
    SetInfo(*model, "WorkMode", 1);
    // Element 1 would get items in work mode 0, so the empty table is due to the mode alone.
    MXTTransferData::AddDefaultWorkQtyItems(TransferTable(*model, "Element")->ByID(1));
    EXPECT_EQ(TransferTable(*model, "ElementWorkQty")->Count(), 0);
  }
  {
    auto model = WorkModel();
    MXTTransferData::AddDefaultWorkQtyItems(TransferTable(*model, "Element")->ByID(2));
    EXPECT_EQ(TransferTable(*model, "ElementWorkQty")->Count(), 0);
    EXPECT_EQ(TransferTable(*model, "ElementBQWorkQtyItem")->Count(), 0);
    EXPECT_EQ(TransferTable(*model, "ElementNormWorkQtyItem")->Count(), 0);
  }
  // Without a bill database the bill items keep the one the rule copied.
  {
    auto model = WorkModel();
    // With 7 in this field the first bill item would get DBID 7, as in the bid-mode test. With
    // null it keeps the 5 copied from library bill 11.
    SetInfo(*model, "BQDBID", base::Variant());
    MXTTransferData::AddDefaultWorkQtyItems(TransferTable(*model, "Element")->ByID(1));
    auto bills = TransferTable(*model, "ElementBQWorkQtyItem");
    ASSERT_EQ(bills->Count(), 2);
    EXPECT_EQ(bills->Item(0)->GetAsInteger("DBID"), 5);
  }
}

TEST(DefaultWorkQty, AMissingRuleFileRaisesAndTheRowsAreUnmarked) {
  auto model = WorkModel();
  // Runs the machine directly, so that it can be given the path of a rule file that does not
  // exist.
  TMXTNewElementWorkQtyMachine machine(TransferTable(*model, "Element")->ByID(1),
                                       "/nonexistent/AddElementWorkQtyZdtFile.ZDT");
  EXPECT_THROW(machine.Run(), base::Exception);
  // Work quantity 1 is the row a successful run would select for element 1, so it is the one where
  // a mark would remain if the exception skipped the clean-up.
  EXPECT_EQ(TransferTable(*model, "WorkQty")->ByID(1)->Tag(), 0);
  EXPECT_EQ(TransferTable(*model, "ElementWorkQty")->Count(), 0);
}

// The shipped rule on the generator's side A (work mode 0, bid mode 3): a new column gets
// the column's default work quantity with its bill item and the norm item under it.
TEST(DefaultWorkQty, TheShippedRuleGivesANewSampleColumnItsDefaultWorkQuantity) {
  auto model = LoadSampleModel("A");
  auto elements = TransferTable(*model, "Element");
  // An existing column serves as the pattern: the new element takes its type, floor and
  // description from it, but none of its work data.
  auto column = elements->Locate("ElementTypeID", base::Variant(25));
  ASSERT_NE(column, nullptr);
  auto fresh = elements->NewRecord();
  for (const char* field : {"ElementTypeID", "FloorID", "Description"})
    fresh->SetValue(field, column->GetValue(field));
  // Continues with the record that Append returns, since the id of the stored row is needed for
  // the call and the selections below.
  fresh = elements->Append(fresh);
  MXTTransferData::AddDefaultWorkQtyItems(fresh);

  auto works =
      TransferTable(*model, "ElementWorkQty")->Select("ElementID=" + std::to_string(fresh->ID()));
  ASSERT_EQ(works->Count(), 1);
  auto work = works->Item(0);
  auto library = work->Ref("~WorkQtyID");
  ASSERT_NE(library, nullptr);
  EXPECT_TRUE(library->GetAsBoolean("DefaultFlag"));
  EXPECT_EQ(library->GetAsInteger("ElementTypeID"), 25);
  auto bills = TransferTable(*model, "ElementBQWorkQtyItem")
                   ->Select("ElementWorkQtyID=" + std::to_string(work->ID()));
  auto norms = TransferTable(*model, "ElementNormWorkQtyItem")
                   ->Select("ElementWorkQtyID=" + std::to_string(work->ID()));
  ASSERT_EQ(bills->Count(), 1);
  ASSERT_EQ(norms->Count(), 1);
  EXPECT_EQ(bills->Item(0)->GetAsInteger("DBID"), 1);
  EXPECT_EQ(norms->Item(0)->GetAsInteger("DBID"), 2);
  EXPECT_EQ(norms->Item(0)->GetAsInteger("ElementBQWorkQtyItemID"), bills->Item(0)->ID());
  // Follows the new item's reference back to its library item and compares the codes, so the test
  // does not depend on which code the sample uses.
  EXPECT_EQ(bills->Item(0)->GetAsString("Code"),
            bills->Item(0)->Ref("~BQWorkQtyItemID")->GetAsString("Code"));
}

// Element 1's work data: two work quantities, a bill and a norm item each, and under the
// first norm item a ConvInfo tree whose grandchild (id 60) sorts before its parent (id 40,
// under 50) when ordered by parent.
void AddWorkData(zeb::IZEBModel& model) {
  auto add = [&](const char* table, TValues values) {
    AddRow(*TransferTable(model, table), values);
  };
  add("ElementWorkQty", {{"ID", 101}, {"ElementID", 1}, {"WorkQtyID", 1}});
  add("ElementWorkQty", {{"ID", 102}, {"ElementID", 1}, {"WorkQtyID", 2}});
  // Belongs to element 2 and must not be copied along with element 1's rows; the count of two
  // copies in the test depends on it.
  add("ElementWorkQty", {{"ID", 109}, {"ElementID", 2}, {"WorkQtyID", 3}});
  add("ElementBQWorkQtyItem", {{"ID", 201}, {"ElementWorkQtyID", 101}, {"Code", "A"}});
  add("ElementBQWorkQtyItem", {{"ID", 202}, {"ElementWorkQtyID", 102}, {"Code", "B"}});
  add("ElementNormWorkQtyItem",
      {{"ID", 301}, {"ElementWorkQtyID", 101}, {"ElementBQWorkQtyItemID", 201}, {"_Code", "a"}});
  add("ElementNormWorkQtyItem",
      {{"ID", 302}, {"ElementWorkQtyID", 102}, {"ElementBQWorkQtyItemID", 202}, {"_Code", "b"}});
  add("ConvInfo", {{"ID", 50}, {"NormItemID", 301}, {"Note", "root"}});
  add("ConvInfo", {{"ID", 40}, {"PID", 50}, {"NormItemID", 301}, {"Note", "child"}});
  // By parent, this row (PID 40) comes before row 40 itself (PID 50). A copy that translated PID
  // while inserting in that order would not yet know the new id of 40, so this row shows whether
  // the parent is still found.
  add("ConvInfo", {{"ID", 60}, {"PID", 40}, {"NormItemID", 301}, {"Note", "grandchild"}});
  add("ElementBQWorkItem", {{"ID", 401}, {"ElementID", 1}, {"Code", "W"}});
  add("ElementNormWorkItem",
      {{"ID", 501}, {"ElementID", 1}, {"ElementBQWorkQtyItemID", 401}, {"_Code", "w"}});
  add("WorkConvInfo", {{"ID", 70}, {"NormItemID", 501}, {"Note", "root"}});
  add("WorkConvInfo", {{"ID", 71}, {"PID", 70}, {"NormItemID", 501}, {"Note", "child"}});
}

// The rows of table whose id is above the given one (the copies).
std::vector<std::shared_ptr<zeb::IZEBRecord>> Copies(zeb::IZEBModel& model, const char* table,
                                                     const std::map<int, bool>& old) {
  // A row counts as a copy when its id is not in old, whatever its size; the result keeps the
  // table's order.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> out;
  auto rows = TransferTable(model, table);
  for (int i = 0; i < rows->Count(); ++i)
    if (!old.count(rows->Item(i)->ID())) out.push_back(rows->Item(i));
  return out;
}

std::map<int, bool> IDs(zeb::IZEBModel& model, const char* table) {
  // Used as a set: Copies asks only whether an id is present, and the value true carries no
  // meaning.
  std::map<int, bool> ids;
  auto rows = TransferTable(model, table);
  for (int i = 0; i < rows->Count(); ++i) ids[rows->Item(i)->ID()] = true;
  return ids;
}

TEST(CopyElementWork, WorkQuantitiesAreCopiedWithEveryReferenceRenumbered) {
  auto model = WorkModel();
  // The target of the copy. It starts without work data, so whatever it holds afterwards came from
  // the call.
  AddRow(*TransferTable(*model, "Element"), {{"ID", 3}, {"ElementTypeID", 25}});
  AddWorkData(*model);
  std::map<const char*, std::map<int, bool>> before;
  for (const char* t :
       {"ElementWorkQty", "ElementBQWorkQtyItem", "ElementNormWorkQtyItem", "ConvInfo"})
    before[t] = IDs(*model, t);
  EXPECT_TRUE(MXTTransferData::CopyElementWorkQty(1, 3, *model));

  auto works = Copies(*model, "ElementWorkQty", before["ElementWorkQty"]);
  ASSERT_EQ(works.size(), 2u);  // not element 2's
  std::map<int, int> workOf;    // old work quantity -> copy
  for (const auto& w : works) {
    EXPECT_EQ(w->GetAsInteger("ElementID"), 3);
    // Copies keep their library reference, and that tells them apart: WorkQtyID 1 came from row
    // 101, WorkQtyID 2 from 102.
    workOf[w->GetAsInteger("WorkQtyID") == 1 ? 101 : 102] = w->ID();
  }
  auto bills = Copies(*model, "ElementBQWorkQtyItem", before["ElementBQWorkQtyItem"]);
  ASSERT_EQ(bills.size(), 2u);
  std::map<std::string, int> billOf;
  // The codes A and B are unique among the source items, so they identify each copy although its
  // id is new.
  for (const auto& b : bills) billOf[b->GetAsString("Code")] = b->ID();
  EXPECT_EQ(TransferTable(*model, "ElementBQWorkQtyItem")
                ->ByID(billOf["A"])
                ->GetAsInteger("ElementWorkQtyID"),
            workOf[101]);
  auto norms = Copies(*model, "ElementNormWorkQtyItem", before["ElementNormWorkQtyItem"]);
  ASSERT_EQ(norms.size(), 2u);
  int normA = 0;
  for (const auto& n : norms) {
    const bool a = n->GetAsString("_Code") == "a";
    // Remembers the copy of norm item 301, which all three copied ConvInfo rows must name below.
    if (a) normA = n->ID();
    EXPECT_EQ(n->GetAsInteger("ElementWorkQtyID"), workOf[a ? 101 : 102]);
    EXPECT_EQ(n->GetAsInteger("ElementBQWorkQtyItemID"), billOf[a ? "A" : "B"]);
  }
  auto conv = Copies(*model, "ConvInfo", before["ConvInfo"]);
  ASSERT_EQ(conv.size(), 3u);
  std::map<std::string, std::shared_ptr<zeb::IZEBRecord>> byNote;
  for (const auto& c : conv) {
    byNote[c->GetAsString("Note")] = c;
    EXPECT_EQ(c->GetAsInteger("NormItemID"), normA);
  }
  EXPECT_TRUE(byNote["root"]->IsNull("PID"));
  // The parents must be the copies, not the source rows: the child may not name 50, nor the
  // grandchild 40.
  EXPECT_EQ(byNote["child"]->GetAsInteger("PID"), byNote["root"]->ID());
  EXPECT_EQ(byNote["grandchild"]->GetAsInteger("PID"), byNote["child"]->ID());
  // The source rows are untouched.
  EXPECT_EQ(TransferTable(*model, "ConvInfo")->ByID(60)->GetAsInteger("PID"), 40);

  // An element without work data: nothing is made.
  const int count = TransferTable(*model, "ElementWorkQty")->Count();
  // Element 99 has no work data. The call still returns true, and the unchanged count shows that
  // it added no work quantity.
  EXPECT_TRUE(MXTTransferData::CopyElementWorkQty(99, 3, *model));
  EXPECT_EQ(TransferTable(*model, "ElementWorkQty")->Count(), count);
}

TEST(CopyElementWork, WorkItemsAreCopiedWithEveryReferenceRenumbered) {
  auto model = WorkModel();
  AddRow(*TransferTable(*model, "Element"), {{"ID", 3}, {"ElementTypeID", 25}});
  AddWorkData(*model);
  EXPECT_TRUE(MXTTransferData::CopyElementWorkItems(1, 3, *model));
  // No source row belongs to element 3, so looking up its id finds the copy without a snapshot.
  auto bill = TransferTable(*model, "ElementBQWorkItem")->Locate("ElementID", base::Variant(3));
  auto norm = TransferTable(*model, "ElementNormWorkItem")->Locate("ElementID", base::Variant(3));
  ASSERT_TRUE(bill && norm);
  EXPECT_NE(bill->ID(), 401);
  EXPECT_EQ(norm->GetAsInteger("ElementBQWorkQtyItemID"), bill->ID());
  auto conv = TransferTable(*model, "WorkConvInfo");
  // Two source rows and two copies. The check comes first because the positions used next depend
  // on it.
  ASSERT_EQ(conv->Count(), 4);
  // Relies on the table order: source rows 70 and 71 are items 0 and 1, and the copies follow with
  // the root before its child.
  auto root = conv->Item(2), child = conv->Item(3);
  EXPECT_EQ(root->GetAsInteger("NormItemID"), norm->ID());
  EXPECT_EQ(child->GetAsInteger("NormItemID"), norm->ID());
  EXPECT_EQ(child->GetAsInteger("PID"), root->ID());
}

}  // namespace
}  // namespace mxt::test
