/*
 * Lets a user change the texts of a CAD drawing in place, through command states that share one
 * text box. The base state finds the drawing, switches the box on and off and passes what was
 * typed to TextEntered. One state waits at step 0 for a child state to pick a text and edits it at
 * step 1. The other is driven through SearchNext, Replace and ReplaceAll over a list collected
 * once in Create; FCurrent and FMatchNo mark the match, and FSavedColor holds the colour to give
 * back when the mark moves on.
 */
#include "cad/cad_text_states.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layers.h"
#include "edit/select_states.h"
#include "model/core/command_state_intf.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

// The state's own selection, else its view's.
IMXTEDOSelSetService* TextStateSelection(const TMXTCommandState& state) {
  if (const auto& own = state.GetSelSetService()) return own.get();
  auto* service = state.GetEditorService();
  return service ? service->GetSelSetService() : nullptr;
}

// Whether state runs in its view's chain (a dialog may hold a state the view has dropped).
bool TextStateRuns(const TMXTCommandState& state) {
  auto* service = state.GetEditorService();
  if (!service) return false;
  for (auto s = service->GetRootState(); s; s = s->GetChildState())
    if (s.get() == static_cast<const IMXTCommandState*>(&state)) return true;
  return false;
}

// The low byte is red, then come green and blue. 0x3232C8 gives 200, 50, 50 and passes; 0x0033FF
// has green 51 and does not.
bool IsReddish(std::int32_t colour) {
  const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  return red >= 150 && green <= 50 && blue <= 50;
}

}  // namespace

// ---- TMXTCADTextStateBase ----

TMXTCADTextStateBase::~TMXTCADTextStateBase() {
  // A state destroyed with the box still on would leave it active in the view.
  if (FTextBoxOn) HideTextBox();
}

std::vector<std::string> TMXTCADTextStateBase::ClassNameChain() const {
  auto chain = TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TMXTCADTextStateBase");
  return chain;
}

// A drawing handed in through UseDrawing wins. The cast gives null for a container of another
// type, so callers have to check the result.
TMXTCADEdoContainer* TMXTCADTextStateBase::GetDrawing() const {
  if (FDrawing) return FDrawing;
  return dynamic_cast<TMXTCADEdoContainer*>(GetCADContainer());
}

void TMXTCADTextStateBase::InputText(const geom::THVNPoint3d& /*basePoint*/,
                                     const std::string& text, int /*count*/,
                                     const std::string& /*text2*/) {
  TextEntered(text);
}

// May be called again while the box is on, for the same text or another: the box then starts over
// with the text as it is now. Without a host it does nothing.
void TMXTCADTextStateBase::ShowTextBox(const TMXTCADTextEDO& text) {
  IEditorAssistantDraw* host = GetEventHost();
  if (!host) return;
  const geom::THVNVector2d at = text.GetPosition();
  // Whatever was typed and not confirmed for an earlier text must not stay in the box.
  host->EndInput();
  host->SetActive(true);
  host->SetValueInput(true);
  host->SetTextInput(true);
  host->SetBaseValue({at.X, at.Y, text.GetFloorElevation()}, text.GetText());
  host->RequestValueFocus();
  FTextBoxOn = true;
}

void TMXTCADTextStateBase::HideTextBox() {
  // Cleared before the host is looked up, so the flag goes off even when there is no host.
  FTextBoxOn = false;
  IEditorAssistantDraw* host = GetEventHost();
  if (!host) return;
  host->SetTextInput(false);
  host->SetActive(false);
}

// ---- TMXTChangeCADTextCommandState ----

std::vector<std::string> TMXTChangeCADTextCommandState::ClassNameChain() const {
  auto chain = TMXTCADTextStateBase::ClassNameChain();
  chain.insert(chain.begin(), "TMXTChangeCADTextCommandState");
  return chain;
}

// Remembers whether the command began on a text already selected, in which case TextEntered ends
// it after that one edit. Texts picked later arrive through Changed, which leaves the flag alone.
void TMXTChangeCADTextCommandState::AfterRestart() {
  TMXTCADTextStateBase::AfterRestart();
  FFromPreselection = TryEdit();
}

