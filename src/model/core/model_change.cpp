#include "model/core/model_change.h"

#include <exception>
#include <map>

#include "base/format.h"
#include "engine/command.h"
#include "engine/model.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "platform/command_log.h"

namespace mxt {

namespace {

// The counts of one model's open bracket. Two models (the two sides of a comparison) may be
// bracketed one inside the other: each keeps its own depth and its own undo step.
struct TBracket {
  int Depth = 0;
  int Elements = -1;
  int EDOs = -1;
  int Floors = -1;
};

struct TChangeState {
  std::map<const zeb::IZEBModel*, TBracket> Brackets;  // by model; nil: brackets without one
  TMXTCommandLogResolver Resolver;
};

TChangeState& State() {
  static TChangeState state;
  return state;
}

// Closes one level of the model's bracket; true when it was the outermost.
bool CloseLevel(const std::shared_ptr<zeb::IZEBModel>& model, TBracket* counts = nullptr) {
  auto& brackets = State().Brackets;
  auto it = brackets.find(model.get());
  if (it == brackets.end()) return true;
  if (--it->second.Depth > 0) return false;
  if (counts) *counts = it->second;
  brackets.erase(it);
  return true;
}

// The command is over: the elements it deleted are no one's to use any more.
void FreeDeletedEDOs(const zeb::IZEBModel& model) {
  if (TMXTEDOContainer* container = TMXTEDOContainer::Of(&model)) container->FreeDeletedEDOs();
}

int CountOf(zeb::IZEBModel& model, const char* table) {
  auto found = model.FindTable("Business", table);
  return found ? found->Count() : -1;
}

}  // namespace

namespace MXTEDOCommon {

void SetCommandLogResolver(TMXTCommandLogResolver resolver) {
  State().Resolver = std::move(resolver);
}

int ModelChangeDepth() {
  int depth = 0;
  for (const auto& [model, bracket] : State().Brackets) depth += bracket.Depth;
  return depth;
}

int ModelChangeDepth(const zeb::IZEBModel* model) {
  auto& brackets = State().Brackets;
  auto it = brackets.find(model);
  return it == brackets.end() ? 0 : it->second.Depth;
}

void BeginModelChange(const std::shared_ptr<zeb::IZEBModel>& model) {
  TBracket& bracket = State().Brackets[model.get()];
  if (bracket.Depth++ > 0 || !model) return;
  bracket.Elements = CountOf(*model, "Element");
  bracket.EDOs = CountOf(*model, "ElementDrawObj");
  bracket.Floors = CountOf(*model, "Floor");
}

void EndModelChange(const std::shared_ptr<zeb::IZEBModel>& model, const std::string& caption) {
  auto& state = State();
  TBracket counts;
  if (!CloseLevel(model, &counts) || !model) return;
  FreeDeletedEDOs(*model);
  const bool rowsChanged = CountOf(*model, "Element") != counts.Elements ||
                           CountOf(*model, "ElementDrawObj") != counts.EDOs ||
                           CountOf(*model, "Floor") != counts.Floors;
  // Counting rows alone would lose value-only edits; anything captured is a step.
  if (!rowsChanged && !model->HasPendingChanges()) {
    model->TakePendingCommand();
    return;
  }
  std::shared_ptr<zeb::IZEBCommandLog> log;
  if (state.Resolver) log = state.Resolver(model);
  if (!log) {
    model->TakePendingCommand();
    return;
  }
  zeb::ZEBCommandLog::LogModelCommand(model, log, base::Format(kUndoCaptionFormat, {caption}),
                                 base::Format(kRedoCaptionFormat, {caption}));
}

void AbandonModelChange(const std::shared_ptr<zeb::IZEBModel>& model) {
  if (!CloseLevel(model) || !model) return;
  FreeDeletedEDOs(*model);
  model->TakePendingCommand();
}

}  // namespace MXTEDOCommon

TMXTModelChange::TMXTModelChange(std::shared_ptr<zeb::IZEBModel> model, std::string caption)
    : FModel(std::move(model)),
      FCaption(std::move(caption)),
      FExceptions(std::uncaught_exceptions()) {
  MXTEDOCommon::BeginModelChange(FModel);
  if (FModel) FModel->BeginUpdate();
}

TMXTModelChange::~TMXTModelChange() noexcept(false) {
  if (std::uncaught_exceptions() > FExceptions) {
    try {
      if (FModel) FModel->CancelUpdate();
    } catch (...) {
    }
    try {
      MXTEDOCommon::AbandonModelChange(FModel);
    } catch (...) {
    }
    return;
  }
  try {
    if (FModel) FModel->EndUpdate();
  } catch (...) {
    MXTEDOCommon::AbandonModelChange(FModel);
    throw;
  }
  MXTEDOCommon::EndModelChange(FModel, FCaption);
}

}  // namespace mxt
