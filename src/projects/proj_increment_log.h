#pragma once

// The three change logs of a takeoff project opened for editing, and what feeds them: record
// and field changes of the model's "Business" database (work quantities, work items, elements,
// floors, the ground level) and the drawn elements its container adds, changes and removes.
// Comparison sides do not make one; their logs are only packed with the project.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine_types.h"
#include "model/core/edo_container_observer.h"
#include "model/param/element_section_builder.h"
#include "projects/increment_log_file.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

class TMXTEDOContainer;

inline constexpr char kEDOIncrementLogFile[] = "EDOIncrementLog.txt";
inline constexpr char kWorksIncrementLogFile[] = "WorksIncrementLog.txt";
inline constexpr char kFloorIncrementLogFile[] = "FloorIncrementLog.txt";

// Called with the Floor row that was added, removed or changed.
using TMXTFloorChangedHandler = std::function<void(zeb::IZEBRecord& floor)>;

class IMXTProjIncrementLog {
 public:
  virtual ~IMXTProjIncrementLog() = default;
  // Opens the three logs in this order, then listens to the model.
  virtual void OpenFiles(const std::string& edoLogFile, const std::string& worksLogFile,
                         const std::string& floorLogFile) = 0;
  // The three files of the folder (kEDOIncrementLogFile and the others).
  virtual void Open(const std::string& folder) = 0;
  // Stops listening, then closes the EDO, works and floor logs.
  virtual void Close() = 0;
  virtual std::shared_ptr<IMXTIncrementLog> GetEDOLog() const = 0;
  virtual std::shared_ptr<IMXTIncrementLog> GetWorksLog() const = 0;
  virtual TMXTFloorIncrementLog& GetFloorLog() const = 0;
  virtual const TMXTFloorChangedHandler& GetFloorChangedHandler() const = 0;
  virtual void SetFloorChangedHandler(TMXTFloorChangedHandler handler) = 0;
};

class TMXTProjIncrementLog : public IMXTEDOContainerObserver, public IMXTProjIncrementLog {
 public:
  // container: the project's element container, handed to the change recorders (may be nil).
  TMXTProjIncrementLog(std::shared_ptr<zeb::IZEBModel> model, TMXTEDOContainer* container);
  ~TMXTProjIncrementLog() override;
  TMXTProjIncrementLog(const TMXTProjIncrementLog&) = delete;
  TMXTProjIncrementLog& operator=(const TMXTProjIncrementLog&) = delete;

  void OpenFiles(const std::string& edoLogFile, const std::string& worksLogFile,
                 const std::string& floorLogFile) override;
  void Open(const std::string& folder) override;
  void Close() override;
  std::shared_ptr<IMXTIncrementLog> GetEDOLog() const override { return FEDOLog; }
  std::shared_ptr<IMXTIncrementLog> GetWorksLog() const override { return FWorksLog; }
  TMXTFloorIncrementLog& GetFloorLog() const override { return *FFloorLog; }
  const TMXTFloorChangedHandler& GetFloorChangedHandler() const override { return FFloorChanged; }
  void SetFloorChangedHandler(TMXTFloorChangedHandler handler) override {
    FFloorChanged = std::move(handler);
  }

  // The container's notice: added, removed, and changes with a change-kind byte other than
  // 1 and 2 (a child added or removed) go to the change recorders. Elements being drawn
  // (not yet stored) are left out until they are removed.
  void EDOChanged(const TMXTEDOChangeInfo& info) override;

 private:
  void RecordChanged(zeb::IZEBRecord& record, const std::string& table);
  void FieldChanged(zeb::IZEBRecord& record, const std::string& table, const std::string& field);
  // An element item for the element row's id and floor.
  void AddElementItem(std::int32_t elementID, std::uint8_t state, std::int16_t flags = 0);
  // The element of a work row ("ElementID"), or of its work quantity ("ElementWorkQtyID").
  void AddWorkRowItem(zeb::IZEBRecord& record, bool throughWorkQty);
  void GroundLevelChanged();

  std::shared_ptr<TMXTIncrementLog> FEDOLog;
  std::shared_ptr<TMXTIncrementLog> FWorksLog;
  std::unique_ptr<TMXTFloorIncrementLog> FFloorLog;
  std::shared_ptr<zeb::IZEBModel> FModel;
  TMXTEDOContainer* FContainer;
  std::unique_ptr<TMXTEDOIncLogHelper> FDispatcher;
  TMXTFloorChangedHandler FFloorChanged;
  zeb::TZEBHandlerId FSubscription = 0;
  bool FSubscribed = false;
};

}  // namespace mxt
