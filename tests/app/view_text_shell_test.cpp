// The model views' text engine as the program wires it: shipped shape fonts, filled text by
// Qt's font engine, and the release of filled text whenever the main form closes a comparison.

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "app/program_wiring.h"
#include "base/dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/startup.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "samplegen/sample_compare.h"
#include "samplegen/sample_container.h"
#include "view/gl/shx_font_engine.h"
#include "view/gui/qt_font_engine.h"

namespace vpq {
namespace {

// Stands in for the filled-text engine and counts its calls, so the test can follow that engine's
// life through the program. The test first checks the engine the wiring installed, then swaps in
// this recorder, draws text, closes the project and draws again. Closing must free the fonts once,
// and the next text must initialise them anew. InitFont returns true so that drawing goes on to
// RenderString.
class TShellRecordingTrueType : public view::gl::ITrueTypeFontEngine {
 public:
  bool InitFont(const std::string&, int) override {
    ++Inits;
    return true;
  }
  void RenderString(view::gl::TGLCanvas&, const std::string&, int) override { ++Texts; }
  void FreeFonts() override { ++Frees; }
  int Inits = 0, Frees = 0, Texts = 0;
};

TEST(ViewTextShell, ClosingAComparisonReleasesFilledTextAndTheNextTextInitialisesItAgain) {
  namespace engine = view::gl::SHXFontEngine;
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  const auto& sample = mxt::test::SampleOutput();
  const std::string kvt = (sample.ContainerFile("A").parent_path() / "Sample.KVT").string();
  mxt::test::InstallSampleRules(box);
  app::InstallProgramWiring();
  // Drops an instance left by an earlier test, so the next access builds one from the wiring just
  // installed.
  engine::ResetInstance();
  // The wiring gives the shipped fonts and Qt's filled text.
  EXPECT_TRUE(engine::Instance().SHXAvailable());
  EXPECT_NE(
      dynamic_cast<view::gui::TQtTrueTypeFontEngine*>(engine::Instance().TrueTypeEngine().get()),
      nullptr);
  auto recording = std::make_shared<TShellRecordingTrueType>();
  engine::InstallTrueTypeEngine(recording);
  // Turns single-line fonts off, so the text goes to the filled-text engine and reaches the
  // recorder.
  engine::Instance().UseSingleLineFont = [] { return false; };

  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt " + kvt);
  orva::TORVAMainForm* form = orva::KVT::MainForm();
  ASSERT_NE(form, nullptr);
  form->show();
  QApplication::processEvents();
  ASSERT_NE(form->Logic().Project(), nullptr);
  view::gl::TGLCanvas canvas;
  canvas.BeginRecord();
  engine::Instance().DrawTextAt(canvas, "墙", {0, 0, 0}, 80, 1, 0xFFFFFF, 0);
  EXPECT_EQ(recording->Inits, 1);
  EXPECT_EQ(recording->Texts, 1);

  // Queued before CloseProject, which asks its question inside the call.
  box.Dialogs().QueueAnswer(base::kMrNo);  // the conditions taken at the open stay unsaved
  ASSERT_TRUE(form->Logic().CloseProject());
  QApplication::processEvents();
  EXPECT_EQ(form->Logic().Project(), nullptr);
  EXPECT_EQ(recording->Frees, 1);
  engine::Instance().DrawTextAt(canvas, "墙", {0, 0, 0}, 80, 1, 0xFFFFFF, 0);
  // 2 and not 1: the release at the close made the engine forget its initialised font.
  EXPECT_EQ(recording->Inits, 2);
  canvas.EndRecord();

  ASSERT_TRUE(form->close());
  QApplication::processEvents();
  // The engine and the hooks below are process-wide, so they are put back for the tests that
  // follow.
  engine::InstallTrueTypeEngine(nullptr);
  engine::ResetInstance();
  orva::TORVAMainFormLogic::SetProjectClosedHook(nullptr);
  orva::KVT::SetNewProjectExecutor(nullptr);
  orva::KVT::SetReportPageFactory(nullptr);
  orva::KVT::SetProjectClass(nullptr);
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

}  // namespace
}  // namespace vpq
