#pragma once

// Exterior and interior walls after an automatic wall run. The outline of the building is
// taken as the big closed polygons the axis lines of all walls of the floor form; each
// polygon is moved onto the outer faces of its walls (the outer faces) and onto their inner
// faces (the inner faces). A wall type whose new walls all lie on the outline becomes
// exterior (calculation row InnerOuterFlag 1), one whose new walls all lie inside becomes
// interior (0). A type with both becomes interior, and its exterior walls, or the exterior
// pieces of walls that leave the outline, are converted to an exterior copy of the type
// (made once per type and classification, named by the type's name, "-" and a number).
//
// Everything goes through the model's own operations (clones, deletion, the convert
// operator), so the run's model change takes it back as one step. No message is shown.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "geom/polygon.h"
#include "geom/search_poly.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class TMXTEDOContainer;
class TMXTElementDrawObj;

class TMXTCADWallExteriorClassifier {
 public:
  TMXTCADWallExteriorClassifier(std::shared_ptr<zeb::IZEBModel> model, TMXTEDOContainer* container,
                                std::int32_t floorID, view::scene::IMXTEdoEditorService* editor);
  ~TMXTCADWallExteriorClassifier();
  TMXTCADWallExteriorClassifier(const TMXTCADWallExteriorClassifier&) = delete;
  TMXTCADWallExteriorClassifier& operator=(const TMXTCADWallExteriorClassifier&) = delete;

  // Classifies the walls of a run. Walls that are split or converted leave the list; the
  // exterior pieces and converted walls join it.
  void Classify(std::vector<TMXTElementDrawObj*>& identified);

  // What the last classification found, for inspection.
  const geom::THVNMultiPolygon2d& GetContour() const { return FContour; }
  const geom::THVNMultiPolygon2d& GetOuterFaces() const { return FFaceA; }
  const geom::THVNMultiPolygon2d& GetInnerFaces() const { return FFaceB; }

 private:
  enum class TGroupResult { AllInterior, AllExterior, Mixed };
  struct TWallAxis {
    double Width = 0;
    double AxisOffset = 0;
    std::unique_ptr<geom::THVNCustomLine2d> Line;
  };

  bool FindContour();
  void BuildFaces();
  TGroupResult ClassifyGroup(std::vector<TMXTElementDrawObj*>& walls,
                             std::vector<TMXTElementDrawObj*>& identified);
  bool IsOuterish(TMXTElementDrawObj& wall) const;
  bool AxisIsContourEdge(const geom::THVNCustomLine2d& axis) const;
  // Splits an outer-ish wall that is not itself an outline edge; true when it was split
  // (replaced by pieces), false when it is wholly exterior (exterior set) or interior.
  bool SplitWall(TMXTElementDrawObj& wall, bool& exterior,
                 std::vector<TMXTElementDrawObj*>& identified);
  bool FaceRunsAlongOuterFace(const geom::THVNCustomLine2d& face) const;
  bool LiesOutsideOuterFaces(const geom::THVNCustomLine2d& segment) const;
  void ApplyResult(const std::shared_ptr<zeb::IZEBRecord>& type, TGroupResult result,
                   std::vector<TMXTElementDrawObj*>& identified);
  std::int32_t ExteriorCopyOf(const std::shared_ptr<zeb::IZEBRecord>& type);

  std::shared_ptr<zeb::IZEBModel> FModel;
  TMXTEDOContainer* FContainer = nullptr;
  std::int32_t FFloorID = 0;
  view::scene::IMXTEdoEditorService* FEditor = nullptr;

  std::map<std::int32_t, TWallAxis> FAxes;  // the floor's walls by EDO ID
  geom::THVNMultiPolygon2d FContour;
  geom::TPolyEdgeIds FContourIds;
  std::vector<std::int32_t> FContourWallIds;
  geom::THVNMultiPolygon2d FFaceA;
  geom::THVNMultiPolygon2d FFaceB;
  std::map<std::int32_t, std::int32_t> FConverted;  // type record ID -> its exterior copy
  std::vector<TMXTElementDrawObj*> FExterior;
};

}  // namespace mxt
