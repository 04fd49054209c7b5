#pragma once

// The builders decide which element type of the floor an identified border belongs to and
// where the type's stored section lies on the drawing: the floor's types of the kind are
// tried by name first, and the first whose stored section can be laid onto the border (turned,
// maybe mirrored) is taken; its insertion point is pulled onto an axis intersection nearby.
// When none fits, a new type is created (a pile cap or isolated foundation with one unit type
// under it). The beam builder maps a beam name to its element type and type index through the
// CAD options' beam codes, finds or creates the beam type and places a beam on a line.
//
// Everything is static; the builder class passed selects the label test. Changes happen in
// the caller's model change.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cad/cad_section_parsers.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "geom/vector2d.h"
#include "model/core/model_db_utils.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

class TMXTAxisInts;
class TMXTCADEdoContainer;
class TMXTElementDrawObj;
class TMXTEDOContainer;
class TMXTPointShape;
class IMXTProjectModelState;

// The label test of a complex builder.
class TMXTCADComplexElemBuilder {
 public:
  virtual ~TMXTCADComplexElemBuilder() = default;
  // The base accepts every type.
  virtual bool LabelMatches(const zeb::IZEBRecord& typeRecord, std::string_view labelText,
                            bool useOptionHeight) const;

  // The floor's type (of the element type) the border belongs to, by name first; nil when
  // none fits. On a fit unitRecord is the used unit and info holds the placement.
  static TRecordPtr Build(const TMXTCADComplexElemBuilder& builder, zeb::IZEBModel& projectModel,
                          const geom::THVNPolygon2d& border, bool useOptionHeight,
                          std::string_view labelText, TMXTCADEdoContainer& cadContainer,
                          TRecordPtr& unitRecord, TMXTComplexElemInfo& info,
                          std::int32_t elementTypeID, std::int32_t floorID, std::string_view name);
  static bool TryType(const TMXTCADComplexElemBuilder& builder, const TRecordPtr& typeRecord,
                      const geom::THVNPolygon2d& border, bool useOptionHeight,
                      std::string_view labelText, TMXTCADEdoContainer& cadContainer,
                      TRecordPtr& unitRecord, TMXTComplexElemInfo& info);
  static bool SectionTypeFits(int shapeKind, const TRecordPtr& unitRecord);
  // A new type with one unit of unitTypeID; records of both.
  static bool CreateType(zeb::IZEBModel& projectModel, std::int32_t floorID,
                         TElementRecords& unitRecords, TElementRecords& typeRecords,
                         std::string_view name, std::int32_t unitTypeID,
                         std::int32_t elementTypeID);
};

class TMXTCADPileCapBuilder : public TMXTCADComplexElemBuilder {
 public:
  bool LabelMatches(const zeb::IZEBRecord& typeRecord, std::string_view labelText,
                    bool useOptionHeight) const override;
};

class TMXTCADIsolatedFDBuilder : public TMXTCADComplexElemBuilder {
 public:
  bool LabelMatches(const zeb::IZEBRecord& typeRecord, std::string_view labelText,
                    bool useOptionHeight) const override;
};

class TMXTCADPileElemBuilder {
 public:
  static TRecordPtr Build(zeb::IZEBModel& projectModel, const geom::THVNPolygon2d& border,
                          bool useOptionHeight, std::string_view labelText, TMXTPileInfo& info,
                          const TMXTAxisInts* axisIntersections, std::int32_t elementTypeID,
                          std::int32_t floorID, std::string_view name);
  static bool TryType(const TRecordPtr& typeRecord, const geom::THVNPolygon2d& border,
                      bool useOptionHeight, std::string_view labelText, TMXTPileInfo& info,
                      const TMXTAxisInts* axisIntersections);
  static bool SectionTypeFits(int shapeKind, const TRecordPtr& typeRecord);
  static bool LabelMatches(const zeb::IZEBRecord& typeRecord, std::string_view labelText,
                           bool useOptionHeight);
  static bool CreateType(zeb::IZEBModel& projectModel, std::int32_t floorID,
                         TElementRecords& records, std::string_view name,
                         std::int32_t elementTypeID);
};

class TMXTBeamBuilder {
 public:
  // elementTypeID -1 (or typeIndex -1 for a type other than 17): taken from the name.
  static TRecordPtr FindOrCreateBeamType(std::int32_t floorID, std::int32_t elementTypeID,
                                         zeb::IZEBModel& projectModel,
                                         TMXTCADEdoContainer& cadContainer, std::int32_t height,
                                         std::int32_t width, std::string_view name,
                                         std::int32_t typeIndex);
  static void BeamTypeFromName(std::string_view name, std::int32_t& elementTypeID,
                               TMXTCADEdoContainer& cadContainer, std::int32_t& typeIndex);
  static bool MatchBeamCode(std::string_view name, std::int32_t& elementTypeID,
                            TMXTCADEdoContainer& cadContainer, std::int32_t& typeIndex);
  // A beam of the type on a copy of line, added to the drawing floor's element container; its
  // show state is the model state's sub-layer of its element type (0 without a state).
  static TMXTElementDrawObj* CreateBeamEdo(const IMXTProjectModelState* displayStates,
                                           const zeb::IZEBRecord& typeElement,
                                           TMXTCADEdoContainer& cadContainer,
                                           const geom::THVNCustomLine2d& line);
};

namespace MXTIdentifyCADCommon {

// Only rectangles (shape kind 0) of types 52 and 53: a library-section type of the same size.
bool FindSameSizeType(zeb::IZEBModel& projectModel, const geom::THVNPolygon2d& border,
                      std::string_view name, bool useOptionHeight, std::string_view labelText,
                      TMXTCADEdoContainer& cadContainer, TRecordPtr& unitRecord,
                      TMXTComplexElemInfo& info, std::int32_t elementTypeID, std::int32_t floorID);
// description is name + "-N", N a positive integer without leading zero.
bool IsNumberedVariant(std::string_view name, std::string_view description);
// The last axis intersection within distance of point (in a square); false when none.
bool SnapToAxisIntersection(const geom::THVNVector2d& point, const TMXTAxisInts* intersections,
                            geom::THVNVector2d& result, double distance);

// Lays a point-shaped element onto a matched section: mirrored when the match was, its
// insertion point at at, turned by angle. Returns the angle the shape got.
double LayOnMatch(TMXTElementDrawObj& edo, TMXTPointShape& shape, bool mirrored, double angle,
                  const geom::THVNPoint3d& at);
// Keeps the element when it passes the element checks of its container, else deletes it;
// true when kept.
bool KeepIfValid(TMXTElementDrawObj& edo, TMXTEDOContainer& container);

}  // namespace MXTIdentifyCADCommon

}  // namespace mxt