bool TMXTChangeCADTextCommandState::TryEdit() {
  IMXTEDOSelSetService* selection = TextStateSelection(*this);
  if (!selection) return false;
  TMXTCADTextEDO* text = nullptr;
  if (selection->GetCount() == 1) {
    TMXTElementDrawObj* edo = selection->GetItem(0);
    if (edo && edo->GetElementTypeID() == cadet::Text) text = dynamic_cast<TMXTCADTextEDO*>(edo);
  }
  // Cleared only after the text was taken from it, and also when nothing fits: DoActivate starts
  // no pick while something is selected.
  selection->Clear();
  if (!text) return false;
  BeginEdit(text);
  return true;
}

void TMXTChangeCADTextCommandState::BeginEdit(TMXTCADTextEDO* text) {
  // Step 1 lets TextEntered accept input and keeps DoActivate and Changed from dealing with picks
  // during the edit.
  SetStep(1);
  FText = text;
  ShowTextBox(*text);
  SetCursor(0);
}

// Starts the pick of the next text, but only at step 0 and with an empty selection; a selection
// made beforehand is left for TryEdit to take.
void TMXTChangeCADTextCommandState::DoActivate() {
  TMXTCADTextStateBase::DoActivate();
  if (Step() != 0) return;
  IMXTEDOSelSetService* selection = TextStateSelection(*this);
  if (selection && selection->GetCount() > 0) return;
  auto child =
      std::dynamic_pointer_cast<TMXTMultiSelectState>(SwitchToState("TMXTMultiSelectState", {}));
  if (!child) return;
  child->SetCommandRecord(GetCommandRecord());
  child->IncludeTypeFamily = false;
  child->SetSelectableTypes(TMXTElementTypeSet{cadet::Text});
  child->SelectModes = TMXTBaseMultiSelectState::kPointPick;
  child->ClearBeforeSelect = true;
  child->FinishWhenSelected = true;
  StartState(child);
}

void TMXTChangeCADTextCommandState::TextEntered(const std::string& text) {
  if (Step() != 1 || !FText) return;
  FText->SetText(text);
  if (auto* service = GetEditorService()) service->Refresh();
  if (FFromPreselection) {
    EndCommand(false);
    return;
  }
  HideTextBox();
  FText = nullptr;
  // Has to come before DoActivate, which returns at once at any other step and would not start the
  // next pick.
  SetStep(0);
  DoActivate();
}

// The text being edited stays as it is, here as in DoCancel, because only TextEntered writes to
// it.
void TMXTChangeCADTextCommandState::DoConfirm(bool& done) {
  done = true;
  FStep = 0;
  FText = nullptr;
  HideTextBox();
}

void TMXTChangeCADTextCommandState::DoCancel(bool& done) {
  done = true;
  FStep = 0;
  FText = nullptr;
  HideTextBox();
}

void TMXTChangeCADTextCommandState::Changed(std::uint8_t code) {
  TMXTCADTextStateBase::Changed(code);
  if (Step() != 0) return;
  if (code == 1) {
    // The selection child ended on a click that left a text selected, or on the right button.
    if (!TryEdit()) EndCommand(false);
  } else if (code == 2) {
    if (IMXTEDOSelSetService* selection = TextStateSelection(*this)) selection->Clear();
    EndCommand(true);
  }
}

void TMXTChangeCADTextCommandState::EndCommand(bool escape) {
  auto* service = GetEditorService();
  if (!service) return;
  if (escape)
    service->ConfirmRootInput();
  else
    service->CancelRootInput();
}

// ---- TMXTSearchAndReplaceCommandState ----

TMXTSearchAndReplaceCommandState::~TMXTSearchAndReplaceCommandState() = default;

std::vector<std::string> TMXTSearchAndReplaceCommandState::ClassNameChain() const {
  auto chain = TMXTCADTextStateBase::ClassNameChain();
  chain.insert(chain.begin(), "TMXTSearchAndReplaceCommandState");
  return chain;
}

