#pragma once

// What the drawing's command states ask of the user besides the view: a file to write or
// read, and a typed value. The core never opens a window itself; the CAD dialogs install the
// screen forms at start-up, tests install answers. Without an installed hook every question
// counts as cancelled.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zeb {
class IZEBRecord;
}
namespace grids {
class TZEBRecordGridSetting;
}

namespace mxt {
class TMXTCADOptions;
}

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

// fileName comes in as the file offered (empty: none). Answers false when the user
// cancelled; else fileName is the chosen file.
using TAskFile = std::function<bool(const TMXTCadFileQuestion& question, std::string& fileName)>;
void SetAskFile(TAskFile hook);
bool AskFile(const TMXTCadFileQuestion& question, std::string& fileName);

// An input box with a caption, a prompt and an offered text; false when the user cancelled,
// else value is what was typed.
using TInputBox =
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
void SetInputBox(TInputBox hook);
bool InputBox(const std::string& caption, const std::string& prompt, std::string& value);

// "请输入原图比例": the scale of a drawing being imported, typed as x:y; false when the user
// cancelled, else ratio is y / x.
using TAskScale = std::function<bool(double& ratio)>;
void SetAskScale(TAskScale hook);
bool AskScale(double& ratio);

// "CAD识别选项" over the CADOptions record with the options' grid setting; true when the user
// ended it with OK (Cancel restores every field).
using TShowCADOptions =
    std::function<bool(const std::shared_ptr<zeb::IZEBRecord>& record,
                       grids::TZEBRecordGridSetting& setting, TMXTCADOptions& options)>;
void SetShowCADOptions(TShowCADOptions hook);
bool ShowCADOptions(const std::shared_ptr<zeb::IZEBRecord>& record,
                    grids::TZEBRecordGridSetting& setting, TMXTCADOptions& options);

// "请选择补线的图层": the always-on-top chooser of the known layer that takes the lines drawn by
// hand. One chooser per process; nil while no screen form is installed.
class IMXTCADKnownLayerChooser {
 public:
  virtual ~IMXTCADKnownLayerChooser() = default;
  // onClick gets the layer type of the clicked item; onClose runs when the chooser closes.
  virtual void Bind(std::function<void(std::uint8_t layerType)> onClick,
                    std::function<void()> onClose) = 0;
  virtual bool IsShown() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // The layer type of the current item.
  virtual std::uint8_t CurrentLayerType() const = 0;
};
void SetKnownLayerChooser(std::function<IMXTCADKnownLayerChooser*()> hook);
IMXTCADKnownLayerChooser* KnownLayerChooser();

}  // namespace mxt::MXTCadCommandHooks
