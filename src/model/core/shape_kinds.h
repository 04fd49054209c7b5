#pragma once

// What the model services ask of the three kinds of plan shape. The point, line and face
// shape classes implement the matching interface beside TMXTShape, so that code in the
// element core can tell the kinds apart (dynamic_cast) and read what it needs without
// depending on the shape library.

#include <memory>

#include "geom/vector2d.h"
#include "model/core/cast_memo.h"
#include "model/core/shape_intf.h"

namespace geom {
class THVNCustomLine2d;
}

namespace mxt {

// A section placed at an insertion point.
class IMXTPointShape {
 public:
  virtual ~IMXTPointShape() = default;
  virtual geom::THVNVector2d GetInsertPoint2d() const = 0;
  // Own angle plus added angle, radians.
  virtual double GetAngle() const = 0;
};

// An axis line or arc with a width.
class IMXTLineShape {
 public:
  virtual ~IMXTLineShape() = default;
  // The axis curve, owned by the shape; nil when the shape has none yet.
  virtual const geom::THVNCustomLine2d* GetLine() const = 0;
  // New curves offset from the axis by -AxisOffset (left), Width - AxisOffset (right) and
  // Width / 2 - AxisOffset (centre); nil without an axis.
  virtual std::unique_ptr<geom::THVNCustomLine2d> GetLeftEdgeLine() const = 0;
  virtual std::unique_ptr<geom::THVNCustomLine2d> GetRightEdgeLine() const = 0;
  virtual std::unique_ptr<geom::THVNCustomLine2d> GetCenterLine() const = 0;
};

// An outline with an elevation model.
class IMXTFaceShape {
 public:
  virtual ~IMXTFaceShape() = default;
  // 0 plane, 1 three points, 2 edge and vertex, 3 edge and slope, 4 arch, 5 sphere, 6 cone.
  virtual int GetElevKind() const = 0;
  virtual bool IsFlatTop() const = 0;
};

// Asked of every element at each refresh, shapes of one class after another: the casts
// across to the kinds keep their answers per class.
namespace MXTShapeKinds {
inline const IMXTPointShape* AsPointShape(const TMXTShape* shape) {
  return MXTCastMemo::CastTo<const IMXTPointShape>(shape);
}
inline const IMXTLineShape* AsLineShape(const TMXTShape* shape) {
  return MXTCastMemo::CastTo<const IMXTLineShape>(shape);
}
inline const IMXTFaceShape* AsFaceShape(const TMXTShape* shape) {
  return MXTCastMemo::CastTo<const IMXTFaceShape>(shape);
}
}  // namespace MXTShapeKinds

}  // namespace mxt
