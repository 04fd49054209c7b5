#pragma once

// The custom polygon behind the polygon editor: the record that carries one polygon between
// the library, the editor, the polygon files and the element properties, and the drawing
// engine that builds it from clicks on an axis grid, closes and checks it, keeps its
// insertion point, dimensions it once closed and paints everything through a drawing device.
// Lengths are millimetres in world coordinates; device points are pixels of the drawing
// control. The engine never raises for user input: messages go through OnInfoChanged.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/transform2d.h"
#include "polygon/draw_device.h"

namespace vde {

// One custom polygon. PolyData is the polygon's text ("(x,y,r,ArcType),(...)").
struct TMXTPolyData {
  std::int32_t ID = 0;
  std::string Name;
  std::string PolyData;
  std::optional<geom::THVNVector2d> InsertPoint;
  std::string HorzSpace;
  std::string VertSpace;
};

// The tolerance the polygon checks and the dimension labels share.
inline constexpr double kPolyShareTol = 0.0010123456789;

// Draw modes and their command names.
enum : std::uint8_t {
  kPolyModeLine = 0,
  kPolyModeACSArc = 1,
  kPolyModeCSArc = 2,
  kPolyModeACLArc = 3,
  kPolyModeCLArc = 4,
  kPolyMode3PArc = 5,
  kPolyModeCenterStartEnd = 6,
  kPolyModeCenterStartAngle = 7,
  kPolyModeCircle = 8,
};
const std::string& PolyCommandName(int mode);

// Kinds of OnInfoChanged.
enum : int { kPolyInfoCoord = 0, kPolyInfoPrompt = 1, kPolyInfoCommand = 2, kPolyInfoError = 3 };

// Screen cursors the engine asks for: the shell's pan (1), cross (4) and snapped cross (5)
// cursors, and the hand over a dimension label.
enum : int { kPolyCursorPan = 1, kPolyCursorCross = 4, kPolyCursorSnap = 5, kPolyCursorHand = -21 };

struct TPolyPoint {
  int X = 0;
  int Y = 0;
};
struct TPolyRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

// One dimension of a closed polygon: Direction 0 measures along X, 1 along Y; an edit moves
// the vertex at EndIndex. A zero-length label is never drawn; it links a vertex that shares
// the extreme coordinate with the end of an overall dimension, so that an edit of that
// dimension moves it too.
class TMXTPolyEditLabel {
 public:
  TMXTPolyEditLabel(int startIndex, int direction, std::uint8_t side,
                    std::unique_ptr<geom::THVNCustomLine2d> line, std::string text, int endIndex);
  virtual ~TMXTPolyEditLabel() = default;

  // Draws line, ticks and text and updates TextBox.
  virtual void Draw(IVectorDrawDevice& device, const geom::THVNCoordTrans& trans);
  // The text box for the transform without drawing.
  void UpdateTextBox(const geom::THVNCoordTrans& trans);
  bool ContainsPoint(const geom::THVNVector2d& p) const;
  bool IsZeroLength() const;

  int Direction = 0;
  int StartIndex = 0;
  int EndIndex = 0;
  std::unique_ptr<geom::THVNCustomLine2d> Line;
  std::uint8_t Side = 0;  // 0 text left of the line's direction, 1 right
  std::string Text;
  geom::THVNVector2d TextBoxMin;
  geom::THVNVector2d TextBoxMax;

 private:
  // Centre and half size of the text for the transform.
  void TextGeometry(const geom::THVNCoordTrans& trans, geom::THVNVector2d& center,
                    double& halfWidth, double& height) const;
};

class TMXTPolygonDraw {
 public:
  using TOnCursorChanged = std::function<void(int cursor)>;
  using TOnInfoChanged = std::function<void(const std::string& text, int kind)>;
  using TOnRepaint = std::function<void()>;
  using TOnQueryOffset = std::function<void(double& dx, double& dy)>;

  TMXTPolygonDraw(bool insertPointAllowed, const TPolyRect& clientRect);
  ~TMXTPolygonDraw();
  TMXTPolygonDraw(const TMXTPolygonDraw&) = delete;
  TMXTPolygonDraw& operator=(const TMXTPolygonDraw&) = delete;

  TOnCursorChanged OnCursorChanged;
  TOnInfoChanged OnInfoChanged;
  TOnRepaint OnRepaint;
  TOnQueryOffset OnQueryOffset;

  // ConfirmClear, then the record's polygon (closed) or the default grid and an empty one.
  bool LoadPolyData(const TMXTPolyData& data);
  void LoadFromPolyData(const TMXTPolyData& data);
  void SaveToPolyData(TMXTPolyData& data);