// The list is gathered only here, so UseDrawing has to be called before, and texts added to the
// drawing later do not take part.
void TMXTSearchAndReplaceCommandState::Create(view::scene::IMXTEdoEditorService* editorService,
                                              TMXT2008Project* project,
                                              std::vector<std::int32_t> params) {
  TMXTCADTextStateBase::Create(editorService, project, std::move(params));
  CollectTexts();
  FCurrent = -1;
  FMatchNo = 0;
  FSavedColor = -1;
}

// Hidden texts are collected too. Visibility is tested at each search or replace, so a layer
// switched on or off in between counts from the next call on.
void TMXTSearchAndReplaceCommandState::CollectTexts() {
  FTexts.clear();
  TMXTCADEdoContainer* drawing = GetDrawing();
  if (!drawing || !drawing->GetLayers()) return;
  const TMXTCADLayers& layers = *drawing->GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i) {
    TMXTCADLayer* layer = layers.GetItem(i);
    for (int j = 0; j < layer->GetCount(); ++j)
      if (auto* text = dynamic_cast<TMXTCADTextEDO*>(layer->GetEdo(j))) FTexts.push_back(text);
  }
  if (FTexts.size() > 1) SortTexts(FTexts);
}

void TMXTSearchAndReplaceCommandState::SortTexts(std::vector<TMXTCADTextEDO*>& texts) {
  struct TKey {
    double X, Y;
    TMXTCADTextEDO* Text;
  };
  std::vector<TKey> keys;
  keys.reserve(texts.size());
  for (TMXTCADTextEDO* text : texts) {
    const geom::THVNBox2d box = text->GetBox2d();
    keys.push_back({box.X1, box.Y1, text});
  }
  // Y decides unless two corners lie within the tolerance; then X does. Corners at y 10.0005 and
  // 10 share a row and go by x, while of 10.01 and 10 the higher one comes first.
  const auto before = [](const TKey& a, const TKey& b) {
    if (std::fabs(a.Y - b.Y) > kSameRowTolerance) return a.Y > b.Y;
    if (std::fabs(a.X - b.X) > kSameRowTolerance) return a.X < b.X;
    return false;
  };
  // Equality within a tolerance is not transitive, which the library sorts do not allow; a
  // merge sort only ever compares two keys and keeps equal ones in drawing order.
  std::vector<TKey> buffer(keys.size());
  // Sorted runs double in length with each pass: 5 keys take the widths 1, 2 and 4. At width 2 the
  // last run starts at 4, mid and hi are both cut to 5, and its lone key is just copied. Each pass
  // fills the whole buffer, so the swap hands a complete set of keys to the next one.
  for (std::size_t width = 1; width < keys.size(); width *= 2) {
    for (std::size_t lo = 0; lo < keys.size(); lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, keys.size());
      const std::size_t hi = std::min(lo + 2 * width, keys.size());
      std::size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) buffer[out++] = before(keys[b], keys[a]) ? keys[b++] : keys[a++];
      while (a < mid) buffer[out++] = keys[a++];
      while (b < hi) buffer[out++] = keys[b++];
    }
    keys.swap(buffer);
  }
  for (std::size_t i = 0; i < keys.size(); ++i) texts[i] = keys[i].Text;
}

bool TMXTSearchAndReplaceCommandState::IsSearchable(TMXTCADTextEDO& text) {
  if (text.GetSceneVisible()) return true;
  const TMXTCADLayer* layer = text.GetCADLayer();
  return layer && layer->IsVisible();
}

void TMXTSearchAndReplaceCommandState::Restart() {
  TMXTCADTextStateBase::Restart();
  if (IMXTEDOSelSetService* selection = TextStateSelection(*this)) selection->Clear();
  // shared_from_this needs a state already owned by a shared_ptr, as the registered factories make
  // it.
  auto self = std::dynamic_pointer_cast<TMXTSearchAndReplaceCommandState>(shared_from_this());
  FDialog = MXTSearchAndReplace::Execute(self, false);
}

