#pragma once

// The pages of the project form: what a page offers the shell, and the factory that makes
// it. A page whose subsystem is not built yet is an empty page with its caption.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/gui/module_registry.h"

class QWidget;

namespace orva {

class IORVABaseProject;
class IORVAMenuService;
class IORVAProgressBarIntf;
class TORVAToolbarConfig;

class IORVAModuleUI {
 public:
  virtual ~IORVAModuleUI() = default;
  virtual void Init() = 0;
  virtual bool CanClose() = 0;
  virtual void Deactivate() = 0;
  virtual void Activate() = 0;
  virtual void AfterActivate() = 0;
  virtual void SetActive(bool active) = 0;
  virtual void Refresh() = 0;
  // The page's form or frame, shown inside the project form.
  virtual QWidget* GetControl() = 0;
  virtual int GetLayoutID() = 0;
};

class IORVAProjectModuleUI : public IORVAModuleUI {
 public:
  // A control for the page's header in the navigation bar, or nil.
  virtual QWidget* GetNavBarControl() = 0;
  // A control for the status area, or nil.
  virtual QWidget* GetStatusControl() = 0;
};

// Messages the shell passes to its pages (the numbers the pages know them by).
inline constexpr int kMsgOptionsChanged = 2231;    // 0x8B7
inline constexpr int kMsgShowResults = 2236;       // 0x8BC
inline constexpr int kMsgProjectFormReady = 2237;  // 0x8BD
inline constexpr int kMsgUIStyleReset = 2239;      // 0x8BF

// A page that handles the shell's messages implements this too.
class IORVAMessageHandler {
 public:
  virtual ~IORVAMessageHandler() = default;
  virtual void HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam) = 0;
};

class IORVAProjectModuleFactory : public IORVAFactory {
 public:
  virtual std::shared_ptr<IORVAProjectModuleUI> Create(
      QWidget* ownerForm, int moduleId, TORVAToolbarConfig* toolbarConfig,
      IORVAProgressBarIntf* progress, IORVAMenuService* menuService,
      std::shared_ptr<IORVABaseProject> project) = 0;
};

// Makes empty pages: a blank control, no navigation or status control, always closable.
class TORVAEmptyPageFactory : public IORVAProjectModuleFactory {
 public:
  // className: the factory class that will take this one's place.
  explicit TORVAEmptyPageFactory(std::string className) : FClassName(std::move(className)) {}
  std::shared_ptr<IORVAProjectModuleUI> Create(QWidget* ownerForm, int moduleId,
                                               TORVAToolbarConfig* toolbarConfig,
                                               IORVAProgressBarIntf* progress,
                                               IORVAMenuService* menuService,
                                               std::shared_ptr<IORVABaseProject> project) override;
  const std::string& ClassName() const { return FClassName; }

 private:
  std::string FClassName;
};

using TORVAProjectModuleRegistry = TORVARegistry<IORVAProjectModuleFactory>;

namespace ORVAProjectFrm {

// The registered pages, in registration order.
TORVAProjectModuleRegistry& Modules();
// The index of the page with that id or factory; else a new entry at the end.
int RegisterModule(int moduleId, const std::string& caption,
                   std::shared_ptr<IORVAProjectModuleFactory> factory);

}  // namespace ORVAProjectFrm

}  // namespace orva
