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
}  // namespace

void SetAskFile(TAskFile hook) {
  AskFileHook() = std::move(hook);
}

bool AskFile(const TMXTCadFileQuestion& question, std::string& fileName) {
  const auto& hook = AskFileHook();
  return hook && hook(question, fileName);
}

void SetInputBox(TInputBox hook) {
  InputBoxHook() = std::move(hook);
}

bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) {
  const auto& hook = InputBoxHook();
  return hook && hook(caption, prompt, value);
}

}  // namespace mxt::MXTCadCommandHooks
