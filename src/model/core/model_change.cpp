#include "model/core/model_change.h"

#include <exception>

#include "base/format.h"
#include "engine/command.h"
#include "engine/model.h"
#include "engine/table.h"
#include "platform/command_log.h"

namespace mxt {

namespace {

// Process-wide like the GUI thread that runs commands: one bracket is open at a time.
struct TChangeState {
  int Depth = 0;
  int Elements = -1;
  int EDOs = -1;
  int Floors = -1;
  TMXTCommandLogResolver Resolver;
};

TChangeState& State() {
  static TChangeState state;
  return state;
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

int ModelChangeDepth() { return State().Depth; }

void BeginModelChange(const std::shared_ptr<zeb::IZEBModel>& model) {
  auto& state = State();
  if (state.Depth++ > 0 || !model) return;
  state.Elements = CountOf(*model, "Element");
  state.EDOs = CountOf(*model, "ElementDrawObj");
  state.Floors = CountOf(*model, "Floor");
}

void EndModelChange(const std::shared_ptr<zeb::IZEBModel>& model, const std::string& caption) {
  auto& state = State();
  if (state.Depth > 0) --state.Depth;
  if (state.Depth > 0 || !model) return;
  const bool rowsChanged = CountOf(*model, "Element") != state.Elements ||
                           CountOf(*model, "ElementDrawObj") != state.EDOs ||
                           CountOf(*model, "Floor") != state.Floors;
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
  auto& state = State();
  if (state.Depth > 0) --state.Depth;
  if (state.Depth == 0 && model) model->TakePendingCommand();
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
