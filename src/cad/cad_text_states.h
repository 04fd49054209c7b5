#pragma once

// Editing the texts of a floor's CAD drawing before identification: one text at a time, typed
// into the view's in-place text box, or found and replaced across all texts of the floor from
// the search-and-replace dialog.
//
// The in-place text box is the view's typed-input host (IEditorAssistantDraw): a state
// switches it on at a text's insertion point with the text in it, and what the user confirms
// there comes back through TextEntered. CAD texts are no database rows, so these edits are no
// commands of the command log.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/search_replace.h"
#include "edit/model_view_state.h"

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADTextEDO;

// Windows colours of a highlighted text: green on a reddish text, else red.
inline constexpr std::int32_t kCADFoundTextGreen = 0x00FF00;
inline constexpr std::int32_t kCADFoundTextRed = 0x0000FF;

// The drawing's text states share the way they reach the drawing and the in-place text box.
class TMXTCADTextStateBase : public TMXTCommandState {
 public:
  ~TMXTCADTextStateBase() override;

  // The floor's drawing: the one handed in, else the project's.
  TMXTCADEdoContainer* GetDrawing() const;
  // For a host that holds the drawing itself (a view of a drawing without a project).
  void UseDrawing(TMXTCADEdoContainer* drawing) { FDrawing = drawing; }

  // The text the user confirmed in the in-place text box.
  virtual void TextEntered(const std::string& text) = 0;
  void InputText(const geom::THVNPoint3d& basePoint, const std::string& text, int count,
                 const std::string& text2) override;

  bool IsTextBoxOn() const { return FTextBoxOn; }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  // Switches the text box on at the text's insertion point with its text, focused.
  void ShowTextBox(const TMXTCADTextEDO& text);
  void HideTextBox();

 private:
  TMXTCADEdoContainer* FDrawing = nullptr;
  bool FTextBoxOn = false;
};

// Click a CAD text, type its new text. Started on a text selected beforehand, it edits that
// one and ends; else it edits one clicked text after another until the right button or Esc.
class TMXTChangeCADTextCommandState : public TMXTCADTextStateBase {
 public:
  bool GetFromPreselection() const { return FFromPreselection; }
  TMXTCADTextEDO* GetText() const { return FText; }

  void TextEntered(const std::string& text) override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  void DoActivate() override;
  // Takes a preselected text right after the start.
  void AfterRestart() override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void Changed(std::uint8_t code) override;

 private:
  // With exactly one CAD text selected, starts editing it; the selection is cleared either way.
  bool TryEdit();
  void BeginEdit(TMXTCADTextEDO* text);
  void EndCommand(bool escape);

  bool FFromPreselection = false;
  TMXTCADTextEDO* FText = nullptr;  // not owned
};

// Steps through the texts of the floor in reading order (from the top, left to right) and
// replaces text in them, driven by the search-and-replace dialog. The occurrence found is shown
// in the in-place text box and its text is highlighted in the view.
class TMXTSearchAndReplaceCommandState : public TMXTCADTextStateBase,
                                         public IMXTSearchAndReplaceOprt {
 public:
  // Texts whose lower-left corners differ by no more than this share a row (or a column).
  static constexpr double kSameRowTolerance = 0.0010123456789;

  ~TMXTSearchAndReplaceCommandState() override;

  // Collects the drawing's texts.
  void Create(view::scene::IMXTEdoEditorService* editorService, TMXT2008Project* project,
              std::vector<std::int32_t> params) override;
  // Clears the selection and shows the dialog.
  void Restart() override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  void TextEntered(const std::string& text) override;

  // IMXTSearchAndReplaceOprt
  std::uint8_t Replace(const std::string& search, const std::string& replacement) override;
  int ReplaceAll(const std::string& search, const std::string& replacement) override;
  std::uint8_t SearchNext(const std::string& search) override;
  void Finish() override;

  // Every text of the drawing in reading order.
  const std::vector<TMXTCADTextEDO*>& GetTexts() const { return FTexts; }
  int GetCurrent() const { return FCurrent; }
  int GetMatchNo() const { return FMatchNo; }
  std::int32_t GetSavedColor() const { return FSavedColor; }
  IMXTSearchAndReplaceDialog* GetDialog() const { return FDialog; }

  // A text takes part when its object is shown or its layer is among the visible layers.
  static bool IsSearchable(TMXTCADTextEDO& text);
  // Reading order: larger y first, then smaller x, by the lower-left corner of each box.
  static void SortTexts(std::vector<TMXTCADTextEDO*>& texts);

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;

 private:
  void CollectTexts();
  // Makes text i current (-1: none): the old one gets its colour back, the new one is
  // highlighted and zoomed to.
  void SelectIndex(int index);
  void ResetSearch();
  void ShowMatch(const std::string& search);
  void EndOfDialog();

  IMXTSearchAndReplaceDialog* FDialog = nullptr;  // not owned
  std::vector<TMXTCADTextEDO*> FTexts;            // not owned
  // The current text's id, checked before its colour is given back: the drawing may have
  // dropped it meanwhile.
  std::int32_t FCurrentID = 0;
  int FCurrent = -1;
  int FMatchNo = 0;
  std::int32_t FSavedColor = -1;
};

// Registers the text states by class name.
void RegisterCADTextStates();

}  // namespace mxt
