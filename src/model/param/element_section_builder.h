#pragma once

// Section objects: every element whose cross-section or plan outline is described by
// properties (a section type with width and height, a section polygon text, a parametric
// polygon, column cap and base layers, door-window sizes, a spiral, an outline kept in
// InsertPt) gets a TMXTMultiPolygon2dEx attached to its Element row, where shapes and the
// comparison find it, and its stored width, height, perimeter and area follow it.
//
// Section objects are in-memory only: they are attached when a takeoff project opens
// (BuildAllSections), rebuilt for one row when a property writer changes a section
// (RefreshElementSection), and freed when the project closes (FreeSections). The builder
// owns what it attaches; no other code attaches objects to Element rows. A row's object
// is refilled in place when it is rebuilt, so a shape that keeps a pointer to the section
// stays valid.
//
// Section types ("SectionTypeID" of the _GEO row): 0 rectangle width x height centred on
// the origin; 1 circle of radius = the width value; 2 polygon text of "SectionInfo" with its
// insertion point (a rectangle when the text holds none); 3 parametric polygon; 5 as 2 for
// lintels, else as 0; any other value no section.
//
// Also here: TMXTEDOIncLogHelper, through which the project's increment log hears of element
// changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "model/core/increment_log.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTElementDrawObj;
class TMXTEDOContainer;
class TMXTMultiPolygon2dEx;
class TMXTZEBDataSource;

// An element whose section could not be built (an area beyond the integer field, a broken
// section text); the other elements are built all the same.
struct TMXTSectionBuildError {
  std::int32_t ElementID = 0;
  std::string Message;
};
using TMXTSectionBuildReport = std::vector<TMXTSectionBuildError>;

class TMXTElementSectionBuilder {
 public:
  // schema: the "ElementSectionFieldSchema" table (nil: every type uses the default names).
  explicit TMXTElementSectionBuilder(std::shared_ptr<zeb::IZEBTable> schema);

  const std::shared_ptr<zeb::IZEBTable>& GetSchema() const { return FSchema; }

  // Rebuilds the section of one Element row; raises what the section values raise.
  void BuildSection(const std::shared_ptr<zeb::IZEBRecord>& elementRecord);
  // Every row of every element type of the model's "Business" database, type by type.
  TMXTSectionBuildReport BuildModelSections(zeb::IZEBModel& model);

  // The per-kind builders.
  void BuildTypedSection(const std::shared_ptr<zeb::IZEBRecord>& geoRecord);
  void BuildColumnCapSection(const std::shared_ptr<zeb::IZEBRecord>& elementRecord);
  void BuildColumnBaseSection(const std::shared_ptr<zeb::IZEBRecord>& elementRecord);
  void BuildDoorWinSection(const std::shared_ptr<zeb::IZEBRecord>& elementRecord);
  void BuildInsertPtSection(const std::shared_ptr<zeb::IZEBRecord>& elementRecord);
  void BuildSpiralSection(const std::shared_ptr<zeb::IZEBRecord>& elementRecord);

  // What a builder makes of a row, worked out from the rows alone, then taken into the
  // element's row: a large model's rows are worked out on several threads, taken in one by one
  // in the order they are built.
  struct TPlanned;

 private:
  std::unique_ptr<geom::THVNMultiPolygon2d> TypedPolygon(const zeb::IZEBRecord& elementRecord,
                                                         const zeb::IZEBRecord& geoRecord,
                                                         geom::THVNVector2d& point,
                                                         std::string& name) const;
  TPlanned PlanTyped(const std::shared_ptr<zeb::IZEBRecord>& geoRecord) const;
  TPlanned PlanColumnCap(const std::shared_ptr<zeb::IZEBRecord>& elementRecord) const;
  TPlanned PlanColumnBase(const std::shared_ptr<zeb::IZEBRecord>& elementRecord) const;
  TPlanned PlanDoorWin(const std::shared_ptr<zeb::IZEBRecord>& elementRecord) const;
  TPlanned PlanInsertPt(const std::shared_ptr<zeb::IZEBRecord>& elementRecord) const;
  TPlanned PlanSpiral(const std::shared_ptr<zeb::IZEBRecord>& elementRecord) const;
  // The builder BuildModelSections uses for a row of the type's _GEO table.
  TPlanned PlanModelRow(std::int32_t type, const std::shared_ptr<zeb::IZEBRecord>& geoRecord,
                        const std::shared_ptr<zeb::IZEBRecord>& elementRecord) const;
  void Apply(TPlanned&& planned);
  void AttachTo(zeb::IZEBRecord& elementRecord, std::unique_ptr<TMXTMultiPolygon2dEx> section);
  std::shared_ptr<zeb::IZEBTable> FSchema;
  int FAttachCount = 0;
};

