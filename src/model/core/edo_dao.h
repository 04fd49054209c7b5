#pragma once

// The element data-access object: the one place where ElementDrawObj rows become element
// objects and elements are written back into rows. Each element container owns one.
//
// An element lives as the attached object (UserObject) of its ElementDrawObj row; a row
// counts as loaded exactly when it has one, so every path builds an element at most once.
//
// Shape streams are read through hooks that the shape library installs at start-up
// (MXTZEBLoadDAO::SetShapeHooks), since the shape classes live above this library.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"

namespace base {
class TStream;
}

namespace zeb {
class IZEBDatabase;
class IZEBRecord;
class IZEBTable;
class IZEBView;
}  // namespace zeb

namespace mxt {

class TMXTMultiPolygon2dEx;
class TMXTZEBDataSource;
struct TMXTEDOClass;
class TMXTEDOTypeTables;

// Called for lintels while lintel offsets are being derived: (parent, property values,
// shape).
using TMXTEDOLoadCallback =
    std::function<void(TMXTElementDrawObj* parent, IPropValues& propValues, TMXTShape* shape)>;

// What the loader records about rows it could not build: the row's record id and why.
struct TMXTLoadFailure {
  std::int32_t RecordID = 0;
  std::string Message;
};

// Collects the failures of one load pass under a caption (the repair report).
struct TMXTLoadReport {
  std::string Caption;
  std::string Name;
  std::string FileName;
  std::vector<TMXTLoadFailure> Failures;
};

class IMXTEDODAO {
 public:
  virtual ~IMXTEDODAO() = default;
  virtual std::shared_ptr<IPropValues> CreateEDORecord(std::int32_t elementID,
                                                       std::int32_t floorID) = 0;
  virtual void DeleteEDORecord(TMXTElementDrawObj& edo) = 0;
  virtual void LoadAll(const std::string& fileName) = 0;
  virtual void SaveNewEDO(TMXTElementDrawObj& edo) = 0;
  virtual void SaveDisplayStyle(TMXTElementDrawObj& edo) = 0;
  virtual void SaveShape(TMXTElementDrawObj& edo) = 0;
  virtual void SaveRelations(TMXTElementDrawObj& edo) = 0;
  virtual TMXTEDOLoadCallback GetLoadCallback() const = 0;
  virtual void SetLoadCallback(TMXTEDOLoadCallback callback) = 0;
  virtual TMXTElementDrawObj* FindEDOByID(std::int32_t edoID) const = 0;
  virtual std::unique_ptr<TMXTEDOIterator> CreateIteratorAll() = 0;
  virtual std::unique_ptr<TMXTEDOIterator> CreateIteratorByFloor(std::int32_t floorID) = 0;
  virtual std::unique_ptr<TMXTEDOIterator> CreateIteratorByTypes(const TMXTElementTypeSet& types,
                                                                 bool select) = 0;
  virtual std::unique_ptr<TMXTEDOIterator> CreateIteratorByFloorAndTypes(
      std::int32_t floorID, const TMXTElementTypeSet& types, bool select) = 0;
  virtual std::unique_ptr<TMXTEDOIterator> CreateIteratorByFilter(const std::string& filter) = 0;
};

// The element builder: class operations only.
class TMXTZEBLoadDAO {
 public:
  struct TContext {
    TMXTEDOLoadCallback Callback;
    bool DeriveLintelOffsets = false;
    // Builds elements of types without a registered class; nil: such rows fail.
    const TMXTEDOClass* FallbackClass = nullptr;
    // The private-property schema the elements' values read their PropData with.
    std::shared_ptr<zeb::IZEBDatabase> PropSchema;
    // The element types' tables over PropSchema, found once for a load of many rows; nil:
    // each element finds its own.
    TMXTEDOTypeTables* TypeTables = nullptr;
    // Threads of the task pool that may look a load's element rows up ahead of its builds
    // (LoadEDOs of a view of many rows, with TypeTables nil); 0: none.
    int Helpers = 0;
  };

