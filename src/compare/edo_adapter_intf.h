#pragma once

// How the comparison sees the elements of the two takeoff projects: an element adapter per
// comparable element, a property adapter per element, and one adapter container per side.
// Compare items, compare results, the relation builder and the reason analysis hold adapters
// through these interfaces only.
//
// An adapter's relation index is the key of the compare result that holds it; -1 means not
// yet related. Sort keys are scratch values, -1 outside a sort.
//
// Adapters read the takeoff models and never write them (the property setters are for the
// callers that own the write).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "model/core/box3d.h"
#include "model/core/element_types.h"

namespace mxt {
class TMXTElementDrawObj;
}

namespace vpq {

class IORVAPQEdoAdapter;
class TVPQAxisIntsService;
class TVPQPropertyCompareCondition;

using TVPQAdapterList = std::vector<std::shared_ptr<IORVAPQEdoAdapter>>;

class IORVAPQPropsAdapter {
 public:
  virtual ~IORVAPQPropsAdapter() = default;
  // Reads through the element's property values; a missing property raises their exception.
  virtual bool GetBool(std::string_view name) const = 0;
  virtual std::int32_t GetInt(std::string_view name) const = 0;
  virtual double GetFloat(std::string_view name) const = 0;
  virtual std::string GetString(std::string_view name) const = 0;
  virtual base::Variant GetValue(std::string_view name) const = 0;
  // The field exists and is not null.
  virtual bool TestField(std::string_view name) const = 0;
  // Plain writes of the record value (no notification).
  virtual void SetBool(std::string_view name, bool value) = 0;
  virtual void SetInt(std::string_view name, std::int32_t value) = 0;
  virtual void SetFloat(std::string_view name, double value) = 0;
  virtual void SetString(std::string_view name, const std::string& value) = 0;
  virtual void SetValue(std::string_view name, const base::Variant& value) = 0;
  // A write that is reported to the element.
  virtual void SetBoolFlagged(std::string_view name, bool value) = 0;
  // The wrapped element; nil when there is none.
  virtual mxt::TMXTElementDrawObj* GetEDO() const = 0;
  // Whether every compared property of this element and of the other's agrees under the
  // condition.
  virtual bool HasSameProps(const IORVAPQPropsAdapter& other,
                            std::shared_ptr<TVPQPropertyCompareCondition> condition) const = 0;
};

class IORVAPQEdoAdapter {
 public:
  virtual ~IORVAPQEdoAdapter() = default;