namespace MXTElementSectionBuilder {

// Makes the shared builder when there is none (from the model's "ElementSectionFieldSchema",
// else the data source's system model's) and builds every section of the model with its
// schema; two models may build theirs at once. An element whose section fails is reported and
// the build goes on.
TMXTSectionBuildReport BuildAllSections(const TMXTZEBDataSource& dataSource);
// Makes the shared builder when there is none (from SysInfo.ZEB of the system model
// manager) and rebuilds the row's section.
void RefreshElementSection(const std::shared_ptr<zeb::IZEBRecord>& elementRecord);
// Frees the section object of every Element row of the data source's model and those its
// rows deleted since they were built left behind, then the shared builder.
void FreeSections(const TMXTZEBDataSource& dataSource);

// The section object of an Element row; nil without one.
const TMXTMultiPolygon2dEx* SectionOf(const zeb::IZEBRecord& elementRecord);
// Frees a row's section object and clears the slot.
void FreeSection(zeb::IZEBRecord& elementRecord);

// A spiral slab's or flight's plan: a ring when the angle is a whole number of turns, else
// the sector of the angle (counter-clockwise from the x axis; mirrored across it when
// clockwise). Degrees and millimetres.
geom::THVNMultiPolygon2d SpiralPolygon(double innerRadius, double width, double angleDegrees,
                                       bool clockwise);
// The largest closed polygon formed by the polygon's edges (split where they cross),
// counter-clockwise; the polygon itself when its edges close none.
geom::THVNPolygon2d OuterOutline(const geom::THVNPolygon2d& polygon);

}  // namespace MXTElementSectionBuilder

// ---- the increment-log hook ----

// The project's increment log as the hook sees it.
// AddItem is the hook's entry; the file-backed log (src/projects) merges it like Add.
class IMXTIncrementLog {
 public:
  virtual ~IMXTIncrementLog() = default;
  virtual void AddItem(const TMXTIncrementLogItem& item) = 0;
  virtual void Open(const std::string& fileName) = 0;
  virtual void Close() = 0;
  // Raises EMXTException "没有找到" when Id has no entry.
  virtual std::unique_ptr<TMXTIncrementLogItem> GetItem(std::int32_t id) = 0;
  virtual bool TryGetItem(std::int32_t id, std::unique_ptr<TMXTIncrementLogItem>& item) = 0;
  virtual bool RefreshItem(std::unique_ptr<TMXTIncrementLogItem>& item) = 0;
  virtual void Add(const TMXTIncrementLogItem& item) = 0;
  virtual void Remove(std::int32_t id) = 0;
  virtual void Clear() = 0;
  virtual std::int32_t GetCount() = 0;
  virtual std::unique_ptr<TMXTIncrementLogItem> GetItemByIndex(std::int32_t index) = 0;
  virtual std::unique_ptr<TMXTIncrementLogContainer> GetAll() = 0;
  virtual bool Contains(std::int32_t id) = 0;
};

// A hook: (EDO, container, increment log, kind, context).
using TMXTEDOIncLogHook =
    std::function<void(TMXTElementDrawObj& edo, TMXTEDOContainer* container, IMXTIncrementLog& log,
                       std::uint8_t kind, void* context)>;

class TMXTEDOIncLogHelper {
 public:
  // Kinds of Notify: 0 the element without box, 1 with its previous box, 2 with its
  // current box.
  static constexpr std::int16_t kTag = 12;

  TMXTEDOIncLogHelper(std::shared_ptr<IMXTIncrementLog> log, void* context)
      : FLog(std::move(log)), FContext(context) {}
  // Calls every registered hook, in registration order.
  void Notify(TMXTElementDrawObj& edo, TMXTEDOContainer* container, std::uint8_t kind);

  static std::unique_ptr<TMXTIncrementLogItem> MakeEDOLogItem(TMXTElementDrawObj& edo,
                                                              std::uint8_t kind, std::int16_t tag);
  static std::unique_ptr<TMXTIncrementLogItem> MakeElementLogItem(std::int32_t elementID,
                                                                  std::int32_t floorID,
                                                                  std::uint8_t kind,
                                                                  std::int16_t tag);
  // The hook list: the log hook, registered once by RegisterDefaultHook at start-up.
  static void RegisterHook(TMXTEDOIncLogHook hook);
  static void RegisterDefaultHook();
  static int HookCount();

 private:
  std::shared_ptr<IMXTIncrementLog> FLog;
  void* FContext;
};

}  // namespace mxt
