// The two sides of a comparison built side by side give what building one after the other
// gives: the same drawn elements, the same boxes the user sees in the same order (side A's
// first), the same refusal, and the settings the last side sets.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/str_utils.h"
#include "compare/edo_adapter_intf.h"
#include "compare/parallel_floors.h"
#include "compare/sample_comparison.h"
#include "compare/vpq_project.h"
#include "engine/schema.h"
#include "framework/app_exceptions.h"
#include "model/core/box3d.h"
#include "model/core/edo_container.h"
#include "model/core/element_types.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

class SideBySideOpen : public test::TSampleComparison {
 protected:
  void TearDown() override {
    mxt::MXTEDOContainer::SetLoadPreparation(mxt::ett::Wall, nullptr);
    SetRunThreadCount(kDefaultRunThreadCount);
    mxt::MXT2008Project::ShellDistEpsilon() = 1.0;
    test::TSampleComparison::TearDown();
  }

  // While each side builds its drawn elements, its first wall tells the user which side it is
  // and asks a question; the answer is kept by side.
  void AskWhileBuilding() {
    mxt::MXTEDOContainer::SetLoadPreparation(mxt::ett::Wall, [this](mxt::TMXTElementDrawObj& edo) {
      auto* container = mxt::TMXTEDOContainer::Of(edo);
      const std::string file =
          static_cast<mxt::TMXT2008Project*>(container->GetProject())->GetFileName();
      {
        std::lock_guard lock(FLock);
        if (!FAsked.insert(file).second) return;
        FOnOpeningThread[file] = std::this_thread::get_id() == FOpeningThread;
      }
      base::ShowPrompt("building " + file);
      const int answer = base::ConfirmDlg("go on with " + file + "?");
      std::lock_guard lock(FLock);
      FAnswers[file] = answer;
    });
  }
  // Whether the side's elements were built on the thread that opened the comparison.
  bool BuiltOnOpeningThread(const std::string& file) {
    std::lock_guard lock(FLock);
    return FOnOpeningThread.at(file);
  }
  std::map<std::string, int> TakeAnswers() {
    std::lock_guard lock(FLock);
    FAsked.clear();
    return std::exchange(FAnswers, {});
  }

  // Side edit: CADOptions sets the shell tolerance.
  static test::TSampleComparison::TModelEdit Tolerance(double epsilon) {
    return [=](zeb::IZEBModel& model) {
      // The sample's options row lacks the field: the edit adds it.
      model.SetState(zeb::TZEBState::Design);
      model.FindTable("Business", "CADOptions")
          ->Schema()
          ->Fields()
          .Add(zeb::TZEBFieldKind::fkNormalData, "NewShellDistEpsilon",
               zeb::TZEBDataType::dtDouble);
      model.SetState(zeb::TZEBState::Ready);
      model.FindTable("Business", "CADOptions")
          ->Item(0)
          ->SetAsFloat("NewShellDistEpsilon", epsilon);
    };
  }
  static test::TSampleComparison::TModelEdit CutShape() {
    return FirstShape([](zeb::IZEBRecord& row) {
      const std::string geo = row.GetValue("GeoData").AsBytes();
      row.SetValue("GeoData", base::Variant::FromBytes(geo.substr(0, geo.size() / 2)));
    });
  }

