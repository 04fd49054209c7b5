#pragma once

// Records that explain a computed length for the quantity-explanation view: the whole
// length of a line, and each deduction with the stretches it took, the stretches left and
// the outline that took them. Lengths are written in metres, rounded to 4 decimals.

#include <memory>
#include <string>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/geometry/calculator_common_data.h"

namespace mxt {

class TMXTDeductDetail {
 public:
  virtual ~TMXTDeductDetail() = default;

  std::string Text1;
  std::string LengthText;
  std::string Text2;
  std::shared_ptr<IMXTDeductElement> Element;
  bool IsTotal = false;
  std::string Remark;
};

class TMXTLine2dDeductDetail : public TMXTDeductDetail {
 public:
  std::unique_ptr<geom::THVNSeg2dList> RemainSegs;
  std::unique_ptr<geom::THVNSeg2dList> DeductSegs;
  std::unique_ptr<geom::THVNMultiPolygon2d> DeductPolygon;

  // The list details go to (nil: none).
  static TMXTDeductDetailList* CurrentList() {
    return MXTCalculatorCommonData::GetCurrentDetailList();
  }
};

}  // namespace mxt
