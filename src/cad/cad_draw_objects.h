#pragma once

// The objects of a CAD drawing: straight lines and arcs (TMXTCADLineEDO), single-line texts
// (TMXTCADTextEDO) and raster pictures placed under the drawing (TMXTCADImageEDO). They derive
// from the element draw object so that views, selection sets, the box-tree index and the
// command states handle them like drawn elements, but they own no database rows: their data
// lives in the objects, and lines and texts have two stored forms of their own (the
// attributes of one XML element, and a binary stream) for the drawing file.
//
// Identity: every line and text takes the next value of one process-wide counter (-1, -2,
// ...) when it is made; values are never reused, so CAD objects never clash with each other
// or with model elements (ids 0 and above). Every picture answers -10000001.
//
// Life: a line or text is made detached (no owner, on no layer's list), joins a drawing
// through TMXTCADEdoContainer::RegisterEdo and leaves it when it is freed (its destructor
// detaches it) or when the drawing is cleared. Layers own their objects; an object frees
// itself with Delete. A picture belongs to its picture list until it deletes itself or the
// list is cleared.
//
// Stored forms name layers by handles: int32 values unique to each layer object while the
// program runs (LayerHandle); readers map them back through a TMXTCADLayerMap built from the
// stored layer records and never interpret them otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/exception.h"
#include "geom/curve.h"
#include "geom/solid_point.h"
#include "geom/vector2d.h"
#include "model/core/element_draw_obj.h"

namespace base {
class TStream;
class TXmlNode;
}  // namespace base

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class TMXTCADLayer;
class TMXTCADEdoContainer;
class TMXTCADImageEdosContainer;
class TMXTCADLineEDO;
class TMXTLineShape;
class TMXTPointShape;

// Element type ids the CAD objects answer.
namespace cadet {
inline constexpr std::int32_t Line = 150;
inline constexpr std::int32_t Text = 151;
inline constexpr std::int32_t HideEdos = 152;  // a culling aggregate
inline constexpr std::int32_t Image = 153;
}  // namespace cadet

// EDO types, the stored "EDOType" (-1: the base class and pictures, which are never stored).
namespace cadedo {
inline constexpr std::int32_t None = -1;
inline constexpr std::int32_t Line = 0;
inline constexpr std::int32_t Text = 1;
}  // namespace cadedo

inline constexpr std::int32_t kCADImageEdoID = -10000001;
inline constexpr std::int32_t kCADHideEdosEdoID = -10000000;
// The z at which layers index their objects in the drawing's box tree: far below any floor,
// so that the band holds CAD objects only.
inline constexpr double kCADIndexZ = -1000000.0;

// Horizontal alignments of a text.
namespace cadha {
inline constexpr std::uint8_t Left = 0;
inline constexpr std::uint8_t Right = 1;
inline constexpr std::uint8_t Centre = 2;
}  // namespace cadha
// Vertical alignments of a text.
namespace cadva {
inline constexpr std::uint8_t Top = 0;
inline constexpr std::uint8_t Bottom = 1;
inline constexpr std::uint8_t Middle = 2;
}  // namespace cadva

// Stored layer handle -> layer of the drawing being read.
using TMXTCADLayerMap = std::unordered_map<std::int32_t, TMXTCADLayer*>;
// Told of each line a join absorbs, before that line is freed.
using TMXTCADJoinNotify = std::function<void(void* identifier, TMXTCADLineEDO* absorbed)>;

// A stored CAD object that cannot be read back (a layer handle the drawing does not know).
class EMXTCADObjectError : public base::Exception {
 public:
  using base::Exception::Exception;
};

// Base of CAD lines and texts (and, for its placement and type protocol, of pictures).
class TMXTCADElementDrawObj : public TMXTElementDrawObj {
 public:
  // A detached object on no layer's list: Layer and OriginLayer are layer, the reference
  // kind is the CAD kind, and it takes the next id. RegisterEdo attaches it.
  TMXTCADElementDrawObj(std::int32_t colour, std::unique_ptr<TMXTShape> shape, TMXTCADLayer* layer);
  // Detaches itself from its drawing (layer list, index, culling aggregates).
  ~TMXTCADElementDrawObj() override;

