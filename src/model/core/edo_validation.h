#pragma once

// Checks of one element: whether its own geometry is sane, whether it has the host it needs,
// whether it overlaps a related element of its kind, and whether two elements are related
// at all. Checks never raise on bad input: they answer fault sets and booleans and append
// messages to an error list; the element keeps an invalid mark of its last validation.
//
// The services an element reaches through its container (the box-tree service and the
// ElementDrawObj table) are passed in a context, so that the checks also run on elements
// outside a container.

#include <functional>
#include <memory>
#include <vector>

#include "model/core/element_types.h"
#include "model/core/elevation_checks.h"

namespace geom {
class THVNPolyhedron3d;
}
namespace zeb {
class IZEBTable;
}

namespace mxt {

class IMXTEDOBoxTreeService;
class TMXTCheckEDOErrList;
class TMXTEDOReferenceManager;
class TMXTElementDrawObj;


struct TMXTEDOCheckContext {
  IMXTEDOBoxTreeService* BoxTree = nullptr;
  // Box-query ids are rows of this table; their attached elements are the candidates.
  zeb::IZEBTable* EDOTable = nullptr;
};

// Element classes with a parent rule of their own; it runs after the common rule.
class IMXTOwnParentCheck {
 public:
  virtual ~IMXTOwnParentCheck() = default;
  virtual bool CheckOwnParent(TMXTCheckEDOErrList* errors) = 0;
};

// Element classes whose plan relation to another element is not the common one (a class
// that takes part in no overlap with some elements).
class IMXTOwnRelation {
 public:
  virtual ~IMXTOwnRelation() = default;
  virtual bool GetOwnRelation(TMXTElementDrawObj& other) = 0;
};

// Element classes whose host types are their own, not those the reference manager lists
// for their element type.
class IMXTOwnRelatedTypes {
 public:
  virtual ~IMXTOwnRelatedTypes() = default;
  virtual TMXTElementTypeSet GetOwnRelatedTypes() const = 0;
};

// Element classes with geometry rules of their own. Each runs after the common rules of the
// same check, and only when those found nothing; other names the element at fault.
class IMXTOwnGeometryCheck {
 public:
  virtual ~IMXTOwnGeometryCheck() = default;
  // Placement against the element's host.
  virtual TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& /*other*/) { return {}; }
  // Overlaps beyond those of related elements of its kind.
  virtual TMXTEDOErrorSet FindOwnOverlapping(const TMXTEDOCheckContext& /*context*/,
                                             TMXTElementDrawObj*& /*other*/) {
    return {};
  }
};

// Fault kinds the base checks produce.
inline constexpr int kErrOverlap = 0;
inline constexpr int kErrInvalidShape = 2;
inline constexpr int kErrRegionOverlap = 36;
inline constexpr int kErrInvalidRegion = 37;
inline constexpr int kErrHeightRange = 40;
inline constexpr int kErrSmallEarthFace = 41;

inline constexpr char kMsgNoParent[] = "%s图元不能没有父图元";
inline constexpr double kHeightLimit = 500000.0;
inline constexpr double kMinEarthFaceArea = 1000.0;

// The solid used by the 3D relation test (a cut body for openings, else the calculation
// body); installed by the model element classes. Unset or nil: the boxes stand in.
using TMXTRelationSolidBuilder =
    std::function<std::unique_ptr<geom::THVNPolyhedron3d>(TMXTElementDrawObj& edo)>;

namespace MXTEDOValidation {

void SetRelationSolidBuilder(TMXTRelationSolidBuilder builder);

// False, with "%s图元不能没有父图元" in the list, for a sub-element (ref kind 1) without parent.
bool CheckParent(TMXTElementDrawObj& edo, TMXTCheckEDOErrList* errors);
// Own geometry only: height range, shape validity, tiny excavation faces. other := edo.
TMXTEDOErrorSet CheckValidity(TMXTElementDrawObj& edo, TMXTElementDrawObj*& other);
bool IsValid(TMXTElementDrawObj& edo);
// Parent, then geometry (overlaps or own validity), then the sub-elements; sets the
// invalid mark exactly when it fails.
bool Validate(TMXTElementDrawObj& edo, bool withSubs, bool withGeometry, bool useOverlaps,
              TMXTCheckEDOErrList* errors, const TMXTEDOCheckContext& context);
TMXTEDOErrorSet FindOverlapping(TMXTElementDrawObj& edo, const TMXTEDOCheckContext& context,
                                TMXTElementDrawObj*& other);
TMXTEDOErrorSet CheckPlacementAgainst(TMXTElementDrawObj& edo, TMXTElementDrawObj& other);
// a's own relation to b where a's class has one, else the common relation.
bool GetRelation(TMXTElementDrawObj& a, TMXTElementDrawObj& b);
bool CommonRelation(TMXTElementDrawObj& a, TMXTElementDrawObj& b);
bool EDORelation(TMXTElementDrawObj& a, TMXTElementDrawObj& b, bool checkHeights,
                 bool outlineOnly, bool parallelOnly);
// The plan test shared by the relation kinds.
bool OutlinesOverlap(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b);
// The group of connected elements of the element's kind (walls, insulating walls and
// wall-like elements together when wallGroup is set): each found through the box tree on
// the same floor, related in plan to the element it was reached from and to edo. exclude is
// left out.
std::vector<TMXTElementDrawObj*> GetRelatedEDOs(TMXTElementDrawObj& edo,
                                                const TMXTEDOCheckContext& context,
                                                TMXTElementDrawObj* exclude, bool wallGroup);
// Host types of the element: its class's own when it has them (IMXTOwnRelatedTypes), else
// the reference manager's parent types of its element type; empty without either.
TMXTElementTypeSet GetRelatedTypes(const TMXTElementDrawObj& edo,
                                   const TMXTEDOReferenceManager* reference);

}  // namespace MXTEDOValidation

}  // namespace mxt
