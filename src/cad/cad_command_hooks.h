#pragma once

// What the drawing's command states ask of the user besides the view: a file to write or
// read, and a typed value. The core never opens a window itself; the CAD dialogs install the
// screen forms at start-up, tests install answers. Without an installed hook every question
// counts as cancelled.

#include <functional>
#include <string>

namespace mxt::MXTCadCommandHooks {

// An open or save dialog. Filter is written "text|pattern|text|pattern"; PathKey names the
// folder the dialog remembers (empty: the default folder).
struct TMXTCadFileQuestion {
  bool Save = false;
  std::string Title;
  std::string Filter;
  std::string DefaultExt;
  std::string PathKey;
  // A save dialog asks before it replaces an existing file.
  bool OverwritePrompt = true;
};

// Answers false when the user cancelled; else fileName is the chosen file.
using TAskFile = std::function<bool(const TMXTCadFileQuestion& question, std::string& fileName)>;
void SetAskFile(TAskFile hook);
bool AskFile(const TMXTCadFileQuestion& question, std::string& fileName);

// An input box with a caption, a prompt and an offered text; false when the user cancelled,
// else value is what was typed.
using TInputBox =
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
void SetInputBox(TInputBox hook);
bool InputBox(const std::string& caption, const std::string& prompt, std::string& value);

}  // namespace mxt::MXTCadCommandHooks
