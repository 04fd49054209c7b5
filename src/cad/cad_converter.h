#pragma once

// Turning the entities of a drawing file into CAD lines and texts. A reader delivers each
// entity as a TCADEntityRecord to MXTCADConverterImpl::HandleEntity, which maps it by its
// entity type onto the calls of an ICADConverter; TMXTCADConverter scales what it is given
// and adds it to a drawing (the import builds into a temporary drawing without index and
// merges it into the floor's drawing afterwards).
//
// Entity types: 6 line; 7 four-cornered solid or trace (corners in the order 1, 2, 4, 3);
// 8 circle; 9 arc; 10, 11, 32 polylines of vertices with bulges; 12, 18 sampled curves
// (point lists, thinned); 15, 16, 17, 23 texts; 20 face (corners 1 to 4); 21 lists of point
// lists; 30 point pairs; 31 hatch (dropped). Any other type creates nothing.
//
// Progress: BeginImport shows the progress with the entity count as maximum and every Step
// moves it (the core reaches the progress window through a sink the GUI fills).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geom/polygon.h"
#include "geom/vector2d.h"

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADElementDrawObj;

namespace cadent {
inline constexpr std::uint16_t Line = 6;
inline constexpr std::uint16_t Solid = 7;
inline constexpr std::uint16_t Circle = 8;
inline constexpr std::uint16_t Arc = 9;
inline constexpr std::uint16_t Polyline = 10;
inline constexpr std::uint16_t Polyline2 = 11;
inline constexpr std::uint16_t Curve = 12;
inline constexpr std::uint16_t Text = 15;
inline constexpr std::uint16_t MText = 16;
inline constexpr std::uint16_t Attrib = 17;
inline constexpr std::uint16_t Curve2 = 18;
inline constexpr std::uint16_t Face = 20;
inline constexpr std::uint16_t PointLists = 21;
inline constexpr std::uint16_t Text2 = 23;
inline constexpr std::uint16_t PointPairs = 30;
inline constexpr std::uint16_t Hatch = 31;
inline constexpr std::uint16_t Polyline3 = 32;
}  // namespace cadent

// A polyline vertex: the segment to the next vertex is an arc when IsArc is set (its bulge
// then gives the sweep: the tangent of a quarter of the included angle, negative clockwise).
struct TCADVertexRecord {
  double X = 0;
  double Y = 0;
  double Bulge = 0;
  bool IsArc = false;
};

// One entity as a reader delivers it. Coordinates, radius and text height are doubles: a
// narrower type would move the points of a large plan.
struct TCADEntityRecord {
  std::uint16_t EntityType = 0;
  std::uint8_t LineStyle = 0;  // dash pattern code of the drawing's line styles
  std::int32_t ValueA = 0;     // passed along, unused by the converter
  std::int32_t ValueB = 0;
  std::int32_t Colour = 0;  // 0x00BBGGRR
  double LineWidth = 0;
  double TextAngle = 0;  // degrees
  std::string Layer;
  std::string Text;
  std::vector<std::vector<TCADVertexRecord>> HatchLoops;
  std::vector<geom::THVNVector2d> SeedPoints;
  geom::THVNVector2d Points[4];
  double Radius = 0;  // or the text height
  std::vector<TCADVertexRecord> Vertices;
  std::vector<geom::THVNVector2d> PointList;
  std::vector<std::vector<geom::THVNVector2d>> PointLists;
  bool Closed = false;
  double WidthFactor = 1;
  std::uint8_t HorzJust = 0;
  std::uint8_t VertJust = 0;
};

class ICADConverter {
 public:
  virtual ~ICADConverter() = default;
  virtual void BeginImport(std::int32_t entityCount) = 0;
  virtual void EndImport() = 0;
  virtual void AddLayer(const std::string& name, bool visible, std::int32_t colour) = 0;
  virtual void AddArc(const std::string& layer, const geom::THVNVector2d& centre,
                      const geom::THVNVector2d& startPt, const geom::THVNVector2d& endPt,
                      double radius, std::uint8_t arcType, std::uint8_t lineStyle,
                      std::int32_t colour, double lineWidth, std::int32_t valueA,
                      std::int32_t valueB) = 0;
  virtual void AddCircle(const std::string& layer, const geom::THVNVector2d& centre, double radius,
                         std::uint8_t lineStyle, std::int32_t colour, double lineWidth,
                         std::int32_t valueA, std::int32_t valueB) = 0;
  virtual void AddLine(const std::string& layer, const geom::THVNVector2d& startPt,
                       const geom::THVNVector2d& endPt, std::uint8_t lineStyle, std::int32_t colour,
                       double lineWidth, std::int32_t valueA, std::int32_t valueB) = 0;
  virtual void AddPolyline(const std::string& layer, const geom::THVNLines2d& vertices,
                           std::uint8_t lineStyle, std::int32_t colour, double lineWidth,
                           std::int32_t valueA, std::int32_t valueB) = 0;
  virtual void AddHatch(const std::string& layer, const geom::THVNMultiPolygon2d& polygons,
                        std::uint8_t lineStyle, std::int32_t colour, double lineWidth,
                        std::int32_t valueA, std::int32_t valueB,
                        const std::vector<geom::THVNVector2d>& seedPoints) = 0;
  // angle in radians.
  virtual void AddText(const std::string& layer, const std::string& text, std::int32_t colour,
                       const geom::THVNVector2d& insertPt, double widthFactor, double height,
                       double angle, std::uint8_t horzAlign, std::uint8_t vertAlign,
                       std::int32_t valueA, std::int32_t valueB) = 0;
  virtual void Step() = 0;
  virtual std::vector<TMXTCADElementDrawObj*> GetCreatedObjects() const = 0;
  virtual TMXTCADEdoContainer* GetContainer() const = 0;
};

