#pragma once

// The drawing import, insert and clear actions driven the way a host drives them: side A of
// the generated sample opened as a comparison opens it (with its CAD drawing), an action
// container over it with a headless view and a layer display without a window, the file and
// scale dialogs answered from queues, and drawing files written by hand into the sandbox.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/cad_command_hooks.h"
#include "cad/cad_container.h"
#include "cad/cad_identify_fixture.h"
#include "cad/cad_import_actions.h"
#include "cad/cad_layer_state.h"
#include "cad/cad_layers.h"
#include "edit/model_input_action.h"
#include "edit/model_view_fakes.h"
#include "model/core/box3d.h"
#include "projects/project_state.h"

namespace mxt::test {

// A view that counts what the import asks of it besides the fake's records.
class TImportView : public TFakeEditorService {
 public:
  int Zooms = 0;
  int Resets = 0;
  int Escapes = 0;
  int SceneAdds = 0;

  void ZoomExtents() override { ++Zooms; }
  void ResetState() override { ++Resets; }
  void ConfirmRootInput() override { ++Escapes; }
  void AddToScene(view::scene::TGLBaseSceneObject*) override { ++SceneAdds; }
};

// The layer display without its window.
class TImportLayerDisplay : public IMXTCADLayerStateService {
 public:
  explicit TImportLayerDisplay(TMXTCADEdoContainer* drawing) : Logic(drawing) {}
  int Shows = 0;
  TMXTCadLayerStateForm* GetForm() override { return nullptr; }
  void ShowForm() override {
    ++Shows;
    Shown = true;
  }
  void HideForm() override { Shown = false; }
  bool IsFormShown() const override { return Shown; }
  TMXTCADLayerStateLogic& GetLayerLogic() override { return Logic; }

  TMXTCADLayerStateLogic Logic;
  bool Shown = false;
};

class TCADImportTest : public TCADIdentifyTest {
 protected:
  void SetUp() override {
    TCADIdentifyTest::SetUp();
    if (HasFatalFailure()) return;
    Display = std::make_unique<TImportLayerDisplay>(Drawing);
    Container.SetProject(Project.get());
    Container.SetEditorService(&ImportView);
    Container.SetCADLayerStateService(Display.get());
    MXTCadCommandHooks::SetAskFile(
        [this](const MXTCadCommandHooks::TMXTCadFileQuestion& question, std::string& fileName) {
          Questions.push_back(question);
          Offered.push_back(fileName);
          if (Files.empty()) return false;
          fileName = Files.front();
          Files.pop_front();
          return !fileName.empty();
        });
    MXTCadCommandHooks::SetAskScale([this](double& ratio) {
      ++ScaleQuestions;
      std::optional<double> answer = Scales.empty() ? std::optional<double>(1) : Scales.front();
      if (!Scales.empty()) Scales.pop_front();
      if (!answer) return false;
      ratio = *answer;
      return true;
    });
    MXTCADImportActions::LastDrawingFile().clear();
  }
  void TearDown() override {
    MXTCadCommandHooks::SetAskFile(nullptr);
    MXTCadCommandHooks::SetAskScale(nullptr);
    MXTCADImportActions::SetProgressMaker(nullptr);
    Actions.clear();
    Display.reset();
    TCADIdentifyTest::TearDown();
  }

  // An action of the class bound to the container as the host binds it.
  template <class TAction>
  TAction& Make(const std::string& name) {
    auto action = std::make_unique<TAction>();
    TAction& result = *action;
    action->Bind(&Container, name, nullptr);
    Actions.push_back(std::move(action));
    return result;
  }

  // Writes a file of the sandbox and answers its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = Box / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A text DXF of lines (x1 y1 x2 y2) on one layer, written by hand.
  static std::string DxfOfLines(const std::string& layer,
                                const std::vector<std::array<double, 4>>& lines) {
    std::string body;
    for (const auto& l : lines) {
      body += "0\nLINE\n8\n" + layer + "\n10\n" + std::to_string(l[0]) + "\n20\n" +
              std::to_string(l[1]) + "\n11\n" + std::to_string(l[2]) + "\n21\n" +
              std::to_string(l[3]) + "\n";
    }
    return "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
  }
  // The box of the objects of one layer; unset when it has none.
  TMXTBox3d LayerBox(const std::string& layer) const {
    TMXTBox3d box;
    auto* edos = Drawing->GetLayerEdos(layer);
    if (!edos) return box;
    for (TMXTCADElementDrawObj* edo : *edos) {
      const TMXTBox3d b = edo->GetBox();
      if (box.IsUnset()) {
        box = b;
        continue;
      }
      box.MinX = std::min(box.MinX, b.MinX);
      box.MinY = std::min(box.MinY, b.MinY);
      box.MaxX = std::max(box.MaxX, b.MaxX);
      box.MaxY = std::max(box.MaxY, b.MaxY);
    }
    return box;
  }
  int LayerCount(const std::string& layer) const {
    auto* edos = Drawing->GetLayerEdos(layer);
    return edos ? static_cast<int>(edos->size()) : 0;
  }
  TMXTProjectModelState& State() { return *Project->GetProjectState()->GetModelState(); }

  TImportView ImportView;
  std::unique_ptr<TImportLayerDisplay> Display;
  TMXTModelInputActionContainer Container;
  std::vector<std::unique_ptr<TMXTModelInputAction>> Actions;
  // The answers of the dialogs, first in first out: "" cancels the file dialog, nullopt the
  // scale dialog (which answers 1:1 when its queue is empty).
  std::deque<std::string> Files;
  std::deque<std::optional<double>> Scales;
  std::vector<MXTCadCommandHooks::TMXTCadFileQuestion> Questions;
  std::vector<std::string> Offered;
  int ScaleQuestions = 0;
};

}  // namespace mxt::test
