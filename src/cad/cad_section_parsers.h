#pragma once

// Sections of element types read from closed borders of a CAD drawing: a border becomes a
// rectangle, a circle, a polygon of the parametric section library "ParamPoly.ZEB" (its id,
// parameter values and placement) or a free polygon. Also matching a drawn border against a
// stored section (rotation and mirroring) and growing a circular border.
//
// Every parse works on a simplified, counter-clockwise clone: the caller's polygon is never
// changed (only GrowCircle changes its argument). A border that fits no rule is no error: it
// becomes the free polygon.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geom/polygon.h"
#include "geom/vector2d.h"

namespace zeb {
class IZEBModel;
}
namespace vde {
class TMXTParaPoly;
}

namespace mxt {

class TMXTCADEdoContainer;

// Pile caps and isolated foundations.
struct TMXTComplexElemInfo {
  std::uint8_t IsParametric = 0;  // Angle and InsertPoint hold a valid placement
  std::uint8_t Mirrored = 0;
  double Angle = 0;
  geom::THVNVector2d InsertPoint;
  std::uint8_t ShapeKind = 1;  // 0 rectangle, 1 free polygon, 3..6 library shapes
  std::string SectionInfo;
  geom::THVNVector2d BasePoint;
  double Width = 0;
  double Height = 0;
};

struct TMXTColumnInfo {
  std::uint8_t IsParametric = 0;
  std::uint8_t Mirrored = 0;
  double Angle = 0;
  geom::THVNVector2d InsertPoint;
  std::uint8_t ShapeKind = 16;  // 0 rectangle, 1 circle, 2..15 library shapes, 16 free
  std::uint8_t CodeKind = 0;    // the kind of the label's column code (input)
  geom::THVNVector2d BasePoint;
  std::string SectionInfo;
  double Width = 0;  // a circle's radius
  double Height = 0;
};

struct TMXTPileInfo {
  std::uint8_t IsParametric = 0;
  std::uint8_t Mirrored = 0;
  double Angle = 0;
  geom::THVNVector2d InsertPoint;
  std::uint8_t ShapeKind = 1;  // 0 rectangle, 1 free polygon, 2 round pile
  geom::THVNVector2d BasePoint;
  std::string SectionInfo;
  // The round pile's return values: length, volume, earth volume, shell volume, hard rock,
  // loose rock and loose earth volume.
  std::array<double, 7> RetValues{};
  std::int32_t ParamE = 0;  // the round pile's shell thickness
  double Width = 0;
  double Height = 0;
};

// Library ids of the shapes the parsers recognise.
namespace MXTSectionPolyIDs {
inline constexpr std::int32_t kPentagonCap = 53;
inline constexpr std::int32_t kHexagonCap = 54;
inline constexpr std::int32_t kAlternateHexagonCap = 51;
inline constexpr std::int32_t kShoulderedCap = 140;
inline constexpr std::int32_t kRoundPile = 145;
inline constexpr std::int32_t kLColumn = 25;
inline constexpr std::int32_t kBentLColumn = 126;
inline constexpr std::int32_t kSkewLColumn = 135;
inline constexpr std::int32_t kTColumn = 26;
inline constexpr std::int32_t kUnevenTColumn = 98;
inline constexpr std::int32_t kBentTColumn = 133;
inline constexpr std::int32_t kCrossColumn = 92;
inline constexpr std::int32_t kShortZColumn = 93;
inline constexpr std::int32_t kZColumn = 95;
inline constexpr std::int32_t kHexagonColumn = 38;
inline constexpr std::int32_t kOctagonColumn = 37;
inline constexpr std::int32_t kHColumn = 27;
inline constexpr std::int32_t kRectColumn = 107;
}  // namespace MXTSectionPolyIDs

class TMXTElementSectionInfoParser {
 public:
  // The library comes from the system model cache on first use; library overrides it.
  explicit TMXTElementSectionInfoParser(TMXTCADEdoContainer* container,
                                        std::shared_ptr<zeb::IZEBModel> library = nullptr);
  virtual ~TMXTElementSectionInfoParser();
  TMXTElementSectionInfoParser(const TMXTElementSectionInfoParser&) = delete;
  TMXTElementSectionInfoParser& operator=(const TMXTElementSectionInfoParser&) = delete;

  virtual void Parse(const geom::THVNPolygon2d& polygon, TMXTComplexElemInfo& info);
  virtual std::int32_t GetHeight() const { return 500; }