  // What an open left: each side's drawn elements (id, type, parent, box), what they found
  // wrong, the side's own tolerance; the boxes shown; the process's tolerance; the refusal.
  struct TOutcome {
    std::vector<std::string> Lines;
    std::vector<std::string> Boxes;
    std::string Refusal;
    std::string Report;
    bool operator==(const TOutcome&) const = default;
    friend void PrintTo(const TOutcome& outcome, std::ostream* out) {
      *out << "refusal: " << outcome.Refusal << "\nreport: " << outcome.Report << "\nboxes:";
      for (const auto& text : outcome.Boxes) *out << "\n  " << text;
      *out << "\n"
           << outcome.Lines.size()
           << " lines, last: " << (outcome.Lines.empty() ? "" : outcome.Lines.back());
    }
  };
  static void Describe(const char* side, mxt::TMXT2008Project4VPQ* project,
                       std::vector<std::string>& lines) {
    ASSERT_NE(project, nullptr) << side;
    mxt::TMXTEDOContainer& container = *project->GetEDOContainer();
    auto it = container.CreateIteratorAll();
    char text[256];
    for (it->First(); !it->Eof(); it->Next()) {
      mxt::TMXTElementDrawObj* edo = it->Current();
      if (!edo) continue;
      const mxt::TMXTBox3d box = edo->GetBox();
      const auto* parent = edo->GetParentEDO();
      std::snprintf(text, sizeof text, "%s %d %d %d %a %a %a %a %a %a", side, edo->GetEDOID(),
                    edo->GetElementTypeID(), parent ? parent->GetEDOID() : -1, box.MinX, box.MinY,
                    box.MinZ, box.MaxX, box.MaxY, box.MaxZ);
      lines.emplace_back(text);
    }
    auto& errors = container.GetCheckErrors();
    for (int i = 0; i < errors.Count(); ++i)
      lines.push_back(std::string(side) + " check " + errors.GetMessage(i));
    for (const auto& failure : container.GetLoadReport().Failures)
      lines.push_back(std::string(side) + " load " + std::to_string(failure.RecordID) + " " +
                      failure.Message);
    lines.push_back(std::string(side) + " report " + project->GetEDOLoadReport());
    const auto& own = project->GetShellDistEpsilon();
    lines.push_back(std::string(side) + " epsilon " + (own ? std::to_string(*own) : "-"));
  }
  TOutcome OpenWith(int threads, const std::string& file) {
    SetRunThreadCount(threads);
    Dialogs = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Dialogs);
    mxt::MXT2008Project::ShellDistEpsilon() = 1.0;
    TOutcome outcome;
    TakeAnswers();
    // Yes to the first question, no to the second.
    Dialogs->QueueAnswer(base::kMrYes);
    Dialogs->QueueAnswer(base::kMrNo);
    try {
      auto project = Open(file);
      Describe("A", project->GetProjectA(), outcome.Lines);
      Describe("B", project->GetProjectB(), outcome.Lines);
      // The adapters of both sides (built side by side when A's are asked for first).
      const std::shared_ptr<IORVAPQEdoContainer> adapters[] = {project->GetEdoContainerA(),
                                                               project->GetEdoContainerB()};
      for (int side = 0; side < 2; ++side)
        for (int i = 0; i < adapters[side]->Count(); ++i) {
          auto adapter = adapters[side]->GetItem(i);
          outcome.Lines.push_back(std::string(side == 0 ? "A" : "B") + " adapter " +
                                  std::to_string(adapter->GetEDO()->GetEDOID()) + " " +
                                  adapter->GetElementName() + " " + adapter->GetAxisText());
        }
    } catch (const orva::EORVAReportedException& e) {
      outcome.Refusal = e.what();
      // Without the line of the time it was made.
      for (const auto& line : base::SplitString(e.Report(), '\n'))
        if (!line.starts_with("日期:")) outcome.Report += line + "\n";
    } catch (const std::exception& e) {
      outcome.Refusal = e.what();
    }
    outcome.Lines.push_back("epsilon " + std::to_string(mxt::MXT2008Project::ShellDistEpsilon()));
    outcome.Boxes = Dialogs->Texts();
    for (const auto& [file, answer] : TakeAnswers())
      outcome.Lines.push_back("answer " + file + " " + std::to_string(answer));
    return outcome;
  }
  static std::size_t IndexOf(const std::vector<std::string>& texts, const std::string& part) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (texts[i].find(part) != std::string::npos) return i;
    return texts.size();
  }

 private:
  std::mutex FLock;
  std::set<std::string> FAsked;
  std::map<std::string, bool> FOnOpeningThread;
  const std::thread::id FOpeningThread = std::this_thread::get_id();
  std::map<std::string, int> FAnswers;
};

