#pragma once

// The display-style service of one model: owns the default styles of the system model, the
// pool of the project's own styles and the factory that builds each element's proxy. The
// element container holds it (GetDisplayStyleService) and brackets loading with the match
// cache. InstallDisplayStyles makes every takeoff project's container take one.

#include <memory>
#include <vector>

#include "engine/view.h"
#include "model/core/selection_set.h"
#include "view/element/display_style.h"

namespace zeb {
class IZEBModel;
}

namespace view {

class TMXTDisplayStyleService : public mxt::IMXTDisplayStyleService, public zeb::IZEBViewObserver {
 public:
  TMXTDisplayStyleService(const std::shared_ptr<zeb::IZEBModel>& sysModel,
                          std::shared_ptr<zeb::IZEBModel> project);
  ~TMXTDisplayStyleService() override;

  void RefreshDisplayStyle(mxt::TMXTElementDrawObj* edo) override;
  void SaveDisplayStyles() override;
  void LoadDisplayStyle(zeb::IZEBRecord& record) override;
  void BeginMatchCache() override { FFactory->BeginMatchCache(); }
  void EndMatchCache() override { FFactory->EndMatchCache(); }

  // A row of an observed view changed: an element row gets its style built again.
  void RecordChanged(zeb::IZEBView& view, int index);
  void RecordInserted(zeb::IZEBView& view, int index) override { RecordChanged(view, index); }

  const TMXTDefDisplayStyles& GetDefaultStyles() const { return *FDefaults; }
  TMXTEDODisplayStylePool& GetPool() const { return *FPool; }
  TMXTDisplayStyleFactroy& GetFactory() const { return *FFactory; }

 private:
  void AttachTableObservers();
  void DetachTableObservers();

  std::shared_ptr<zeb::IZEBModel> FProject;
  std::unique_ptr<TMXTDefDisplayStyles> FDefaults;
  std::unique_ptr<TMXTEDODisplayStylePool> FPool;
  std::unique_ptr<TMXTDisplayStyleFactroy> FFactory;
  std::vector<std::shared_ptr<zeb::IZEBView>> FObserved;
};

// Makes the takeoff projects' element containers style their elements with this service.
void InstallDisplayStyles();

}  // namespace view