  // ---- element draw object operations ----
  // Marks the box dirty, rebuilds the scene object and has the layer re-index the object;
  // nothing is reported further (CAD objects have no rows).
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  void SetFloor(std::int32_t /*floorID*/) override {}  // CAD objects keep no floor
  // The drawing's current floor, -1 without one.
  std::int32_t GetFloorID() const override;
  std::int32_t GetEDOID() const override { return FEDOID; }
  std::int32_t GetElementTypeID() const override { return ReadElementTypeID(); }
  // Frees the object.
  void Delete(int flag = 0) override;

  // ---- CAD operations ----
  virtual std::int32_t GetEDOType() const { return cadedo::None; }
  // True while the object belongs to no drawing.
  virtual bool IsDetached() const;
  // Objects answering true stay shown when a scene hides all its elements at once.
  virtual bool KeepsSceneVisible() const { return false; }
  virtual void Scale(double /*factor*/) {}
  virtual void Move(const geom::THVNVector2d& /*vector*/) {}
  virtual void Rotate(const geom::THVNVector2d& /*centre*/, double /*angle*/) {}
  virtual void Mirror(const geom::THVNVector2d& /*p1*/, const geom::THVNVector2d& /*p2*/) {}
  // A copy with a new id; with doRegister the copy joins the drawing of its layer.
  virtual TMXTCADElementDrawObj* Clone(bool /*doRegister*/) const { return nullptr; }
  // The object's box in plan with z from z to z + 2.
  TMXTBox3d GetIndexBox(double z);
  virtual void SaveToRecord(base::TXmlNode& element) const;
  // Reads the object's data, then registers it in the drawing of its layer; raises
  // EMXTCADObjectError when a layer handle is unknown or the object's place is not finite.
  virtual void LoadFromRecord(const base::TXmlNode& element, const TMXTCADLayerMap& layers);
  // The EDO type is written by the lines and texts ahead of the base's fields and read by
  // whoever creates the object.
  virtual void SaveToStream(base::TStream& stream) const;
  virtual void LoadFromStream(base::TStream& stream, const TMXTCADLayerMap& layers);

  std::int32_t GetColor() const { return FColor; }
  void SetColor(std::int32_t colour) { FColor = colour; }
  TMXTCADLayer* GetCADLayer() const { return FCADLayer; }
  // Set by the layers only.
  void SetCADLayer(TMXTCADLayer* layer) { FCADLayer = layer; }
  TMXTCADLayer* GetOriginLayer() const { return FOriginLayer; }
  void SetOriginLayer(TMXTCADLayer* layer) { FOriginLayer = layer; }
  // Back onto the layer the object was made on.
  void RestoreOriginalLayer();
  // The drawing that owns the object, nil while detached.
  TMXTCADEdoContainer* GetCADContainer() const;
  // The current floor's elevation in millimetres, 0 without a drawing.
  virtual double GetFloorElevation() const;
  geom::THVNBox2d GetBox2d();
  geom::THVNVector2d GetBoxCenter();
  geom::THVNVector2d GetBoxLeftCenter();
  geom::THVNVector2d GetBoxRightCenter();

 protected:
  // For the stream and class-table paths: no shape, no layer, a fresh id.
  TMXTCADElementDrawObj();
  // For pictures: the given id, no layer.
  struct TFixedID {
    std::int32_t ID;
  };
  explicit TMXTCADElementDrawObj(TFixedID id);
  // Layer handles of the stored forms.
  TMXTCADLayer* MapLayer(std::int32_t handle, const TMXTCADLayerMap& layers) const;
  // Registers in the drawing of the layer; raises when the object has no layer or its box is
  // not finite.
  void RegisterInLayerDrawing();

  std::int32_t FEDOID = 0;
  std::int32_t FColor = 0;
  TMXTCADLayer* FCADLayer = nullptr;
  TMXTCADLayer* FOriginLayer = nullptr;

 private:
  void InitCAD();
};

class TMXTCADLineEDO : public TMXTCADElementDrawObj {
 public:
  // shape: a TMXTLineShape (nil for one read later).
  TMXTCADLineEDO(std::int32_t colour, std::unique_ptr<TMXTShape> shape, TMXTCADLayer* layer);
  TMXTCADLineEDO();
  ~TMXTCADLineEDO() override;