TEST_F(SideBySideOpen, GivesTheOpenOfOneSideAfterTheOther) {
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  AskWhileBuilding();
  const std::string a = Side("A.MXT9", "A", Tolerance(0.5));
  const std::string b = Side("B.MXT9", "B", Tolerance(0.25));
  const std::string file = Kvt("Both.KVT", a, b);
  const TOutcome serial = OpenWith(1, file);
  ASSERT_EQ(serial.Refusal, "") << ::testing::PrintToString(serial);
  // A's box and question first, B's after them; the first answer went to A. The process keeps
  // B's tolerance, each side its own.
  const std::vector<std::string> boxes = {"building " + a, "go on with " + a + "?", "building " + b,
                                          "go on with " + b + "?"};
  EXPECT_EQ(serial.Boxes, boxes);
  auto has = [&](const TOutcome& outcome, const std::string& line) {
    return std::find(outcome.Lines.begin(), outcome.Lines.end(), line) != outcome.Lines.end();
  };
  EXPECT_TRUE(has(serial, "answer " + a + " " + std::to_string(base::kMrYes)));
  EXPECT_TRUE(has(serial, "answer " + b + " " + std::to_string(base::kMrNo)));
  EXPECT_TRUE(has(serial, "A epsilon 0.500000"));
  EXPECT_TRUE(has(serial, "B epsilon 0.250000"));
  EXPECT_TRUE(has(serial, "epsilon 0.250000"));
  EXPECT_TRUE(BuiltOnOpeningThread(b));
  for (int threads : {2, 8, kDefaultRunThreadCount}) {
    const TOutcome sideBySide = OpenWith(threads, file);
    EXPECT_TRUE(BuiltOnOpeningThread(a)) << threads;
    EXPECT_FALSE(BuiltOnOpeningThread(b)) << threads;
    EXPECT_EQ(sideBySide.Boxes, serial.Boxes) << threads;
    ASSERT_EQ(sideBySide.Lines.size(), serial.Lines.size()) << threads;
    for (std::size_t i = 0; i < serial.Lines.size(); ++i)
      ASSERT_EQ(sideBySide.Lines[i], serial.Lines[i]) << threads << " line " << i;
  }
}

// A side that is refused: the refusal of the first failing side in side order, and nothing of
// side B shown when side A fails, as when side B is opened only after side A.
TEST_F(SideBySideOpen, RefusesWithTheFirstFailingSideAndShowsNothingOfBAfterAFails) {
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  AskWhileBuilding();
  const std::string goodA = Side("GoodA.MXT9", "A");
  const std::string goodB = Side("GoodB.MXT9", "B");
  const std::string cutA = Side("CutA.MXT9", "A", CutShape());
  const std::string cutB = Side("CutB.MXT9", "B", CutShape());
  const struct {
    const char* Name;
    std::string A, B;
    const std::string& Refused;
  } cases[] = {
      {"A refused", cutA, goodB, cutA},
      {"B refused", goodA, cutB, cutB},
      {"both refused", cutA, cutB, cutA},
  };
  for (const auto& c : cases) {
    const std::string file = Kvt(std::string(c.Name) + ".KVT", c.A, c.B);
    const TOutcome serial = OpenWith(1, file);
    EXPECT_NE(serial.Refusal.find(c.Refused), std::string::npos) << c.Name << serial.Refusal;
    EXPECT_NE(serial.Report, "") << c.Name;
    // B is asked only when A opened.
    EXPECT_EQ(IndexOf(serial.Boxes, c.B) < serial.Boxes.size(), c.Refused == c.B) << c.Name;
    for (int threads : {2, 8}) {
      const TOutcome sideBySide = OpenWith(threads, file);
      EXPECT_EQ(sideBySide, serial) << c.Name << " " << threads;
    }
  }
}

}  // namespace
}  // namespace vpq