  virtual std::int32_t GetRelationIndex() const = 0;
  virtual void SetRelationIndex(std::int32_t value) = 0;
  // Same kind of element and overlapping.
  virtual bool IsMatch(IORVAPQEdoAdapter* other, bool planOnly) = 0;
  // The element model's geometric relation of the two elements, without the kind test.
  virtual bool RelatedTo(IORVAPQEdoAdapter& other, bool planOnly) = 0;
  virtual mxt::TMXTBox3d GetBox() = 0;
  virtual std::int32_t GetFloorID() const = 0;
  virtual std::string GetFloorCode() const = 0;
  virtual std::int32_t GetElementTypeID() const = 0;
  virtual std::string GetElementTypeDescription() const = 0;
  // -1 without an element row.
  virtual std::int32_t GetElementID() const = 0;
  virtual std::int32_t GetEDOID() const = 0;
  virtual std::string GetAxisText() const = 0;
  virtual std::string GetElementName() const = 0;
  // The name with a bracketed summary of the element's sizes for some types.
  virtual std::string GetDisplayText() const = 0;
  virtual std::string GetFloorDescription() const = 0;
  virtual const TVPQAdapterList& GetUnitAdapters() const = 0;
  virtual const TVPQAdapterList& GetChildAdapters() const = 0;
  // A value the compare items pass on to their elements; adapters ignore it.
  virtual void TakeItemValue(double value) = 0;
  // Made on first request, then kept.
  virtual std::shared_ptr<IORVAPQPropsAdapter> GetPropsAdapter() = 0;
  // Plan overlap in per cent (faces: both shares summed, plus 10000 per shape difference;
  // lines: the share of this line covered); -1 for other shapes.
  virtual int OverlapScore(IORVAPQEdoAdapter& other) = 0;
  virtual int OverlapScoreOfList(const TVPQAdapterList& list) = 0;
  // 0 alike, 1 or 5 differing surface kinds.
  virtual int ShapeDifference(IORVAPQEdoAdapter& other) = 0;
  virtual std::int32_t GetSortKey() const = 0;
  virtual void SetSortKey(std::int32_t value) = 0;
  // 2 face, 1 line, 0 any other shape.
  virtual int GetShapeKind() const = 0;
  virtual std::int32_t StdFloorCount() const = 0;
  // A stored 0 answers -10524.
  virtual std::int32_t GetStartFloorNo() const = 0;
  virtual bool GetInArea() const = 0;
  virtual void SetInArea(bool value) = 0;
  virtual const TVPQAdapterList& GetRelatedAdapters() const = 0;
  virtual void SetRelatedAdapters(TVPQAdapterList list) = 0;
  // Nil is ignored.
  virtual void AddRelatedAdapter(std::shared_ptr<IORVAPQEdoAdapter> adapter) = 0;
  // The wrapped element (owned by its takeoff project's element container).
  virtual mxt::TMXTElementDrawObj* GetEDO() const = 0;
};

class IORVAPQEdoContainer {
 public:
  virtual ~IORVAPQEdoContainer() = default;
  // Adapters whose elements may overlap the adapter's: by the box tree, in the order of the
  // start floor (the adapter's first), then of EDO id.
  virtual TVPQAdapterList GetCandidates(IORVAPQEdoAdapter& adapter) = 0;
  // GetCandidates of the types only, in the same order.
  virtual TVPQAdapterList GetCandidatesOfTypes(IORVAPQEdoAdapter& adapter,
                                               const mxt::TMXTElementTypeSet& types) {
    TVPQAdapterList list;
    for (auto& candidate : GetCandidates(adapter))
      if (types.Contains(candidate->GetElementTypeID())) list.push_back(std::move(candidate));
    return list;
  }
  // As GetCandidates over all elevations, limited to the types and floor codes.
  virtual TVPQAdapterList GetCandidatesOnFloors(IORVAPQEdoAdapter& adapter,
                                                const std::string& floorCodes,
                                                const mxt::TMXTElementTypeSet& types) = 0;
  virtual std::shared_ptr<IORVAPQEdoAdapter> FindByEDOID(std::int32_t edoID) const = 0;
  // In container order; an empty type set takes every type.
  virtual TVPQAdapterList GetAdaptersOnFloors(const std::string& floorCodes,
                                              const mxt::TMXTElementTypeSet& types) const = 0;
  virtual int Count() const = 0;
  // Nil outside 0 .. Count-1.
  virtual std::shared_ptr<IORVAPQEdoAdapter> GetItem(int index) const = 0;
  virtual TVPQAxisIntsService& GetAxisService() = 0;
  virtual void ResetRelationIndexes() = 0;
  // Settles what the candidate queries would otherwise work out on first use (element boxes,
  // the index's tables), so that queries of several threads at once only read; false when
  // such queries are not safe here (the caller then queries from one thread).
  virtual bool PrepareConcurrentQueries() { return false; }
  // Undoes what PrepareConcurrentQueries settled for the queries' sake only (kept outlines), so
  // that later edits of the model show again; called once the concurrent queries are over.
  virtual void EndConcurrentQueries() {}
};

// What the property comparison of the reason analysis answers for two elements; the
// analysis installs it when it starts. Without one, HasSameProps raises.
using TVPQSamePropsTest =
    std::function<bool(mxt::TMXTElementDrawObj& a, mxt::TMXTElementDrawObj& b,
                       const std::shared_ptr<TVPQPropertyCompareCondition>& condition)>;
void SetSamePropsTest(TVPQSamePropsTest test);

}  // namespace vpq