  // Places a stored section (local coordinates, base point basePoint) onto a drawn border:
  // same vertex count, perimeter within 5 % and area within 1 %, then edge by edge equal
  // kind, length and turn, first as drawn and then mirrored about the vertical through the
  // base point. insertPoint is where the base point lands.
  static bool MatchPolygons(const geom::THVNPolygon2d& section, const geom::THVNPolygon2d& border,
                            const geom::THVNVector2d& basePoint, geom::THVNVector2d& insertPoint,
                            double& angle, bool& mirrored);
  // Grows a circle of two arcs by distance; false (polygon unchanged) when it cannot.
  static bool GrowCircle(geom::THVNPolygon2d& polygon, double distance);

  static bool IsAllLines(const geom::THVNPolygon2d& polygon);
  // The counter-clockwise turn at vertex i in [0, 2pi), and its class 0..6 (1 a convex and
  // 5 a re-entrant right corner).
  static double CornerTurn(const geom::THVNPolygon2d& polygon, int i);
  static std::vector<int> ClassifyCorners(const geom::THVNPolygon2d& polygon, int& rightCount);

 protected:
  // The simplified counter-clockwise clone every parse works on.
  static geom::THVNPolygon2d Prepared(const geom::THVNPolygon2d& polygon);
  static double EdgeLength(const geom::THVNPolygon2d& polygon, int k);
  // Rectangle sizes, longer side first; false when the polygon is no rectangle.
  static bool RectangleSizes(const geom::THVNPolygon2d& polygon, double& width, double& height);
  // The free-polygon text; box width and height in w and h.
  static std::string CustomPolygonText(const geom::THVNPolygon2d& polygon, double& w, double& h);
  // Evaluates library polygon id at the parameter text and places it on rotation edge r of
  // the prepared border: the section text, angle and insertion point. False when the
  // library cannot give the section (reported by the evaluator).
  bool LibrarySection(std::int32_t id, const std::string& params, const geom::THVNPolygon2d& border,
                      int r, std::string& sectionInfo, double& angle,
                      geom::THVNVector2d& insertPoint);
  vde::TMXTParaPoly& ParaPoly();
  std::int32_t IntOption(const char* name, std::int32_t otherwise) const;

  TMXTCADEdoContainer* FContainer = nullptr;

 private:
  std::shared_ptr<zeb::IZEBModel> FLibrary;
  std::unique_ptr<vde::TMXTParaPoly> FParaPoly;
};

class TMXTPileCapInfoParser : public TMXTElementSectionInfoParser {
 public:
  using TMXTElementSectionInfoParser::TMXTElementSectionInfoParser;
  static void ParseSection(const geom::THVNPolygon2d& polygon, TMXTCADEdoContainer* container,
                           TMXTComplexElemInfo& info);
  void Parse(const geom::THVNPolygon2d& polygon, TMXTComplexElemInfo& info) override;
  std::int32_t GetHeight() const override;
};

class TMXTIsolatedFDInfoParser : public TMXTElementSectionInfoParser {
 public:
  using TMXTElementSectionInfoParser::TMXTElementSectionInfoParser;
  static void ParseSection(const geom::THVNPolygon2d& polygon, TMXTCADEdoContainer* container,
                           TMXTComplexElemInfo& info);
  void Parse(const geom::THVNPolygon2d& polygon, TMXTComplexElemInfo& info) override;
  std::int32_t GetHeight() const override;
};

class TMXTPileInfoParser : public TMXTElementSectionInfoParser {
 public:
  using TMXTElementSectionInfoParser::TMXTElementSectionInfoParser;
  // labelInfo: the height text of the pile's label (may be empty). A height text that is
  // no integer raises base::EConvertError.
  static void ParseSection(const geom::THVNPolygon2d& polygon, TMXTCADEdoContainer* container,
                           const std::string& labelInfo, TMXTPileInfo& info);
  void ParsePile(const geom::THVNPolygon2d& polygon, const std::string& labelInfo,
                 TMXTPileInfo& info);
};

class TMXTColumnInfoParser : public TMXTElementSectionInfoParser {
 public:
  using TMXTElementSectionInfoParser::TMXTElementSectionInfoParser;
  static void ParseSection(const geom::THVNPolygon2d& polygon, std::uint8_t codeKind,
                           TMXTColumnInfo& info);
  void ParseColumn(const geom::THVNPolygon2d& polygon, TMXTColumnInfo& info);
};

}  // namespace mxt