  void SetParentEDO(TMXTElementDrawObj* parent) override;
  void CalcBox() override;
  std::string GetTypeCode() const override { return "CADLine"; }
  // Made by the scene objects of the CAD drawing.
  std::unique_ptr<IMXTSceneObject> CreateSceneObject() override;
  std::int32_t ReadElementTypeID() const override { return cadet::Line; }
  void Mirror(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2) override;
  void Move(const geom::THVNVector2d& vector) override;
  void Rotate(const geom::THVNVector2d& centre, double angle) override;
  TMXTCADElementDrawObj* Clone(bool doRegister) const override;
  int SubEDOCount() const override { return static_cast<int>(FChildren.size()); }
  TMXTElementDrawObj* GetSubEDO(int index) const override;
  std::int32_t GetEDOType() const override { return cadedo::Line; }
  void Scale(double factor) override;
  void SaveToRecord(base::TXmlNode& element) const override;
  void LoadFromRecord(const base::TXmlNode& element, const TMXTCADLayerMap& layers) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream, const TMXTCADLayerMap& layers) override;

  double GetLineWidth() const { return FLineWidth; }
  void SetLineWidth(double width) { FLineWidth = width; }
  std::uint8_t GetLineStyle() const { return FLineStyle; }
  void SetLineStyle(std::uint8_t style) { FLineStyle = style; }
  TMXTLineShape* GetLineShape() const;
  // The curve, nil without one.
  const geom::THVNCustomLine2d* GetLine() const;
  // Splits at a point strictly inside the curve: this line keeps the piece after it, rest
  // (new, unregistered, width and style 0) the piece before. False, rest nil, otherwise.
  bool SplitAt(const geom::THVNVector2d& point, TMXTCADLineEDO*& rest);
  // Joins other into this line when both lie on one line or circle and meet; other is
  // freed (notify hears of it first). False when they cannot be joined.
  bool TryJoin(TMXTCADLineEDO* other, const TMXTCADJoinNotify& notify, void* identifier);

 private:
  void ReplaceCurve(std::unique_ptr<geom::THVNCustomLine2d> curve);

  double FLineWidth = 0;
  std::uint8_t FLineStyle = 0;
  std::vector<TMXTCADLineEDO*> FChildren;  // not owned
};

class TMXTCADTextEDO : public TMXTCADElementDrawObj {
 public:
  // shape: a TMXTPointShape whose insertion point and angle place the text.
  TMXTCADTextEDO(std::int32_t colour, std::unique_ptr<TMXTShape> shape, TMXTCADLayer* layer);
  TMXTCADTextEDO();

  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  void CalcBox() override;
  std::string GetTypeCode() const override { return "CADText"; }
  std::unique_ptr<IMXTSceneObject> CreateSceneObject() override;
  std::int32_t ReadElementTypeID() const override { return cadet::Text; }
  void Mirror(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2) override;
  void Move(const geom::THVNVector2d& vector) override;
  void Rotate(const geom::THVNVector2d& centre, double angle) override;
  TMXTCADElementDrawObj* Clone(bool doRegister) const override;
  std::int32_t GetEDOType() const override { return cadedo::Text; }
  void Scale(double factor) override;
  void SaveToRecord(base::TXmlNode& element) const override;
  void LoadFromRecord(const base::TXmlNode& element, const TMXTCADLayerMap& layers) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream, const TMXTCADLayerMap& layers) override;

  const std::string& GetText() const { return FText; }
  void SetText(const std::string& text);
  double GetHeight() const { return FHeight; }
  // Also recomputes the width.
  void SetHeight(double height);
  // GBK bytes of the text x height / 1.5; 1.0 for an empty text.
  double GetWidth() const { return FWidth; }
  std::uint8_t GetHorzAlign() const { return FHorzAlign; }
  void SetHorzAlign(std::uint8_t align) { FHorzAlign = align; }
  std::uint8_t GetVertAlign() const { return FVertAlign; }
  void SetVertAlign(std::uint8_t align) { FVertAlign = align; }
  bool GetIdentified() const { return FIdentified; }
  void SetIdentified(bool value) { FIdentified = value; }
  TMXTPointShape* GetPointShape() const;
  geom::THVNVector2d GetPosition() const;
  double GetAngle() const;
  geom::THVNVector2d GetStartPoint() const;
  geom::THVNVector2d GetEndPoint() const;

 private:
  std::string FText;
  double FHeight = 0;
  double FWidth = 1.0;
  std::uint8_t FHorzAlign = cadha::Left;
  std::uint8_t FVertAlign = cadva::Top;
  bool FIdentified = false;
};

