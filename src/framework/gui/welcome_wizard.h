#pragma once

// The welcome wizard shown at start-up (new project, open dialog, recent projects, video
// help, legal notice), and the what's-new browser with its "do not show again" setting.
// The wizard knows the main form only as IORVAAppWizardServer.

#include <QAction>
#include <string>

#include "framework/gui/base_form.h"

class QCheckBox;
class QLabel;
class QTabWidget;
class QTextBrowser;
class QWidget;

namespace orva {

class IORVAAppWizardServer;
class TORVAHintListBox;

inline constexpr char kWizardCaption[] = "欢迎使用";
inline constexpr char kNewFunctionCaption[] = "KVT2011视频帮助";
inline constexpr char kNotShowNextCaption[] = "下次启动时不显示此窗口";

class TORVAAppWizardForm : public TORVADialog2BaseForm {
 public:
  explicit TORVAAppWizardForm(IORVAAppWizardServer& server, QWidget* parent = nullptr);
  ~TORVAAppWizardForm() override;

  // The server's recent files, one item per line; the first selected.
  void LoadRecentFiles();
  TORVAHintListBox* RecentList() const { return FRecent; }
  QAction* Action(const char* name) const;
  QLabel* LegalLabel() const { return FLegal; }
  // acOpen is enabled exactly while an item is selected.
  void UpdateActions();
  // Runs modally; hiding the wizard while the server works does not end it.
  int RunModal();

 private:
  QAction* AddAction(const char* name, const char* caption, const char* hint);
  // Hides the wizard while step runs; closes it when step succeeds, else shows it again.
  void Step(const std::function<bool()>& step, bool reloadOnFailure = false);
  void OpenClick();

  IORVAAppWizardServer& FServer;
  TORVAHintListBox* FRecent;
  QLabel* FLegal;
};

class TORVANewFunctionForm : public TORVABaseForm {
 public:
  TORVANewFunctionForm();

  QTextBrowser* Browser() const { return FBrowser; }
  QWidget* BottomPanel() const { return FBottom; }
  QCheckBox* NotShowNext() const { return FNotShowNext; }
  // Shows the page file in the browser; a missing file leaves it empty.
  void LoadPage(const std::string& pageFile);

 private:
  QTabWidget* FPages;
  QTextBrowser* FBrowser;
  QWidget* FBottom;
  QCheckBox* FNotShowNext;
};

namespace ORVAAppWizardFrm {

// Shows the wizard modally, captioned "欢迎使用" + captionSuffix, and frees it afterwards.
void ShowAppWizard(const std::string& captionSuffix, IORVAAppWizardServer& server);

}  // namespace ORVAAppWizardFrm

namespace ORVANewFunctionFrm {

// The what's-new browser over pageFile; caption "" keeps the default caption.
int ShowNewFunction(const std::string& pageFile, const std::string& caption, bool showBottom);
// The user setting "NotShowNewFunctionNext" (DB.UserSetting of UserInfo.ZEB); false when the
// model lacks it.
bool GetNotShowNext();
void SetNotShowNext(bool value);

}  // namespace ORVANewFunctionFrm

}  // namespace orva
