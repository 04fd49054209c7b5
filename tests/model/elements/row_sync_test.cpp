// Undo and redo change rows behind the elements' backs: the container drops the elements
// whose rows go and builds elements for rows that come back, with their hosts and
// composites. Checked by random edits: undoing them all gives the first state, elements
// included, and redoing them all the last.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "model/core/box_tree_service.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/model_change.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/composite_elements.h"
#include "model/elements/model_wiring.h"
#include "platform/command_log.h"

namespace mxt::test {
namespace {

constexpr int kWall = 0, kDoor = 4, kSwingWin = 10, kLintel = 12;

class TSyncPart : public TMXTCustomModelEdo {};
// An opening hosted in a wall, as the shipped reference dictionary makes doors and windows.
class THostedPart : public TSyncPart {
 public:
  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override {
    TSyncPart::Create(parent, std::move(shape), std::move(propValues));
    SetRefKind(erk::Attached);
  }
};

class RowSync : public ::testing::Test {
 protected:
  void SetUp() override {
    using MXTElementDrawObj::EDOClassOf;
    for (int type : {kWall, kLintel}) StandIns.Set(EDOClassOf<TSyncPart>("TPart"), type);
    StandIns.Set(EDOClassOf<THostedPart>("THostedPart"), kDoor);
    StandIns.Set(EDOClassOf<TMXTCompositeElementEDO>("TMXTCompositeElementEDO"), kSwingWin);
    MXTZEBLoadDAO::SetShapeHooks(
        {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
           if (stream.Size() == 0) return nullptr;
           return std::make_unique<TTestShape>();
         },
         nullptr, nullptr});
    auto wall = AddElement(*Model, 1, kWall, 1, "Q1");
    wall.EDO->SetValue("GeoData", base::Variant::FromBytes("TTestShape"));
    Source.Model = Model;
    Container = std::make_unique<TMXTEDOContainer>(Source, true, nullptr, "ProjData.ZEB", nullptr);
    Wiring = std::make_unique<TMXTModelWiring>(Model, *Container, Log);
    Model->TakePendingCommand();  // the set-up is no undo step
  }
  void TearDown() override {
    Wiring.reset();
    Container.reset();
    MXTZEBLoadDAO::SetShapeHooks({});
  }

  TMXTElementDrawObj* New(int type, TMXTElementDrawObj* parent) {
    const int id = NextID++;
    AddRow(*Model->FindTable("Business", "Element"), {{"ID", id},
                                                      {"ElementTypeID", type},
                                                      {"FloorID", 1},
                                                      {"Description", "E" + std::to_string(id)},
                                                      {"UnitFlag", false}});
    return Container->AddNewEDO(id, 1, std::make_unique<TTestShape>(), parent);
  }
  // A swing window with a part of its own.
  TMXTElementDrawObj* NewComposite() {
    TMXTElementDrawObj* composite = New(kSwingWin, nullptr);
    New(kLintel, composite)->SetCompositeParent(composite);
    return composite;
  }
  std::vector<TMXTElementDrawObj*> TopLevel(int type) {
    std::vector<TMXTElementDrawObj*> found;
    auto it = Container->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current();
          edo && !edo->GetParentEDO() && (type < 0 || edo->GetElementTypeID() == type))
        found.push_back(edo);
    return found;
  }
  // One random edit, one undo step.
  void Edit(std::mt19937& random) {
    TMXTModelChange change(Model, "编辑");
    switch (random() % 4) {
      case 0:
        New(kWall, nullptr);
        break;
      case 1:
        if (auto walls = TopLevel(kWall); !walls.empty())
          New(kDoor, walls[random() % walls.size()]);
        break;
      case 2:
        NewComposite();
        break;
      default:
        if (auto all = TopLevel(-1); !all.empty()) {
          TMXTElementDrawObj* victim = all[random() % all.size()];
          victim->Delete(0);
        }
    }
  }

