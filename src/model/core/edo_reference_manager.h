#pragma once

// Which element types belong to which, which deduct which, and which carry attached
// elements comes from dictionary tables of the system model, not from the element classes.
// Three objects read those tables once and answer the element model's questions with an
// array access:
//   TMXTEDOReferenceManager     ElementReferenceDict, ElementSubtractDict
//   TMXTAttachedEDOManager      AttachedElementTypeDict
//   TMXTPostCastStripSubtractMaterialHelper  PostCastStripSubtractMaterialDict
//
// They are process-wide: both takeoff models of a comparison read the same system model.
// The element container calls the Init functions each time it is built: the first call
// creates the object, later calls re-point it at the tables given (the kinds and sets stay
// as first built). Init and Get may be called from any thread; the objects are read-only
// once built, apart from Reload.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash.h"
#include "model/core/element_types.h"

namespace zeb {
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

// Reference kinds of element types, from the reference dictionary (and the element base's
// own kinds on top).
namespace erk {
inline constexpr std::uint8_t TopLevel = 0;
inline constexpr std::uint8_t Attached = 1;   // needs a parent element
inline constexpr std::uint8_t UnitOwner = 2;  // complex element that owns units
inline constexpr std::uint8_t Unit = 3;       // unit of a complex element
inline constexpr std::uint8_t Composite = 5;
inline constexpr std::uint8_t CompositeMember = 6;
inline constexpr std::uint8_t CADObject = 7;
}  // namespace erk

class TMXTEDOReferenceManager {
 public:
  // Builds every kind and set from the reference table, the subtract table and the type
  // dictionary of the same database (nil: everything stays empty, kind 0).
  explicit TMXTEDOReferenceManager(std::shared_ptr<zeb::IZEBTable> refTable);

  // Re-points the tables; the kinds and sets keep their values.
  void Reload(std::shared_ptr<zeb::IZEBTable> refTable);

  // Types outside 0..124 answer kind 0 and empty sets.
  std::uint8_t GetRefKind(int type) const;
  // Types whose subtract rows name t first with relation 1 or 2.
  TMXTElementTypeSet GetRelation12Types(int type) const { return SetOf(FRelation12Types, type); }
  // Parent types of t (its reference rows of RefType 1).
  TMXTElementTypeSet GetParentTypes(int type) const { return SetOf(FParentTypes, type); }
  // The types whose bodies are taken out of t's body (relation 0, t first).
  TMXTElementTypeSet GetDeductTypes(int type) const { return SetOf(FDeductTypes, type); }
  // The types out of whose bodies t is taken (relation 0, t second).
  TMXTElementTypeSet GetDeductedByTypes(int type) const { return SetOf(FDeductedByTypes, type); }
  TMXTElementTypeSet GetRelation3Types(int type) const { return SetOf(FRelation3Types, type); }
  TMXTElementTypeSet GetRelation2SourceTypes(int type) const {
    return SetOf(FRelation2SourceTypes, type);
  }

  std::shared_ptr<zeb::IZEBTable> RefTable() const;
  std::shared_ptr<zeb::IZEBTable> SubtractTable() const;

 private:
  using TSets = std::array<TMXTElementTypeSet, kElementTypeCount>;
  static TMXTElementTypeSet SetOf(const TSets& sets, int type);
  void Build();

  mutable std::mutex FTableLock;
  std::shared_ptr<zeb::IZEBTable> FRefTable;
  std::shared_ptr<zeb::IZEBTable> FSubtractTable;
  std::array<std::int32_t, kElementTypeCount> FRefKinds{};
  TSets FRelation12Types{};
  TSets FParentTypes{};
  TSets FDeductTypes{};
  TSets FDeductedByTypes{};
  TSets FRelation3Types{};
  TSets FRelation2SourceTypes{};
};

class TMXTAttachedEDOManager {
 public:
  explicit TMXTAttachedEDOManager(std::shared_ptr<zeb::IZEBTable> table);
  void Reload(std::shared_ptr<zeb::IZEBTable> table);

  // Appends to names the attachment tables of a host type for the attached types in filter
  // (a filter holding 255 admits every type): "<prefix><Code>_Attached", the prefix
  // "Point", "Line" or "Face" by the host's shape for beddings (55), else empty.
  void GetAttachedTableNames(int hostType, const TMXTElementTypeSet& filter,
                             std::vector<std::string>& names) const;
  // The attached element's row that an attachment row refers to (field "<Code>ID").
  std::shared_ptr<zeb::IZEBRecord> GetAttachedRecord(const zeb::IZEBRecord& attachmentRow) const;
  // 1 + the length of the prefix ("Point", "Line", "Face"; letter case ignored) the table
  // name starts with; 1 when none.
  static int PrefixLength(std::string_view tableName);
  // True when some attachment table holds a row of the element.
  bool HasAttached(const zeb::IZEBRecord& elementRow) const;

  std::shared_ptr<zeb::IZEBTable> Table() const;

 private:
  mutable std::mutex FTableLock;
  std::shared_ptr<zeb::IZEBTable> FAttachedTypeTable;
};

class TMXTPostCastStripSubtractMaterialHelper {
 public:
  explicit TMXTPostCastStripSubtractMaterialHelper(std::shared_ptr<zeb::IZEBTable> table);
  void Reload(std::shared_ptr<zeb::IZEBTable> table);

  // The exact name is listed (the first of duplicate names is kept).
  bool IsSubtractMaterial(std::string_view materialName) const;
  bool HasMaterials() const;

 private:
  void Load(const std::shared_ptr<zeb::IZEBTable>& table);

  mutable std::mutex FLock;
  std::unique_ptr<base::TStrKeyHash<std::int32_t>> FMaterials;
};

namespace MXTElementDrawObj {

void InitReferenceManager(std::shared_ptr<zeb::IZEBTable> elementReferenceDict);
// nil before the first InitReferenceManager.
std::shared_ptr<TMXTEDOReferenceManager> GetReferenceManager();
// The reference manager's kind of an element type; 0 while none is set.
std::uint8_t RefKindOfType(int type);
void InitAttachedEDOManager(std::shared_ptr<zeb::IZEBTable> attachedElementTypeDict);
std::shared_ptr<TMXTAttachedEDOManager> GetAttachedEDOManager();
void InitPostCastStripHelper(std::shared_ptr<zeb::IZEBTable> postCastStripSubtractMaterialDict);
std::shared_ptr<TMXTPostCastStripSubtractMaterialHelper> GetPostCastStripHelper();
// Drops the three objects (program end, tests).
void FreeReferenceManagers();

}  // namespace MXTElementDrawObj

}  // namespace mxt
