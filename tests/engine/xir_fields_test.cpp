// Computed fields: calculation fields, per-record expression fields and fields that fall
// back to an expression while they hold no data; recomputation across references, lists,
// undo and load state.

#include <gtest/gtest.h>

#include "engine/view.h"
#include "platform/expr_data.h"
#include "xir_fixture.h"

namespace zeb::test {
namespace {

void SetKindText(IZEBFieldSchema& field, const std::string& text) {
  auto props = field.Props();
  if (field.Kind() == TZEBFieldKind::fkCalc) props.CalcExpr = text;
  if (field.Kind() == TZEBFieldKind::fkNullExprData) props.ExprText = text;
  field.SetProps(props);
}

// Floor(ID, Name, Elev); Wall(ID, FloorID -> Floor, Name, Width, Height, Area = Width * Height,
// Top = ~FloorID.Elev + Height, Qty (own expression), Label (falls back to
// Name + '@' + ~FloorID.Name), Total = Sum(Part.Amount[WallID = ?ID]));
// Part(ID, WallID -> Wall, Amount).
std::shared_ptr<IZEBModel> FieldWalls(bool ready = true) {
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("DB");
  auto floor = db->CreateTable("Floor")->Schema();
  AddKeyed(*floor);
  AddData(*floor, "Name", TZEBDataType::dtShortString);
  AddData(*floor, "Elev", TZEBDataType::dtFloat);
  auto wall = db->CreateTable("Wall")->Schema();
  AddKeyed(*wall);
  AddRef(*wall, "FloorID", "Floor");
  AddData(*wall, "Name", TZEBDataType::dtShortString);
  AddData(*wall, "Width", TZEBDataType::dtFloat);
  AddData(*wall, "Height", TZEBDataType::dtFloat);
  SetKindText(*wall->Fields().Add(TZEBFieldKind::fkCalc, "Area", TZEBDataType::dtFloat),
              "Width * Height");
  SetKindText(*wall->Fields().Add(TZEBFieldKind::fkCalc, "Top", TZEBDataType::dtFloat),
              "~FloorID.Elev + Height");
  wall->Fields().Add(TZEBFieldKind::fkExpr, "Qty", TZEBDataType::dtFloat);
  SetKindText(*wall->Fields().Add(TZEBFieldKind::fkNullExprData, "Label", TZEBDataType::dtString),
              "Name + '@' + ~FloorID.Name");
  SetKindText(*wall->Fields().Add(TZEBFieldKind::fkCalc, "Total", TZEBDataType::dtFloat),
              "Sum(Part.Amount[WallID = ?ID])");
  auto part = db->CreateTable("Part")->Schema();
  AddKeyed(*part);
  AddRef(*part, "WallID", "Wall");
  AddData(*part, "Amount", TZEBDataType::dtFloat);
  model->SetState(TZEBState::Load);
  Add(*model->FindTable("DB", "Floor"), {{"ID", 1}, {"Name", "一层"}, {"Elev", 0.0}});
  Add(*model->FindTable("DB", "Floor"), {{"ID", 2}, {"Name", "二层"}, {"Elev", 3.0}});
  if (ready) model->SetState(TZEBState::Ready);
  return model;
}

std::shared_ptr<IZEBRecord> NewWall(IZEBModel& model, int id, int floor, double width,
                                    double height) {
  return Add(*model.FindTable("DB", "Wall"), {{"ID", id},
                                              {"FloorID", floor},
                                              {"Name", "Q" + std::to_string(id)},
                                              {"Width", width},
                                              {"Height", height}});
}

TEST(XIRFields, CalculationFieldsFollowTheirInputs) {
  auto model = FieldWalls();
  auto wall = model->FindTable("DB", "Wall");
  auto floor = model->FindTable("DB", "Floor");
  NewWall(*model, 1, 1, 2, 3);
  NewWall(*model, 2, 2, 4, 1);
  // A new row is computed when stored.
  EXPECT_DOUBLE_EQ(wall->ByID(1)->GetAsFloat("Area"), 6);
  EXPECT_DOUBLE_EQ(wall->ByID(2)->GetAsFloat("Top"), 4);
  // A field of the same row.
  wall->ByID(1)->SetAsFloat("Width", 5);
  EXPECT_DOUBLE_EQ(wall->ByID(1)->GetAsFloat("Area"), 15);
  // A field reached through a reference: only the rows that reach it.
  floor->ByID(2)->SetAsFloat("Elev", 6);
  EXPECT_DOUBLE_EQ(wall->ByID(2)->GetAsFloat("Top"), 7);
  EXPECT_DOUBLE_EQ(wall->ByID(1)->GetAsFloat("Top"), 3);
  // The reference itself.
  wall->ByID(1)->SetAsInteger("FloorID", 2);
  EXPECT_DOUBLE_EQ(wall->ByID(1)->GetAsFloat("Top"), 9);
  wall->ByID(1)->SetNull("FloorID");
  EXPECT_TRUE(wall->ByID(1)->IsNull("Top"));
}

TEST(XIRFields, ListFieldsFollowInsertsChangesAndDeletes) {
  auto model = FieldWalls();
  auto part = model->FindTable("DB", "Part");
  auto wall = NewWall(*model, 1, 1, 1, 1);
  EXPECT_DOUBLE_EQ(wall->GetAsFloat("Total"), 0);
  Add(*part, {{"ID", 10}, {"WallID", 1}, {"Amount", 2.5}});
  Add(*part, {{"ID", 11}, {"WallID", 1}, {"Amount", 1.0}});
  EXPECT_DOUBLE_EQ(wall->GetAsFloat("Total"), 3.5);
  part->ByID(10)->SetAsFloat("Amount", 4);
  EXPECT_DOUBLE_EQ(wall->GetAsFloat("Total"), 5);
  part->ByID(11)->Delete();
  EXPECT_DOUBLE_EQ(wall->GetAsFloat("Total"), 4);
}

TEST(XIRFields, ExpressionFieldsEvaluateTheirOwnText) {
  auto model = FieldWalls();
  auto wall = NewWall(*model, 1, 1, 2, 3);
  auto qty = wall->Field("Qty");
  qty->SetExprText("Width * Height + 0.5");
  EXPECT_DOUBLE_EQ(qty->GetAsFloat(), 6.5);
  wall->SetAsFloat("Height", 4);
  EXPECT_DOUBLE_EQ(qty->GetAsFloat(), 8.5);
  qty->SetExprText("3000/2");
  EXPECT_DOUBLE_EQ(qty->GetAsFloat(), 1500);
  qty->SetExprText("1/0");
  EXPECT_TRUE(qty->IsInvalid());
  // A text that does not compile is kept, its value invalid until it is corrected.
  qty->SetExprText("Width *");
  EXPECT_EQ(qty->GetExprText(), "Width *");
  EXPECT_TRUE(qty->IsInvalid());
  qty->SetExprText("Width * 3");
  EXPECT_DOUBLE_EQ(qty->GetAsFloat(), 6);
  qty->SetExprText("");
  EXPECT_TRUE(qty->IsNull());
}

TEST(XIRFields, FallbackFieldsShowTheirExpressionOnlyWithoutData) {
  auto model = FieldWalls();
  auto wall = NewWall(*model, 1, 1, 1, 1);
  auto label = wall->Field("Label");
  EXPECT_EQ(label->GetAsString(), "Q1@一层");
  EXPECT_TRUE(label->DataIsNull());
  wall->SetAsString("Name", "A");
  EXPECT_EQ(label->GetAsString(), "A@一层");
  label->SetAsString("own");
  EXPECT_FALSE(label->DataIsNull());
  wall->SetAsString("Name", "B");
  EXPECT_EQ(label->GetAsString(), "own");
  label->SetNull();
  EXPECT_EQ(label->GetAsString(), "B@一层");
  EXPECT_TRUE(label->DataIsNull());
  EXPECT_FALSE(label->IsNull());
}

TEST(XIRFields, UndoAndRedoRestoreComputedValuesExactly) {
  auto model = FieldWalls();
  NewWall(*model, 1, 1, 2, 3);
  model->TakePendingCommand();
  std::string before = Digest(*model);
  auto wall = model->FindTable("DB", "Wall")->ByID(1);
  wall->SetAsFloat("Width", 10);
  wall->Field("Qty")->SetExprText("Area * 2");
  model->FindTable("DB", "Floor")->ByID(1)->SetAsFloat("Elev", 1);
  Add(*model->FindTable("DB", "Part"), {{"ID", 5}, {"WallID", 1}, {"Amount", 7.0}});
  std::string after = Digest(*model);
  EXPECT_NE(after.find("|0:60"), std::string::npos) << after;  // Qty = Area * 2
  auto command = model->TakePendingCommand();
  command->Undo();
  EXPECT_EQ(Digest(*model), before);
  command->Redo();
  EXPECT_EQ(Digest(*model), after);
}

TEST(XIRFields, LoadingKeepsStoredResultsAndCyclesEnd) {
  auto model = FieldWalls(false);
  auto wall = Add(*model->FindTable("DB", "Wall"),
                  {{"ID", 1}, {"FloorID", 1}, {"Width", 2.0}, {"Height", 3.0}, {"Area", 99.0}});
  model->SetState(TZEBState::Ready);
  EXPECT_DOUBLE_EQ(wall->GetAsFloat("Area"), 6);  // computed on entering ready state
  wall->SetAsFloat("Height", 1);
  EXPECT_DOUBLE_EQ(wall->GetAsFloat("Area"), 2);

  // Two fields computed from each other stop instead of recursing for ever.
  auto cyclic = Engine()->CreateModel(false);
  auto table = cyclic->CreateDatabase("DB")->CreateTable("T");
  AddKeyed(*table->Schema());
  AddData(*table->Schema(), "X", TZEBDataType::dtInteger);
  SetKindText(*table->Schema()->Fields().Add(TZEBFieldKind::fkCalc, "A", TZEBDataType::dtInteger),
              "Coalesce(B, 0) + X");
  SetKindText(*table->Schema()->Fields().Add(TZEBFieldKind::fkCalc, "B", TZEBDataType::dtInteger),
              "A + 1");
  cyclic->SetState(TZEBState::Ready);
  auto row = Add(*table, {{"X", 1}});
  row->SetAsInteger("X", 2);  // A, B, A, ... until the depth limit: it returns
  EXPECT_FALSE(row->IsNull("A"));
  EXPECT_FALSE(row->IsNull("B"));
}

TEST(XIRFields, RowsFilledWhileLoadingAreComputedOnEnteringReadyState) {
  auto model = FieldWalls(false);
  auto walls = model->FindTable("DB", "Wall");
  auto wall = NewWall(*model, 1, 2, 2, 3);
  wall->Field("Qty")->SetExprText("Area + ~FloorID.Elev");
  Add(*model->FindTable("DB", "Part"), {{"ID", 5}, {"WallID", 1}, {"Amount", 7.0}});
  EXPECT_TRUE(wall->IsNull("Area"));
  auto view = walls->View("Area > 5");
  EXPECT_EQ(view->Count(), 0);
  model->SetState(TZEBState::Ready);
  EXPECT_DOUBLE_EQ(wall->GetAsFloat("Area"), 6);
  EXPECT_DOUBLE_EQ(wall->GetAsFloat("Top"), 6);
  EXPECT_DOUBLE_EQ(wall->GetAsFloat("Qty"), 9);  // reads Area, computed in the same pass
  EXPECT_EQ(wall->GetAsString("Label"), "Q1@二层");
  EXPECT_DOUBLE_EQ(wall->GetAsFloat("Total"), 7);
  EXPECT_EQ(view->Count(), 1);
  // Entering ready state is not an undoable change.
  EXPECT_EQ(model->TakePendingCommand(), nullptr);

  // A temporary table is computed when it is made ready.
  auto temp = Engine()->CreateTempTable("CalcTemp", model);
  AddKeyed(*temp->Schema());
  AddData(*temp->Schema(), "X", TZEBDataType::dtInteger);
  SetKindText(*temp->Schema()->Fields().Add(TZEBFieldKind::fkCalc, "Y", TZEBDataType::dtInteger),
              "X * 2");
  temp->SetState(TZEBState::Load);
  auto row = Add(*temp, {{"X", 21}});
  temp->SetState(TZEBState::Ready);
  EXPECT_EQ(row->GetAsInteger("Y"), 42);
}

// What a table compiles for its computed fields reads the table itself and others through
// references and scans; none of that may keep a table alive once its model and every handle
// are gone.
TEST(XIRFields, CompiledFieldsDoNotKeepTheirTablesAlive) {
  std::weak_ptr<IZEBModel> modelGone;
  std::weak_ptr<IZEBTable> wallGone, partGone, tempGone, keptGone;
  {
    auto model = FieldWalls();
    modelGone = model;
    wallGone = model->FindTable("DB", "Wall");
    partGone = model->FindTable("DB", "Part");
    auto wall = NewWall(*model, 1, 1, 2, 3);
    // Own text reading a reference, a scan of another table and a scan of its own table.
    wall->Field("Qty")->SetExprText(
        "~FloorID.Elev + Sum(Part.Amount[WallID = ?ID]) + "
        "Count(Wall.ID[ID > 0])");
    Add(*model->FindTable("DB", "Part"), {{"ID", 5}, {"WallID", 1}, {"Amount", 7.0}});
    EXPECT_DOUBLE_EQ(wall->GetAsFloat("Total"), 7);
    EXPECT_DOUBLE_EQ(wall->GetAsFloat("Qty"), 8);

    // A temporary table whose computed field scans itself.
    auto temp = Engine()->CreateTempTable("CalcTemp", model);
    tempGone = temp;
    AddKeyed(*temp->Schema());
    AddData(*temp->Schema(), "X", TZEBDataType::dtInteger);
    SetKindText(*temp->Schema()->Fields().Add(TZEBFieldKind::fkCalc, "Y", TZEBDataType::dtInteger),
                "X + Sum(CalcTemp.X[ID > 0])");
    temp->SetState(TZEBState::Ready);
    auto row = Add(*temp, {{"X", 2}});
    EXPECT_EQ(row->GetAsInteger("Y"), 4);

    // A table still held when its model goes keeps computing, then goes with its handle.
    auto floor = model->FindTable("DB", "Floor");
    keptGone = floor;
    model.reset();
    wall.reset();
    EXPECT_TRUE(modelGone.expired());
    EXPECT_TRUE(wallGone.expired());
    EXPECT_TRUE(partGone.expired());
    floor->ByID(1)->SetAsFloat("Elev", 2);
    EXPECT_DOUBLE_EQ(floor->ByID(1)->GetAsFloat("Elev"), 2);
  }
  EXPECT_TRUE(tempGone.expired());
  EXPECT_TRUE(keptGone.expired());
}

TEST(XIRFields, ExpressionTextsFollowTheRowsTheyReach) {
  auto model = FieldWalls();
  auto floor = model->FindTable("DB", "Floor");
  auto part = model->FindTable("DB", "Part");
  auto first = NewWall(*model, 1, 1, 1, 1);
  auto second = NewWall(*model, 2, 2, 1, 1);
  first->Field("Qty")->SetExprText("~FloorID.Elev + 100");
  second->Field("Qty")->SetExprText("Sum(Part.Amount[WallID = ?ID]) + ~FloorID.Elev");
  model->TakePendingCommand();
  const std::string before = Digest(*model);
  floor->ByID(1)->SetAsFloat("Elev", 5);
  EXPECT_DOUBLE_EQ(first->GetAsFloat("Qty"), 105);
  EXPECT_DOUBLE_EQ(second->GetAsFloat("Qty"), 3);  // reads floor 2 only
  floor->ByID(2)->SetAsFloat("Elev", 4);
  EXPECT_DOUBLE_EQ(second->GetAsFloat("Qty"), 4);
  Add(*part, {{"ID", 7}, {"WallID", 2}, {"Amount", 2.5}});
  EXPECT_DOUBLE_EQ(second->GetAsFloat("Qty"), 6.5);
  part->ByID(7)->SetAsFloat("Amount", 1);
  EXPECT_DOUBLE_EQ(second->GetAsFloat("Qty"), 5);
  first->SetAsInteger("FloorID", 2);
  EXPECT_DOUBLE_EQ(first->GetAsFloat("Qty"), 104);
  const std::string after = Digest(*model);
  auto command = model->TakePendingCommand();
  command->Undo();
  EXPECT_EQ(Digest(*model), before);
  EXPECT_DOUBLE_EQ(first->GetAsFloat("Qty"), 100);
  command->Redo();
  EXPECT_EQ(Digest(*model), after);
  // After undo the texts still follow.
  command->Undo();
  floor->ByID(1)->SetAsFloat("Elev", -1);
  EXPECT_DOUBLE_EQ(first->GetAsFloat("Qty"), 99);
}

// A client value of the interface type (15) hears SetAsVariant through SetAsInterface.
class TInterfaceData : public TXIRCustomData {
 public:
  int GetDataType() const override { return 15; }
  void SetAsInterface(std::shared_ptr<void> value) override {
    Held = std::static_pointer_cast<IXIRData>(value);
    SetIsNull(Held == nullptr);
  }
  std::shared_ptr<IXIRData> Held;
};

TEST(XIRFields, AVariantGivenToAnInterfaceValueArrivesAsAValue) {
  TInterfaceData data;
  data.SetAsVariant(base::Variant(42));
  ASSERT_NE(data.Held, nullptr);
  EXPECT_EQ(data.Held->GetDataType(), 10);
  EXPECT_EQ(data.Held->GetAsInteger(), 42);
  data.SetAsVariant(base::Variant("墙"));
  EXPECT_EQ(data.Held->GetAsString(), "墙");
  data.SetAsVariant(base::Variant::Null());
  EXPECT_TRUE(data.GetIsNull());
}

TEST(XIRFields, ViewsHearComputedChanges) {
  auto model = FieldWalls();
  NewWall(*model, 1, 1, 2, 3);
  auto view = model->FindTable("DB", "Wall")->View("Area > 10");
  EXPECT_EQ(view->Count(), 0);
  model->FindTable("DB", "Wall")->ByID(1)->SetAsFloat("Width", 4);
  EXPECT_EQ(view->Count(), 1);
}

}  // namespace
}  // namespace zeb::test
