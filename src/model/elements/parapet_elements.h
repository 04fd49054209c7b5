#pragma once

// Parapets (type 69) and copings (type 70): line elements with a cross-section. A parapet
// stands on its bottom elevations and rises by its section's height; a coping hangs below
// its top elevations. Parapets also bound rooms, so reshaping or deleting one rebuilds the
// regions of the rooms along it.

#include <memory>
#include <string>

#include "model/elements/custom_model_element.h"

namespace geom {
class THVNCustomLine2d;
class THVNMultiPolygon2d;
}  // namespace geom

namespace mxt {

inline constexpr char kMsgRoomLostRegion[] = "房间“%s”失去封闭区域，已删除";

// What parapets and copings share: the section, its width and the axis offset.
class TMXTSectionLineEDO : public TMXTCustomModelEdo {
 public:
  // "SectionWidth", and "AxisOffset" (half the section width when null).
  void CacheProps(IPropValues* propValues) override;
  // "SectionWidth" not below a set "AxisOffset", "AxisOffset" not above "SectionWidth";
  // only integer texts pass.
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;

  const geom::THVNCustomLine2d* GetLine() const;
  const geom::THVNMultiPolygon2d* GetSectionPolygon() const;
  // Extents of the section polygon's box; without a section polygon the integers
  // "SectionWidth" and "SectionHeight".
  double GetSectionWidth() const;
  double GetSectionHeight() const;
  double GetAxisOffset() const { return FAxisOffset; }

 protected:
  double FAxisOffset = 0;
  double FSectionWidth = 0;
  double FSectionHeight = 0;
};

class TMXTParapetEDO : public TMXTSectionLineEDO {
 public:
  static constexpr std::int32_t kTypeID = 69;
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  // The section swept along the line standing on the bottoms; without a section the band
  // SectionWidth wide up to the tops.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // Rooms along the parapet that can no longer find their region are deleted with it.
  void Delete(int flag) override;
  // A new shape rebuilds the rooms along the parapet (those that lose their region are
  // deleted); a parapet being drawn redraws the ribbon openings along it.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;

  double GetStartBottomElev() const { return FStartBottomElev; }
  double GetEndBottomElev() const { return FEndBottomElev; }
  // The section's height above the bottoms.
  double GetStartTopElev() const { return FStartBottomElev + GetSectionHeight(); }
  double GetEndTopElev() const { return FEndBottomElev + GetSectionHeight(); }

 private:
  double FStartBottomElev = 0;
  double FEndBottomElev = 0;
};

class TMXTCopingEDO : public TMXTSectionLineEDO {
 public:
  static constexpr std::int32_t kTypeID = 70;
  void RegisterCalcProps() override;
  // The tops, and the bottoms "SectionHeight" below them measured square to a sloping line.
  void LoadProps(IPropValues* propValues) override;
  // The section swept along the line hanging from the tops.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;

  double GetStartTopElev() const { return FStartTopElev; }
  double GetEndTopElev() const { return FEndTopElev; }
  double GetStartBottomElev() const { return FStartBottomElev; }
  double GetEndBottomElev() const { return FEndBottomElev; }

 private:
  double FStartTopElev = 0, FEndTopElev = 0;
  double FStartBottomElev = 0, FEndBottomElev = 0;
};

namespace MXTParapetElements {
// Types 69 and 70.
void RegisterParapetClasses();
}  // namespace MXTParapetElements

}  // namespace mxt
