/*
 * Keeps one replaceable callback for each question and forwards the calls to it. Every hook sits
 * in a static local behind its own accessor, so it exists from the first use on, even when a
 * setter runs during the static initialisation of another source. A setter replaces the earlier
 * hook, and setting an empty function removes it.
 */
#include "cad/cad_command_hooks.h"

#include <utility>

namespace mxt::MXTCadCommandHooks {

namespace {
TAskFile& AskFileHook() {
  static TAskFile hook;
  return hook;
}
TInputBox& InputBoxHook() {
  static TInputBox hook;
  return hook;
}
TAskScale& AskScaleHook() {
  static TAskScale hook;
  return hook;
}
TShowCADOptions& ShowCADOptionsHook() {
  static TShowCADOptions hook;
  return hook;
}
std::function<IMXTCADKnownLayerChooser*()>& ChooserHook() {
  static std::function<IMXTCADKnownLayerChooser*()> hook;
  return hook;
}
}  // namespace

void SetAskFile(TAskFile hook) {
  AskFileHook() = std::move(hook);
}

bool AskFile(const TMXTCadFileQuestion& question, std::string& fileName) {
  const auto& hook = AskFileHook();
  // The hook is tested first, since calling an empty std::function throws; fileName then stays as
  // it came in.
  return hook && hook(question, fileName);
}

void SetInputBox(TInputBox hook) {
  InputBoxHook() = std::move(hook);
}

bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) {
  const auto& hook = InputBoxHook();
  return hook && hook(caption, prompt, value);
}

void SetAskScale(TAskScale hook) {
  AskScaleHook() = std::move(hook);
}

bool AskScale(double& ratio) {
  const auto& hook = AskScaleHook();
  return hook && hook(ratio);
}

void SetShowCADOptions(TShowCADOptions hook) {
  ShowCADOptionsHook() = std::move(hook);
}

bool ShowCADOptions(const std::shared_ptr<zeb::IZEBRecord>& record,
                    grids::TZEBRecordGridSetting& setting, TMXTCADOptions& options) {
  const auto& hook = ShowCADOptionsHook();
  return hook && hook(record, setting, options);
}

void SetKnownLayerChooser(std::function<IMXTCADKnownLayerChooser*()> hook) {
  ChooserHook() = std::move(hook);
}

IMXTCADKnownLayerChooser* KnownLayerChooser() {
  const auto& hook = ChooserHook();
  // Asked anew on each call, so callers get the chooser the hook gives at that moment.
  return hook ? hook() : nullptr;
}

}  // namespace mxt::MXTCadCommandHooks
