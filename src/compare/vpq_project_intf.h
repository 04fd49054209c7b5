#pragma once

// How the project form, the result modules, the comparison engine and the set-up forms reach
// an open comparison project. The object behind it is also the project the shell holds
// (orva::IORVABaseProject): a holder of either finds the other with dynamic_cast, and
// GetImplementation gives the project itself.
//
// Not here yet: the property-grid layouts by element-type code and the compare and report
// data pools join the interface with their packages.

#include <cstdint>
#include <memory>
#include <string>

#include "geom/vector2d.h"

namespace mxt {
class TMXT2008Project4VPQ;
class TMXTEDOQtyManager;
}  // namespace mxt

namespace orva {
class IORVAProgressBarIntf;
}

namespace grids {
class TZEBRecordGridSetting;
}  // namespace grids

namespace vpq {

class IORVAPQEdoContainer;
class TMirokDrawCellTextStrategy;
class TORVAPQCompareConditions;
class TVPQBackupProject;
class TVPQCompareFloorContainer;
class TVPQCompareQtyManager;
class TVPQEntTypeCanCompareDict;
class TVPQProject;
struct TVPQCalcRuleDB;

// Which takeoff files changed since the comparison data were made.
enum TVPQSourceChange : std::int32_t { scA = 0, scB = 1, scBoth = 2, scNone = 3 };

// What the project tells the open modules of its form while it reloads its takeoff projects.
inline constexpr int kNoticeBeforeReload = 3024;
inline constexpr int kNoticeFloorsChecked = 3025;
inline constexpr int kNoticeReopened = 3026;

class IVPQProject {
 public:
  virtual ~IVPQProject() = default;

  // The audit (A) and the submitted (B) takeoff project.
  virtual mxt::TMXT2008Project4VPQ* GetProjectA() const = 0;
  virtual mxt::TMXT2008Project4VPQ* GetProjectB() const = 0;
  // The drawn-element adapters of a side, built on first request (progress, optional, shows
  // the build); nil while the side is not open.
  virtual std::shared_ptr<IORVAPQEdoContainer> GetEdoContainerA(
      orva::IORVAProgressBarIntf* progress = nullptr) = 0;
  virtual std::shared_ptr<IORVAPQEdoContainer> GetEdoContainerB(
      orva::IORVAProgressBarIntf* progress = nullptr) = 0;
  std::shared_ptr<IORVAPQEdoContainer> GetEdoContainer(bool isAudit,
                                                       orva::IORVAProgressBarIntf* progress) {
    return isAudit ? GetEdoContainerA(progress) : GetEdoContainerB(progress);
  }
  virtual mxt::TMXTEDOQtyManager& GetQtyManagerA() const = 0;
  virtual mxt::TMXTEDOQtyManager& GetQtyManagerB() const = 0;
  // Read from the project settings each time.
  virtual bool GetShowSetOriginPointPrompt() const = 0;
  virtual bool GetIsSelectAreaMode() const = 0;
  virtual bool GetIsDoFloorMatch() const = 0;
  virtual geom::THVNVector2d GetOriginA() const = 0;
  virtual geom::THVNVector2d GetOriginB() const = 0;
  // Base point B minus base point A: what moves side A onto side B.
  virtual geom::THVNVector2d GetOriginOffset() const = 0;
  virtual void SetProjectA(std::unique_ptr<mxt::TMXT2008Project4VPQ> project) = 0;
  virtual void SetProjectB(std::unique_ptr<mxt::TMXT2008Project4VPQ> project) = 0;
  // Base points and the prompt flag are stored and taken out of the undo log.
  virtual void SetOriginA(const geom::THVNVector2d& point) = 0;
  virtual void SetOriginB(const geom::THVNVector2d& point) = 0;
  virtual void SetShowSetOriginPointPrompt(bool value) = 0;
  virtual void SetIsSelectAreaMode(bool value) = 0;
  virtual void SetIsDoFloorMatch(bool value) = 0;
  virtual TVPQSourceChange CheckSourceChanges() = 0;
  virtual std::shared_ptr<TORVAPQCompareConditions> GetCompareConditions() const = 0;
  // The property-sheet layouts of an element type by its code (nil for a code without one):
  // the editable compact sheet and the read-only three-column sheet, built at the open.
  virtual grids::TZEBRecordGridSetting* GetGridSetting(const std::string& code) const = 0;
  virtual grids::TZEBRecordGridSetting* GetReadOnlyGridSetting(const std::string& code) const = 0;
  virtual void RefreshSources(TVPQSourceChange kind) = 0;
  virtual void FreeBackups() = 0;
  // Opened from the work folder on first use.
  virtual TVPQBackupProject* GetBackupA() = 0;
  virtual TVPQBackupProject* GetBackupB() = 0;
  virtual TVPQCompareQtyManager* GetCompareQtyManager() const = 0;
  virtual TVPQCompareFloorContainer* GetFloorContainer() const = 0;
  virtual const TVPQCalcRuleDB& GetBillCalcRuleDBA() const = 0;
  virtual const TVPQCalcRuleDB& GetBillCalcRuleDBB() const = 0;
  virtual const TVPQCalcRuleDB& GetNormCalcRuleDBA() const = 0;
  virtual const TVPQCalcRuleDB& GetNormCalcRuleDBB() const = 0;
  virtual const std::string& GetAttachFolder() const = 0;
  // Made on first use and kept with the project.
  virtual TVPQEntTypeCanCompareDict& GetEntTypeCanCompareDict() = 0;
  virtual TMirokDrawCellTextStrategy& GetCellTextStrategy() = 0;
  virtual TVPQProject* GetImplementation() = 0;
};

}  // namespace vpq