void TMXTSearchAndReplaceCommandState::SelectIndex(int index) {
  // The old colour goes back before a new one is read. The other way round, selecting the same
  // index again would save the highlight as the text's own colour.
  if (FCurrent >= 0 && FSavedColor != -1) {
    TMXTCADTextEDO* old = FTexts[FCurrent];
    TMXTCADEdoContainer* drawing = GetDrawing();
    // Only a text the drawing still holds gets its colour back.
    if (drawing && drawing->FindEdoByID(FCurrentID) == old) {
      old->SetColor(FSavedColor);
      if (IMXTSceneObject* object = old->GetSceneObjectIfAny()) object->Repaint();
    }
  }
  FCurrent = index;
  auto* service = GetEditorService();
  if (index >= 0) {
    TMXTCADTextEDO* text = FTexts[index];
    FCurrentID = text->GetEDOID();
    FSavedColor = text->GetColor();
    text->SetColor(IsReddish(FSavedColor) ? kCADFoundTextGreen : kCADFoundTextRed);
    if (IMXTSceneObject* object = text->GetSceneObjectIfAny()) object->Repaint();
    if (service) service->ZoomToEDO(text);
  } else {
    FSavedColor = -1;
    FCurrentID = 0;
    HideTextBox();
    if (service) service->Refresh();
  }
}

// Selecting -1 gives the colour back and hides the box; the next SearchNext then starts at the
// first text.
void TMXTSearchAndReplaceCommandState::ResetSearch() {
  SelectIndex(-1);
  FMatchNo = 0;
}

// Ending the command takes the dialog along, and one already hidden is left alone. The reset comes
// first, so that the highlight does not stay behind in the drawing. DoCancel keeps the same order.
void TMXTSearchAndReplaceCommandState::DoConfirm(bool& done) {
  ResetSearch();
  if (FDialog && FDialog->IsVisible()) FDialog->HideAndRelease();
  TMXTCADTextStateBase::DoConfirm(done);
}

void TMXTSearchAndReplaceCommandState::DoCancel(bool& done) {
  ResetSearch();
  if (FDialog && FDialog->IsVisible()) FDialog->HideAndRelease();
  TMXTCADTextStateBase::DoCancel(done);
}

void TMXTSearchAndReplaceCommandState::DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) {
  TMXTCADTextStateBase::DoMouseMove(shift, pt);
  SetCursor(0);
}

// Leaves FCurrent and FMatchNo as they are, so the next SearchNext counts the matches in the text
// as typed.
void TMXTSearchAndReplaceCommandState::TextEntered(const std::string& text) {
  if (FCurrent < 0) return;
  FTexts[FCurrent]->SetText(text);
  if (auto* service = GetEditorService()) service->Refresh();
}

// Goes on inside the current text first, then to the texts after it. NotFound means that a search
// from the start met nothing. Finished means that the matches ran out or that there are no texts;
// after it the next call begins at the first text again.
std::uint8_t TMXTSearchAndReplaceCommandState::SearchNext(const std::string& search) {
  using MXTSearchAndReplace::CountMatches;
  if (FTexts.empty()) return srresult::Finished;
  const auto matches = [&](int i) {
    return IsSearchable(*FTexts[i]) && CountMatches(search, FTexts[i]->GetText()) > 0;
  };
  const int count = static_cast<int>(FTexts.size());
  std::uint8_t result = srresult::NotFound;
  if (FCurrent == -1) {
    for (int i = 0; i < count; ++i)
      if (matches(i)) {
        SelectIndex(i);
        FMatchNo = 0;
        result = srresult::Current;
        break;
      }
  } else if (IsSearchable(*FTexts[FCurrent]) &&
             static_cast<int>(CountMatches(search, FTexts[FCurrent]->GetText())) > FMatchNo + 1) {
    // With 2 matches and FMatchNo 0, 2 > 1 holds and this steps to 1; on the next call 2 > 2 fails
    // and the search moves to a later text.
    ++FMatchNo;
    result = srresult::Current;
  } else {
    result = srresult::Finished;
    for (int i = FCurrent + 1; i < count; ++i)
      if (matches(i)) {
        SelectIndex(i);
        FMatchNo = 0;
        result = srresult::Current;
        break;
      }
  }
  if (result == srresult::Finished)
    ResetSearch();
  else if (result == srresult::Current)
    ShowMatch(search);
  return result;
}

