#pragma once

// Open and save dialogs that remember their folder per purpose (the path key) in the
// process-wide path centre (path_center.h). Filters are written the way the application
// information keeps them: "text|pattern|text|pattern".
//
// A process-wide hook may answer instead of the screen (tests, automation): it gets the
// dialog and returns whether the user confirmed, after setting FileName.

#include <functional>
#include <string>

class QWidget;

namespace orva {

class TORVAFileDialog {
 public:
  enum class EKind { Open, Save };
  // The initial folder is the path centre's folder for pathKey (defaultFolder when none).
  TORVAFileDialog(EKind kind, QWidget* owner, std::string pathKey,
                  const std::string& defaultFolder);

  // Runs the dialog; on confirmation remembers the chosen file's folder under the path key.
  bool Execute();

  EKind Kind() const { return FKind; }
  const std::string& PathKey() const { return FPathKey; }
  const std::string& InitialFolder() const { return FInitialFolder; }
  void SetTitle(const std::string& title) { FTitle = title; }
  const std::string& Title() const { return FTitle; }
  void SetDefaultExt(const std::string& ext) { FDefaultExt = ext; }
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetFilter(const std::string& filter) { FFilter = filter; }
  const std::string& Filter() const { return FFilter; }
  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  const std::string& FileName() const { return FFileName; }
  // A chosen name the dialog does not accept keeps it open (save dialogs).
  void SetAccept(std::function<bool(const std::string&)> accept) { FAccept = std::move(accept); }

  // "a(*.x;*.z)|*.x; *.z|b|*.y" as a Qt filter "a(*.x *.z);;b (*.y)".
  static std::string QtFilter(const std::string& filter);

 private:
  EKind FKind;
  QWidget* FOwner;
  std::string FPathKey;
  std::string FInitialFolder;
  std::string FTitle;
  std::string FDefaultExt;
  std::string FFilter;
  std::string FFileName;
  std::function<bool(const std::string&)> FAccept;
};

class TORVAOpenDialog : public TORVAFileDialog {
 public:
  TORVAOpenDialog(QWidget* owner, std::string pathKey, const std::string& defaultFolder)
      : TORVAFileDialog(EKind::Open, owner, std::move(pathKey), defaultFolder) {}
};

class TORVASaveDialog : public TORVAFileDialog {
 public:
  TORVASaveDialog(QWidget* owner, std::string pathKey, const std::string& defaultFolder)
      : TORVAFileDialog(EKind::Save, owner, std::move(pathKey), defaultFolder) {}
};

namespace ORVADialogs {

using TDialogHook = std::function<bool(TORVAFileDialog& dialog)>;
// Installs the hook every file dialog goes through; nil restores the screen dialogs.
void SetDialogHook(TDialogHook hook);

}  // namespace ORVADialogs

}  // namespace orva
