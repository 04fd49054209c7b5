#pragma once

// The user-defined element kinds: a generic point (type 71), line (72) and face (73)
// element with elevations, a section and a thickness and nothing more; and a plain model
// element that stands in for the types whose own classes are not registered yet, so that
// every element of a model loads.

#include <array>
#include <cstdint>
#include <memory>

#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"

namespace mxt {

inline constexpr char kMsgWidthBelowAxisOffset[] =
    "输入数据非法,厚度不能小于图元轴线距左边线距离。";
inline constexpr char kMsgAxisOffsetAboveWidth[] =
    "输入数据非法,轴线距左边线距离不能大于图元的厚度。";

class TMXTCustomPointEDO : public TMXTCustomModelEdo, public IMXTOwnParentCheck {
 public:
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  bool IgnoresRecord(const zeb::IZEBRecord& record) const override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // The top must lie above the bottom.
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;

  // At least 1 mm above the bottom.
  double GetCalcTopElev() const;
  double GetCalcBottomElev() const { return FBottomElev; }

 private:
  double FTopElev = 0;
  double FBottomElev = 0;
};

class TMXTCustomLineEDO : public TMXTCustomModelEdo {
 public:
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  bool IgnoresRecord(const zeb::IZEBRecord& record) const override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;

  double GetAxisOffset() const { return FAxisOffset; }
  double GetStartTopElev() const { return FStartTopElev; }
  double GetEndTopElev() const { return FEndTopElev; }
  double GetStartBottomElev() const { return FStartBottomElev; }
  double GetEndBottomElev() const { return FEndBottomElev; }
  // The height of the section polygon's box.
  double GetSectionWidth() const;

 private:
  double FAxisOffset = 0;
  double FStartTopElev = 0, FEndTopElev = 0;
  double FStartBottomElev = 0, FEndBottomElev = 0;
};

class TMXTCustomFaceEDO : public TMXTCustomModelEdo {
 public:
  void RegisterCalcProps() override;
  // An empty solid for an outline that is no valid multipolygon.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  bool IgnoresRecord(const zeb::IZEBRecord& record) const override;

  double GetFaceTopElev() const { return FFaceTopElev; }
  std::int32_t GetThickness() const { return FThickness; }

 private:
  std::int32_t FThickness = 0;
  double FFaceTopElev = 0;
};

// A model element of any shape: its body is the outline between the shape's bottom and top.
// Its elevation properties that hold expressions ("层顶标高-0.12") are evaluated, and the
// shape reads their values; plain numbers are read as stored.
class TMXTPlainModelEdo : public TMXTCustomModelEdo {
 public:
  void RegisterCalcProps() override;
  // Registers only the elevation getters whose fields its records have.
  bool CalcPropsFollowRecords() const override { return true; }
  void LoadProps(IPropValues* propValues) override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;

  static constexpr std::array<const char*, 6> kElevNames{"TopElev",        "BottomElev",
                                                         "StartPtTopElev", "StartPtBottomElev",
                                                         "EndPtTopElev",   "EndPtBottomElev"};
  // The value of an elevation property (mm) as the element reads it.
  double GetElev(std::size_t index) const { return FElevs[index]; }

 private:
  std::array<double, kElevNames.size()> FElevs{};
};

namespace MXTGenericElements {
// Types 71, 72 and 73.
void RegisterGenericElementClasses();
}  // namespace MXTGenericElements

}  // namespace mxt
