#pragma once

// What a parametric element knows of its own shape and parts: its parameter text
// ("SectionInfo" of its _GEO row) read into a TParamPolyInfo, the sub-element kinds of each
// parametric type (TParamElementInfo), the name pattern of each kind's Element row, and the
// lookup of that row.
//
// SectionInfo of a parametric element: fields separated by "+" only (blanks belong to the
// fields): 1 a section polygon text (unused here), 2 the parametric type as a decimal
// integer (0 when it is none), 3 the parameters "name=value" separated by ";" only, 4 the
// base point "x,y". With fewer than three fields the type is -1 and nothing else is read.
//
// Registries are filled at start-up by the element families and only read afterwards; the
// first registration of a type wins.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geom/vector2d.h"
#include "model/param/param_sub_rows.h"

namespace zeb {
class IZEBRecord;
}

namespace mxt {

using TParamRecordPtr = std::shared_ptr<zeb::IZEBRecord>;

class TParamPolyInfo {
 public:
  explicit TParamPolyInfo(std::string_view sectionInfo);

  std::int32_t GetType() const { return FType; }
  const geom::THVNVector2d& GetBasePoint() const { return FBasePoint; }
  // Names in the order of the text (names are matched without regard to case).
  int ParamCount() const { return static_cast<int>(FParams.size()); }
  const std::pair<std::string, std::string>& Param(int index) const { return FParams.at(index); }
  bool HasParam(std::string_view name) const;

  // A name the text does not hold raises base::Exception: every shape and property function
  // asks only for the names its type writes, so a missing one means a damaged text.
  const std::string& GetText(std::string_view name) const;
  // 0 when the value is no number.
  double GetFloat(std::string_view name) const;
  // 0 when the value is no integer: "1200.5" and "2.0" both read as 0.
  std::int32_t GetInt(std::string_view name) const;

  // Items split at ";" only; each item's name is the part before the first "=", its value
  // the part between the first and a second "=" (empty without "=").
  void ParseParams(std::string_view text);

 private:
  std::int32_t FType = -1;
  geom::THVNVector2d FBasePoint;
  std::vector<std::pair<std::string, std::string>> FParams;
};

// One sub-element kind of a parametric type.
struct TParamSubElementInfo {
  std::int32_t Kind = 0;                // "ParamSubID" of the kind's Element rows
  std::vector<std::string> ParamNames;  // the parameters its sub-elements depend on
};

// The rows of one sub-element, as the property writers receive them.
struct TParamSubRows {
  TParamRecordPtr Element;
  TParamRecordPtr Geo;
  TParamRecordPtr Attribute;  // the _MXT row
};

// Writes the properties of a family's sub-element rows; stateless, one shared object per
// class.
class TParamElementFunc {
 public:
  virtual ~TParamElementFunc() = default;
  virtual void WriteSubProps(std::int32_t kind, const TParamSubRows& rows,
                             const TParamPolyInfo& info) const = 0;
  virtual std::int32_t GetSubElementType(std::int32_t kind) const = 0;
  virtual std::string GetSubNamePattern(std::int32_t kind) const = 0;
};

// The sub-element kinds of one or more parametric types, in creation order.
class TParamElementInfo {
 public:
  std::vector<TParamSubElementInfo> SubElements;
  const TParamElementFunc* ElementFunc = nullptr;  // not owned (a shared stateless object)
};

namespace MXTParamElementUtils {

// Adds the pair unless the type has an info already; one info may serve several types.
void RegisterParamElementInfo(std::int32_t type, std::shared_ptr<TParamElementInfo> info);
// nil when the type has none.
const TParamElementInfo* ParamElementInfo(std::int32_t type);

// The name pattern (one "%s" for the parametric element's Description) of a kind of the
// parametric element types 10 (swing window), 11 (dormer) and 29 (stair); empty for any
// other type or kind.
std::string SubNamePattern(std::int32_t elementType, std::int32_t kind);
// The element type of a kind's sub-elements; -1 when the pattern table has no such kind.
std::int32_t SubElementType(std::int32_t elementType, std::int32_t kind);

// The kind's Element row of a parametric element: the child row (ElementParamPID = its id)
// whose Description is the kind's pattern filled with the element's Description; nil when
// there is none.
TParamRecordPtr FindSubElementRecord(const zeb::IZEBRecord& elementRecord, std::int32_t kind);

// While a bracket is open, FindSubElementRecord keeps the child rows it read per element
// (on this thread), so one creation run reads each element's children once. Brackets nest;
// the outermost end drops what was kept.
void BeginSubRecordCache();
void EndSubRecordCache();
class TSubRecordCacheScope {
 public:
  TSubRecordCacheScope() { BeginSubRecordCache(); }
  ~TSubRecordCacheScope() { EndSubRecordCache(); }
  TSubRecordCacheScope(const TSubRecordCacheScope&) = delete;
  TSubRecordCacheScope& operator=(const TSubRecordCacheScope&) = delete;
};

}  // namespace MXTParamElementUtils

}  // namespace mxt
