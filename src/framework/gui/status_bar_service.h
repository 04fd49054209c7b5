#pragma once

// The main form's status area as services: modules place one status control each (a page
// named by the module id), and long operations show a progress bar with a text on the page
// "_ProgressBar_". The area is a QStackedWidget whose pages are named by objectName; its
// first page "Default" holds the main status bar.

#include <QPointer>
#include <string>

#include "framework/progress_bar.h"

class QLabel;
class QProgressBar;
class QStackedWidget;
class QWidget;

namespace orva {

inline constexpr char kDefaultStatusPage[] = "Default";
inline constexpr char kProgressStatusPage[] = "_ProgressBar_";

class IORVAStatusBarService {
 public:
  virtual ~IORVAStatusBarService() = default;
  // Puts control on a new page named id; the current page stays current.
  virtual void AddControl(QWidget* control, int id) = 0;
  // Ends a running progress; shows "Default" when page id is current; deletes page id.
  virtual void RemoveControl(int id) = 0;
  // During a progress: the page End returns to. Otherwise shows page id ("Default" when the
  // module has no status control).
  virtual void ShowControl(int id) = 0;
};

class TORVAStatusBarWapper : public IORVAStatusBarService, public IORVAProgressBarIntf {
 public:
  // notebook: the status area, whose page "Default" exists already.
  explicit TORVAStatusBarWapper(QStackedWidget* notebook);

  void AddControl(QWidget* control, int id) override;
  void RemoveControl(int id) override;
  void ShowControl(int id) override;

  bool IsRunning() const override;
  // Remembers the current page only when switching from another page to the progress.
  void Start(int max) override;
  void End() override;
  void SetPosition(int position) override;
  void Step() override;
  void ShowText(const std::string& text) override;

  // The name of the current page.
  std::string CurrentPage() const;
  QProgressBar* ProgressBar() const { return FProgressBar; }
  QLabel* ProgressText() const { return FProgressText; }
  const std::string& ReturnPage() const { return FReturnPage; }

 private:
  QWidget* Page(const std::string& name) const;
  void ShowPage(const std::string& name);

  QPointer<QStackedWidget> FNotebook;
  QLabel* FProgressText = nullptr;
  QProgressBar* FProgressBar = nullptr;
  std::string FReturnPage;
};

}  // namespace orva