  // Builds every row of the view, parents first; a row that fails is recorded in the report
  // and the load goes on.
  static void LoadEDOs(const zeb::IZEBView& view, const TContext& context, TMXTLoadReport& report);
  // Builds rows not (yet) in their table's view (composite members); failures propagate.
  static void LoadRows(const std::vector<std::shared_ptr<zeb::IZEBRecord>>& rows,
                       const TContext& context);
  // Builds one element from its row and attaches it; raises "shape is nil" when the built
  // element has no shape.
  static TMXTElementDrawObj* CreateEDO(const std::shared_ptr<zeb::IZEBRecord>& row,
                                       TMXTElementDrawObj* parent, const TContext& context);
};

class TMXTZEBDAO : public IMXTEDODAO {
 public:
  // The data source is not owned and must outlive the object.
  explicit TMXTZEBDAO(TMXTZEBDataSource& dataSource);

  std::shared_ptr<IPropValues> CreateEDORecord(std::int32_t elementID,
                                               std::int32_t floorID) override;
  void DeleteEDORecord(TMXTElementDrawObj& edo) override;
  void LoadAll(const std::string& fileName) override;
  void SaveNewEDO(TMXTElementDrawObj& edo) override;
  void SaveDisplayStyle(TMXTElementDrawObj& edo) override;
  void SaveShape(TMXTElementDrawObj& edo) override;
  void SaveRelations(TMXTElementDrawObj& edo) override;
  TMXTEDOLoadCallback GetLoadCallback() const override { return FLoadCallback; }
  void SetLoadCallback(TMXTEDOLoadCallback callback) override {
    FLoadCallback = std::move(callback);
  }
  TMXTElementDrawObj* FindEDOByID(std::int32_t edoID) const override;
  std::unique_ptr<TMXTEDOIterator> CreateIteratorAll() override;
  std::unique_ptr<TMXTEDOIterator> CreateIteratorByFloor(std::int32_t floorID) override;
  std::unique_ptr<TMXTEDOIterator> CreateIteratorByTypes(const TMXTElementTypeSet& types,
                                                         bool select) override;
  std::unique_ptr<TMXTEDOIterator> CreateIteratorByFloorAndTypes(std::int32_t floorID,
                                                                 const TMXTElementTypeSet& types,
                                                                 bool select) override;
  std::unique_ptr<TMXTEDOIterator> CreateIteratorByFilter(const std::string& filter) override;

  // Lintel offsets are derived through the load callback only while this is set (an
  // upgrade of an older model asks for it).
  void SetDeriveLintelOffsets(bool value) { FDeriveLintelOffsets = value; }
  bool GetDeriveLintelOffsets() const { return FDeriveLintelOffsets; }
  // The class for rows whose element type has none registered (nil: they fail).
  void SetFallbackClass(const TMXTEDOClass* edoClass) { FFallbackClass = edoClass; }
  const TMXTEDOClass* GetFallbackClass() const { return FFallbackClass; }
  // What the builder needs to build this model's rows.
  TMXTZEBLoadDAO::TContext LoadContext() const;
  // The report of the last LoadAll.
  const TMXTLoadReport& GetLoadReport() const { return FLoadReport; }

 private:
  std::shared_ptr<zeb::IZEBTable> EDOTable() const;
  std::unique_ptr<TMXTEDOIterator> Filtered(const std::string& filter, bool select);

  TMXTZEBDataSource& FDataSource;
  TMXTEDOLoadCallback FLoadCallback;
  bool FDeriveLintelOffsets = false;
  const TMXTEDOClass* FFallbackClass = nullptr;
  TMXTLoadReport FLoadReport;
};

// How shape streams are read; installed by the shape library.
struct TMXTShapeHooks {
  std::function<std::unique_ptr<TMXTShape>(base::TStream& stream,
                                           std::shared_ptr<IPropValues> propValues)>
      Read;
  // A unit point shape without section takes the parent's section and base point; false
  // when the shapes are not point shapes.
  std::function<bool(TMXTShape& child, const TMXTShape& parent)> InheritSection;
  // A unit's shape takes the section its complex element placed on the unit's row.
  std::function<void(TMXTShape& shape, const TMXTMultiPolygon2dEx& section)> ApplySection;
};

namespace MXTZEBLoadDAO {
void SetShapeHooks(TMXTShapeHooks hooks);
const TMXTShapeHooks& GetShapeHooks();
}  // namespace MXTZEBLoadDAO

}  // namespace mxt