  // Drawing commands.
  void AddPoint(const TPolyPoint& p);
  void MouseMove(const TPolyPoint& p);
  bool TryClose(bool explicitClose);
  void Back();
  bool ConfirmClear();
  void ClearPolygon();
  void SetDrawMode(int mode, double radius);
  void BeginSetInsertPoint();
  bool CheckPolygon();

  // The axis grid.
  void SetAxis(const std::string& horz, const std::string& vert);
  void SetDefaultAxis();
  const std::string& HorzSpace() const { return FHorzSpace; }
  const std::string& VertSpace() const { return FVertSpace; }
  const std::vector<geom::THVNLine2d>& GridLines() const { return FGridLines; }
  const geom::THVNBox2d& GridBox() const { return FGridBox; }

  // The view.
  void Paint(IVectorDrawDevice& device);
  void Refresh();
  void SetClientRect(const TPolyRect& rect);
  const TPolyRect& ClientRect() const { return FClientRect; }
  void ZoomToBox(const TPolyRect& rect, const geom::THVNBox2d& box);
  void ZoomExtents();
  void ZoomAt(const TPolyPoint& p, double factor);
  // Middle button down (a double click fits the view); left or middle held sets the anchor.
  void PanStart(const TPolyPoint& p, bool doubleClick, bool buttonHeld);
  void PanMove(const TPolyPoint& p, bool buttonHeld);
  void PanEnd();
  bool Panning() const { return FPanning; }
  geom::THVNCoordTrans& Trans() { return FTrans; }
  const geom::THVNCoordTrans& Trans() const { return FTrans; }

  // Dimension labels.
  void BuildLabels();
  TMXTPolyEditLabel* HitLabel(const TPolyPoint& p);
  bool ApplyLabelValue(TMXTPolyEditLabel& label, const std::string& text, bool& changed);
  const std::vector<std::unique_ptr<TMXTPolyEditLabel>>& Labels() const { return FLabels; }
  bool LabelsDirty() const { return FLabelsDirty; }

  // State read by the form and the tests.
  bool IsEmpty() const { return FPolygon.IsEmpty(); }
  bool Closed() const { return FClosed; }
  bool InsertPointAllowed() const { return FInsertPointAllowed; }
  bool InsertPointSet() const { return FInsertPointSet; }
  const geom::THVNVector2d& InsertPoint() const { return FInsertPoint; }
  const geom::THVNPolygon2d& Polygon() const { return FPolygon; }
  int DrawMode() const { return FDrawMode; }
  int ArcTypeCode() const { return FArcType; }
  double Radius() const { return FRadius1; }
  int ArcPointCount() const { return FArcPointCount; }
  const std::string& Message() const { return FMessage; }
  const geom::THVNVector2d& CurrentPoint() const { return FCurrentPoint; }

  // The circle of two clockwise half arcs, starting left of the centre.
  static void MakeCircle(geom::THVNPolygon2d& polygon, const geom::THVNVector2d& center,
                         double radius);

 private:
  bool ScreenToWorld(const TPolyPoint& p, geom::THVNVector2d& world);
  bool SnapPoint(geom::THVNVector2d& p) const;
  geom::THVNVertex2d MakeVertex(const geom::THVNVector2d& p) const;
  bool AddVertex(const geom::THVNVertex2d& vertex);
  void CompleteThreePointArc();
  void ShowCommandPrompt(int mode, double radius);
  bool HasEnoughVertices();
  void Finish();
  void ResetInsertPoint();
  void Info(const std::string& text, int kind);
  void Cursor(int cursor);
  void ShiftLabel(std::size_t index, geom::THVNPolygon2d& polygon, double delta);
  bool RubberBand(geom::THVNLines2d& band) const;
  double PixelsToWorld(double pixels) const { return FTrans.DeviceToWorld(pixels); }

  TPolyRect FClientRect;
  geom::THVNCoordTrans FTrans;
  std::uint8_t FArcType = 0;
  std::uint8_t FDrawMode = 0;
  double FRadius1 = 0;
  double FRadius2 = 0;
  TPolyPoint FLastDevicePoint;
  geom::THVNVector2d FCurrentPoint;
  geom::THVNPolygon2d FPolygon;
  std::vector<geom::THVNLine2d> FGridLines;
  geom::THVNVector2d FInsertPoint{-1, -1};
  bool FInsertPointSet = false;
  std::array<geom::THVNVector2d, 3> FArcPoints;
  int FArcPointCount = 0;
  TPolyPoint FPanAnchor;
  bool FPanning = false;
  geom::THVNBox2d FGridBox;
  std::string FHorzSpace;
  std::string FVertSpace;
  bool FClosed = false;
  bool FInsertPointAllowed = false;
  std::string FMessage;
  std::vector<std::unique_ptr<TMXTPolyEditLabel>> FLabels;
  bool FLabelsDirty = true;
};

}  // namespace vde