  // Every row with the element it carries: host, composite, parts and box.
  std::string Digest() {
    std::map<int, std::string> lines;
    auto table = Model->FindTable("Business", "ElementDrawObj");
    int objects = 0;
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      std::ostringstream line;
      line << row->GetAsInteger("ElementID") << " p"
           << (row->IsNull("EDOPID") ? -1 : row->GetAsInteger("EDOPID")) << " c"
           << (row->IsNull("CompositeEDOPID") ? -1 : row->GetAsInteger("CompositeEDOPID"));
      if (TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(*row)) {
        ++objects;
        TMXTBox3d box;
        line << " | " << edo->GetElementTypeID() << " p"
             << (edo->GetParentEDO() ? edo->GetParentEDO()->GetEDOID() : -1) << " c"
             << (edo->GetCompositeParent() ? edo->GetCompositeParent()->GetEDOID() : -1) << " s"
             << edo->SubEDOCount() << " o" << (edo->GetOwner() == Container.get()) << " b"
             << Container->GetBoxTreeService()->Find(row->ID(), box);
        if (auto* composite = dynamic_cast<TMXTCompositeElementEDO*>(edo))
          line << " m" << composite->GetMemberCount();
      } else {
        line << " | none";
      }
      lines[row->ID()] = line.str();
    }
    std::ostringstream out;
    for (const auto& [id, line] : lines) out << id << ": " << line << "\n";
    int listed = 0;
    auto it = Container->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next()) listed += it->Current() != nullptr;
    out << "objects " << objects << " listed " << listed << "\n";
    return out.str();
  }

  // Rows whose element's host or composite is not the one the row names.
  std::vector<std::string> Disagreeing() {
    std::vector<std::string> found;
    auto table = Model->FindTable("Business", "ElementDrawObj");
    auto idOf = [](TMXTElementDrawObj* edo) { return edo ? edo->GetEDOID() : -1; };
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(*row);
      if (!edo) continue;
      const int parent = row->IsNull("EDOPID") ? -1 : row->GetAsInteger("EDOPID");
      const int composite =
          row->IsNull("CompositeEDOPID") ? -1 : row->GetAsInteger("CompositeEDOPID");
      if (parent != idOf(edo->GetParentEDO()) || composite != idOf(edo->GetCompositeParent()))
        found.push_back(row->GetAsString("ElementID"));
    }
    return found;
  }

  TEDOClassStandIns StandIns;
  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  std::shared_ptr<zeb::TZEBStreamCommandLog> Log =
      std::make_shared<zeb::TZEBStreamCommandLog>(Model);
  TMXTZEBDataSource Source;
  std::unique_ptr<TMXTEDOContainer> Container;
  std::unique_ptr<TMXTModelWiring> Wiring;
  int NextID = 100;
};

TEST_F(RowSync, UndoingRandomEditsRestoresTheElementsAndRedoingReplaysThem) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 random(seed);
    const std::string initial = Digest();
    for (int step = 0; step < 25; ++step) Edit(random);
    const std::string final = Digest();
    while (Log->CanUndo()) Log->Undo();
    EXPECT_EQ(Digest(), initial) << "seed " << seed;
    while (Log->CanRedo()) Log->Redo();
    EXPECT_EQ(Digest(), final) << "seed " << seed;
    while (Log->CanUndo()) Log->Undo();
    Log->Clear();
  }
}

TEST_F(RowSync, UndoingACompositeDeletionBringsItBackWithItsParts) {
  TMXTElementDrawObj* composite;
  {
    TMXTModelChange change(Model, "画飘窗");
    composite = NewComposite();
  }
  const std::int32_t id = composite->GetEDOID();
  {
    TMXTModelChange change(Model, "删除");
    composite->Delete(0);
  }
  EXPECT_EQ(Container->LoadEDOByID(id), nullptr);
  Log->Undo();

  auto* back = dynamic_cast<TMXTCompositeElementEDO*>(Container->LoadEDOByID(id));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->SubEDOCount(), 1);
  EXPECT_EQ(back->GetSubEDO(0)->GetCompositeParent(), back);
  EXPECT_EQ(back->GetOwner(), Container.get());
  EXPECT_EQ(back->GetSubEDO(0)->GetOwner(), Container.get());
  // Redo deletes it again: the container drops the objects it made.
  Log->Redo();
  EXPECT_EQ(Container->LoadEDOByID(id), nullptr);
}

// A composite whose member is an element of a wall outside it: deleting the composite takes
// the element with it; undo brings both back linked as before, redo deletes them again. The
// hosted door is listed as a member; a part that its host keeps (not attached) is not, and
// its row named the deleted composite.
TEST_F(RowSync, DeletingACompositeWithAMemberOfAWallKeepsRowsAndElementsAgreeing) {
  for (int type : {kDoor, kLintel}) {
    SCOPED_TRACE(type);
    TMXTElementDrawObj* wall = New(kWall, nullptr);
    TMXTElementDrawObj *member, *composite;
    {
      TMXTModelChange change(Model, "画");
      composite = NewComposite();
      member = New(type, wall);
      member->SetCompositeParent(composite);
    }
    const std::int32_t memberID = member->GetEDOID(), compositeID = composite->GetEDOID();
    ASSERT_TRUE(Disagreeing().empty());
    const std::string drawn = Digest();
    {
      TMXTModelChange change(Model, "删除");
      composite->Delete(0);
    }
    EXPECT_EQ(Disagreeing(), std::vector<std::string>{});
    EXPECT_EQ(Container->LoadEDOByID(compositeID), nullptr);
    EXPECT_EQ(Container->LoadEDOByID(memberID), nullptr);
    EXPECT_EQ(wall->SubEDOCount(), 0);
    const std::string deleted = Digest();

    Log->Undo();
    EXPECT_EQ(Disagreeing(), std::vector<std::string>{});
    EXPECT_EQ(Digest(), drawn);
    TMXTElementDrawObj* back = Container->LoadEDOByID(memberID);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetParentEDO(), wall);
    EXPECT_EQ(back->GetCompositeParent(), Container->LoadEDOByID(compositeID));
    Log->Redo();
    EXPECT_EQ(Disagreeing(), std::vector<std::string>{});
    EXPECT_EQ(Digest(), deleted);
  }
}

}  // namespace
}  // namespace mxt::test