// A raster picture under the drawing. The core keeps its file, pixel size, scale and
// placement; the view loads the image (an unreadable file draws nothing). One pixel covers
// 20 model millimetres at scale 1.
class TMXTCADImageEDO : public TMXTCADElementDrawObj {
 public:
  TMXTCADImageEDO(const std::string& fileName, TMXTCADImageEdosContainer* pictureList);

  // Asks the scene object to rebuild.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  std::string GetTypeCode() const override { return "CADImage"; }
  std::unique_ptr<IMXTSceneObject> CreateSceneObject() override;
  bool IsDetached() const override { return FPictureList == nullptr; }
  bool KeepsSceneVisible() const override { return true; }
  std::int32_t ReadElementTypeID() const override { return cadet::Image; }
  void Move(const geom::THVNVector2d& vector) override;
  void Rotate(const geom::THVNVector2d& centre, double angle) override;
  // Leaves the picture list and frees itself.
  void Delete(int flag = 0) override;
  double GetFloorElevation() const override;

  const std::string& GetFileName() const { return FFileName; }
  double GetWidth() const { return FWidth; }
  double GetHeight() const { return FHeight; }
  double GetPixelWidth() const { return FPixelWidth; }
  double GetPixelHeight() const { return FPixelHeight; }
  double GetScale() const { return FScale; }
  void SetPixelWidth(double width);
  void SetPixelHeight(double height);
  // Only factors above 0 by more than the tolerance change the scale.
  void SetScale(double factor);
  TMXTBox3d GetCachedBox();
  TMXTPointShape* GetPointShape() const;
  geom::THVNVector2d GetPlacement() const;
  double GetAngle() const;
  TMXTCADImageEdosContainer* GetPictureList() const { return FPictureList; }
  // Set by the picture list only.
  void SetPictureList(TMXTCADImageEdosContainer* list) { FPictureList = list; }

 private:
  std::string FFileName;
  TMXTCADImageEdosContainer* FPictureList = nullptr;
  double FPixelWidth = 0;
  double FWidth = 1.0;
  double FPixelHeight = 0;
  double FHeight = 1.0;
  double FScale = 1.0;
  TMXTBox3d FCachedBox;
  bool FCachedBoxDirty = true;
};

// The pictures of a drawing, in the order they were added (the list does not own them: a
// picture frees itself through Delete).
class TMXTCADImageEdosContainer {
 public:
  explicit TMXTCADImageEdosContainer(TMXTCADEdoContainer* container);
  ~TMXTCADImageEdosContainer();
  TMXTCADImageEdosContainer(const TMXTCADImageEdosContainer&) = delete;
  TMXTCADImageEdosContainer& operator=(const TMXTCADImageEdosContainer&) = delete;

  TMXTCADImageEDO* AddImage(const std::string& fileName);
  void Remove(TMXTCADImageEDO* picture);
  // Deletes every picture, last first.
  void Clear();
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TMXTCADImageEDO* GetItem(int index) const { return FItems.at(index); }
  TMXTCADEdoContainer* GetContainer() const { return FContainer; }
  // Shows every picture's scene object, adding new ones to the view's scene (defined with
  // the drawing's display members).
  void ShowAll(view::scene::IMXTEdoEditorService* view);
  void ScaleAll(double factor);

 private:
  TMXTCADEdoContainer* FContainer;
  std::vector<TMXTCADImageEDO*> FItems;
};

namespace MXTCADElementDrawObj {
// Takes the next id of the process-wide counter (-1, -2, ...); thread-safe.
std::int32_t TakeNextCADEdoID();
// The id the next object will take.
std::int32_t PeekNextCADEdoID();
// The stored handle of a layer (0 for none).
std::int32_t LayerHandle(const TMXTCADLayer* layer);
// A new object of a stored EDO type (0 line, 1 text); nil for any other type.
std::unique_ptr<TMXTCADElementDrawObj> CreateByEDOType(std::int32_t edoType);
}  // namespace MXTCADElementDrawObj

namespace TMXTCADEdoOperator {
// Where the scene object of an object is placed; its geometry is drawn relative to it. CAD
// objects: a line's curve start or a text's insertion point, at the floor elevation.
geom::THVNPoint3d GetReferencePoint(TMXTElementDrawObj* edo);
}  // namespace TMXTCADEdoOperator

}  // namespace mxt