// Needs a current text, as it indexes FTexts with FCurrent unchecked; SearchNext calls it only
// after a hit.
void TMXTSearchAndReplaceCommandState::ShowMatch(const std::string& search) {
  TMXTCADTextEDO* text = FTexts[FCurrent];
  ShowTextBox(*text);
  SetCursor(0);
  IEditorAssistantDraw* host = GetEventHost();
  if (!host) return;
  const std::string& value = text->GetText();
  // FindMatch counts occurrences from 1, FMatchNo from 0. The result is a byte offset: in "éA" the
  // A lies at byte 2 but is character 1.
  const std::size_t at =
      MXTSearchAndReplace::FindMatch(search, value, static_cast<std::size_t>(FMatchNo) + 1);
  if (at == std::string::npos) return;
  // The box counts characters, the text is UTF-8.
  host->SelectValueText(MXTSearchAndReplace::CharIndex(value, at),
                        MXTSearchAndReplace::CharIndex(value, at + search.size()));
}

std::uint8_t TMXTSearchAndReplaceCommandState::Replace(const std::string& search,
                                                       const std::string& replacement) {
  using MXTSearchAndReplace::CountMatches;
  // With no current text, or one that was hidden meanwhile, nothing is replaced and the call only
  // searches on.
  if (FCurrent >= 0 && IsSearchable(*FTexts[FCurrent])) {
    TMXTCADTextEDO* text = FTexts[FCurrent];
    const int count = static_cast<int>(CountMatches(search, text->GetText()));
    // Replacing "A" by "AA" in "A A" gives "AA A" and FMatchNo 0 + 2 - 1 = 1; SearchNext then
    // steps to 2, the A not yet replaced. With "B" as replacement FMatchNo becomes -1 and the next
    // match is number 0 again.
    if (FMatchNo >= 0 && FMatchNo < count) {
      // Only the occurrence found changes; the rest of the text keeps its letters.
      text->SetText(MXTSearchAndReplace::ReplaceNth(text->GetText(), search, replacement,
                                                    static_cast<std::size_t>(FMatchNo) + 1));
      // Occurrences the replacement brought in are stepped over.
      FMatchNo += static_cast<int>(CountMatches(search, replacement)) - 1;
    }
  }
  return SearchNext(search);
}

int TMXTSearchAndReplaceCommandState::ReplaceAll(const std::string& search,
                                                 const std::string& replacement) {
  int total = 0;
  for (TMXTCADTextEDO* text : FTexts) {
    if (!IsSearchable(*text)) continue;
    std::size_t count = 0;
    std::string replaced =
        MXTSearchAndReplace::ReplaceEvery(text->GetText(), search, replacement, count);
    if (count == 0) continue;
    text->SetText(replaced);
    total += static_cast<int>(count);
  }
  // No text was written, so neither the box nor the view needs an update.
  if (total == 0) return 0;
  // The text box must not keep the current text as it was: confirming it would undo the
  // replacements in that text.
  if (FCurrent >= 0 && IsTextBoxOn()) ShowTextBox(*FTexts[FCurrent]);
  if (auto* service = GetEditorService()) service->Refresh();
  return total;
}

void TMXTSearchAndReplaceCommandState::Finish() {
  EndOfDialog();
}

void TMXTSearchAndReplaceCommandState::EndOfDialog() {
  // A state the view has already ended (through the right button, Esc or another command)
  // ends nothing more: the view's present command is another's.
  if (!TextStateRuns(*this)) return;
  // The service needs no null check here, as TextStateRuns is false without one.
  GetEditorService()->CancelRootInput();
}

// ---- registration ----

void RegisterCADTextStates() {
  // Each start gets a fresh state, so no text or search position carries over from an earlier run.
  RegisterCommandState("TMXTChangeCADTextCommandState",
                       [] { return std::make_shared<TMXTChangeCADTextCommandState>(); });
  RegisterCommandState("TMXTSearchAndReplaceCommandState",
                       [] { return std::make_shared<TMXTSearchAndReplaceCommandState>(); });
}

}  // namespace mxt