// Where the converter reports its progress; empty members do nothing. The import command
// fills it with the modelling progress window.
struct TMXTCADProgressSink {
  std::function<void(int maximum, const std::string& hint)> Show;
  std::function<void(int position, const std::string& hint)> SetPosition;
};

// The progress text of every step.
inline constexpr char kCADProgressHint[] = "正在处理CAD图元";

class TMXTCADConverter : public ICADConverter {
 public:
  // container: not owned; scale multiplies coordinates, radii and text heights, textFactor
  // text heights once more.
  TMXTCADConverter(TMXTCADEdoContainer* container, double textFactor, double scale,
                   TMXTCADProgressSink progress = {});

  void BeginImport(std::int32_t entityCount) override;
  void EndImport() override {}
  void AddLayer(const std::string& name, bool visible, std::int32_t colour) override;
  void AddArc(const std::string& layer, const geom::THVNVector2d& centre,
              const geom::THVNVector2d& startPt, const geom::THVNVector2d& endPt, double radius,
              std::uint8_t arcType, std::uint8_t lineStyle, std::int32_t colour, double lineWidth,
              std::int32_t valueA, std::int32_t valueB) override;
  void AddCircle(const std::string& layer, const geom::THVNVector2d& centre, double radius,
                 std::uint8_t lineStyle, std::int32_t colour, double lineWidth, std::int32_t valueA,
                 std::int32_t valueB) override;
  void AddLine(const std::string& layer, const geom::THVNVector2d& startPt,
               const geom::THVNVector2d& endPt, std::uint8_t lineStyle, std::int32_t colour,
               double lineWidth, std::int32_t valueA, std::int32_t valueB) override;
  void AddPolyline(const std::string& layer, const geom::THVNLines2d& vertices,
                   std::uint8_t lineStyle, std::int32_t colour, double lineWidth,
                   std::int32_t valueA, std::int32_t valueB) override;
  void AddHatch(const std::string& layer, const geom::THVNMultiPolygon2d& polygons,
                std::uint8_t lineStyle, std::int32_t colour, double lineWidth, std::int32_t valueA,
                std::int32_t valueB, const std::vector<geom::THVNVector2d>& seedPoints) override;
  void AddText(const std::string& layer, const std::string& text, std::int32_t colour,
               const geom::THVNVector2d& insertPt, double widthFactor, double height, double angle,
               std::uint8_t horzAlign, std::uint8_t vertAlign, std::int32_t valueA,
               std::int32_t valueB) override;
  void Step() override;
  std::vector<TMXTCADElementDrawObj*> GetCreatedObjects() const override { return FCreated; }
  TMXTCADEdoContainer* GetContainer() const override { return FContainer; }

  double GetScale() const { return FScale; }
  double GetTextFactor() const { return FTextFactor; }
  std::int32_t GetEntityMax() const { return FEntityMax; }
  std::int32_t GetCounter() const { return FCounter; }
  // The position the last Step reported.
  int GetProgressPosition() const { return FPosition; }

 private:
  // Adds a curve as a CAD line; nothing for a degenerate one.
  void AddCurve(const std::string& layer, std::unique_ptr<geom::THVNCustomLine2d> curve,
                std::uint8_t lineStyle, std::int32_t colour, double lineWidth);

  TMXTCADEdoContainer* FContainer;
  double FScale;
  double FTextFactor;
  std::int32_t FEntityMax = 1;
  std::int32_t FCounter = 0;
  int FPosition = 0;
  std::vector<TMXTCADElementDrawObj*> FCreated;
  TMXTCADProgressSink FProgress;
};

namespace MXTCADConverterImpl {

std::shared_ptr<ICADConverter> CreateCADConverter(TMXTCADEdoContainer* container, double textFactor,
                                                  double scale, TMXTCADProgressSink progress = {});

// The entity callback: what the record's type makes, then one Step, handled or not.
void HandleEntity(const TCADEntityRecord& record, ICADConverter& converter);

// The arc type of a bulge (1 and 3 counter-clockwise, 2 and 4 clockwise; 3 and 4 sweep more
// than half a turn) and the radius over a chord of that length.
std::uint8_t BulgeArcType(double bulge);
double BulgeRadius(double chord, double bulge);
// The chain a polyline's vertices make (closed ones end at vertex 0 again).
geom::THVNLines2d VertexChain(const std::vector<TCADVertexRecord>& vertices, bool closed);
// The points a sampled curve keeps: the last point, point 0 and the points where the
// direction turns by 5 degrees or more.
std::vector<geom::THVNVector2d> ThinPoints(const std::vector<geom::THVNVector2d>& points,
                                           bool closed);
// A text's alignment pair from its justification bytes.
std::uint8_t HorzAlignOf(std::uint8_t horzJust);
std::uint8_t VertAlignOf(std::uint8_t horzJust, std::uint8_t vertJust);

}  // namespace MXTCADConverterImpl

}  // namespace mxt
