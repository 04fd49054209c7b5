#pragma once

// Vector drawings: small two-dimensional pictures (section sketches with their parameter
// texts, exported CAD drawings) made of items on layers, with a selection, change
// notification, painting through a drawing device, hit tests and two stored forms (binary
// and XML, both read by LoadFromStream).
//
// Item kinds are made through a registry filled by RegisterVectorItemClasses at start-up;
// the first registration of a type code wins.

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/text_measure.h"
#include "geom/polygon.h"
#include "geom/transform2d.h"
#include "polygon/draw_device.h"

namespace base {
class TStream;
class TBinaryReader;
class TBinaryWriter;
class TXmlNode;
}  // namespace base

namespace vde {

class TVectorDrawing;
class TVectorDrawingItem;
class TLayers;
class IVectorItemVisitor;
struct TVDXmlKeys;

// The library's error: bad stored forms and missing files.
class EVDEError : public base::Exception {
 public:
  using base::Exception::Exception;
};
[[noreturn]] void RaiseVDEError(const std::string& message);

inline constexpr char kVDBinaryFormatError[] = "非法矢量图流格式";
inline constexpr char kVDXmlFormatError[] = "XML格式非法";

// Item type codes.
inline constexpr std::uint8_t kVDIPoint = 0;
inline constexpr std::uint8_t kVDIText = 1;
inline constexpr std::uint8_t kVDILine = 2;
inline constexpr std::uint8_t kVDIArc = 3;
inline constexpr std::uint8_t kVDIHatch = 4;
inline constexpr std::uint8_t kVDICircle = 5;
inline constexpr std::uint8_t kVDIPolyline = 6;

// Ends within this distance count as the same point.
inline constexpr double kVDTolerance = 0.0010123456789;

// ---- Layers ----

class TLayer {
 public:
  TLayer(TLayers* layers, std::int32_t id, std::string name, TVDColor color, bool visible)
      : FColor(color), FID(id), FName(std::move(name)), FLayers(layers), FVisible(visible) {}
  TVDColor Color() const { return FColor; }
  void SetColor(TVDColor color) { FColor = color; }
  std::int32_t ID() const { return FID; }
  const std::string& Name() const { return FName; }
  TLayers* Layers() const { return FLayers; }
  bool Visible() const { return FVisible; }
  // Tells the drawing when the value changes.
  void SetVisible(bool value);

 private:
  TVDColor FColor;
  std::int32_t FID;
  std::string FName;
  TLayers* FLayers;
  bool FVisible;
};

class TLayers {
 public:
  explicit TLayers(TVectorDrawing* drawing);
  TLayer* Current() const { return FCurrent; }
  void SetCurrent(TLayer* layer) { FCurrent = layer; }
  // The layer of that name (letter case ignored), or a new one appended.
  TLayer* Add(const std::string& name);
  // Refuses layer 0 and a layer items still lie on, with a message.
  void Delete(int index);
  // Deletes every layer but the first (a layer still in use stays, with its message).
  void Clear();
  void Changed();
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TLayer* GetLayer(int index) const { return FItems.at(index).get(); }
  int IndexOf(const TLayer* layer) const;
  TLayer* FindByID(std::int32_t id) const;
  TLayer* FindByName(const std::string& name) const;
  bool IsUsed(const TLayer* layer) const;
  // Index 0 holds the layer with ID 0, made when there is none.
  void EnsureLayer0();
  TVectorDrawing* Drawing() const { return FDrawing; }

  void SaveToStream(base::TBinaryWriter& writer) const;
  void LoadFromStream(base::TBinaryReader& reader);
  void SaveToXML(base::TXmlNode root) const;
  void LoadFromXML(const base::TXmlNode& layersElement);

 private:
  friend class TVectorDrawing;
  // Replaces the list (loads): no change is reported.
  void Replace(std::vector<std::unique_ptr<TLayer>> layers);

  TLayer* FCurrent = nullptr;
  std::vector<std::unique_ptr<TLayer>> FItems;
  TVectorDrawing* FDrawing;
};

// ---- Selection ----

class TVectorDrawingSelSet {
 public:
  explicit TVectorDrawingSelSet(TVectorDrawing* drawing) : FDrawing(drawing) {}
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TVectorDrawingItem* GetItem(int index) const { return FItems.at(index); }
  bool Contains(const TVectorDrawingItem* item) const;
  // Puts the item in the set and sets its flag (nothing when it is already there).
  void Add(TVectorDrawingItem* item);
  void Remove(TVectorDrawingItem* item);
  void Clear();
  TVectorDrawing* Drawing() const { return FDrawing; }

 private:
  friend class TVectorDrawing;
  std::vector<TVectorDrawingItem*> FItems;
  TVectorDrawing* FDrawing;
};

// ---- Coordinate snapshots ----

class TVDICoordData {
 public:
  explicit TVDICoordData(std::int32_t id) : ID(id) {}
  virtual ~TVDICoordData() = default;
  std::int32_t ID;
};

// ---- Items ----

class TVectorDrawingItem {
 public:
  using TOnDelete = std::function<void(TVectorDrawingItem* sender, std::int32_t param)>;

  explicit TVectorDrawingItem(TVectorDrawing* drawing);
  TVectorDrawingItem(TVectorDrawing* drawing, std::int32_t id, TVDColor color);
  virtual ~TVectorDrawingItem() = default;
  TVectorDrawingItem(const TVectorDrawingItem&) = delete;
  TVectorDrawingItem& operator=(const TVectorDrawingItem&) = delete;

  virtual std::uint8_t ItemType() const = 0;
  virtual std::uint8_t DrawLevel() const = 0;
  bool IsText() const { return ItemType() == kVDIText; }
  virtual bool CanSelect() const { return true; }

  // Recomputes Box.
  virtual void CalcBox() = 0;
  virtual void DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) = 0;
  virtual void Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) = 0;
  virtual void DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) = 0;
  void DrawItem(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans, bool highlight);

  // The item's record after its type byte, and the whole record with the type byte.
  virtual void LoadFromStream(base::TBinaryReader& reader);
  virtual void SaveToStream(base::TBinaryWriter& writer) const;
  virtual void LoadFromXML(const base::TXmlNode& element);
  virtual void SaveToXML(base::TXmlNode element) const;

  virtual int GetHandleCount() const = 0;
  virtual geom::THVNVector2d GetHandle(int index) const = 0;

  // Property indexes: 0 Note, 1 Color, 2 PointSize, 3 PointStyle, 4 LineWidth, 5 LineStyle,
  // 6/7 start/end mark style, 8/9 start/end mark size, 10 FillStyle, 11 Text, 12 FontName,
  // 13 FontHeight, 14 FontStyle code, 15 Transparent, 16 BackColor, 17/18 alignments.
  // Numbers travel as decimal integers; a text that is not one raises base::EConvertError.
  virtual std::uint32_t GetPropMask() const { return 0x3; }
  // Leaves text unchanged for an index the kind does not serve.
  virtual void GetPropText(int index, std::string& text) const;
  virtual void SetPropText(int index, const std::string& text);

  // Copies the kind's fields, Color, Note, Box and Marked, and the layer when both items
  // belong to the same drawing; not the IDs.
  virtual void Assign(const TVectorDrawingItem& source);
  virtual void Accept(IVectorItemVisitor& visitor) = 0;
  // A copy added to target: it keeps this ID unless target is this item's drawing or
  // already uses it.
  TVectorDrawingItem* Clone(TVectorDrawing& target) const;
  // A copy that belongs to no drawing, with this ID.
  std::unique_ptr<TVectorDrawingItem> Clone() const;

  virtual std::unique_ptr<TVDICoordData> GetCoordData() const = 0;
  virtual void SetCoordData(const TVDICoordData& data) = 0;

  // Calls OnDelete, then removes the item from its drawing, which frees it. An item of no
  // drawing stays with its owner.
  void Delete(std::int32_t param);

  virtual bool HitTestRect(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                           double tolerance) const = 0;
  virtual bool HitTestPoint(const geom::THVNVector2d& p, double tolerance) const = 0;

  // Recomputes Box when asked, then tells the drawing.
  void Changed(bool recalc);

  TVDColor Color() const { return FColor; }
  void SetColor(TVDColor value);
  const std::string& Note() const { return FNote; }
  void SetNote(const std::string& value);
  std::int32_t ID() const { return FID; }
  void SetID(std::int32_t id) { FID = id; }
  TLayer* Layer() const { return FLayer; }
  // A layer of another drawing is refused with a message.
  void SetLayer(TLayer* layer);
  TVectorDrawing* Drawing() const { return FDrawing; }
  bool Selected() const { return FSelected; }
  std::int32_t Marked() const { return FMarked; }
  void SetMarked(std::int32_t value) { FMarked = value; }
  std::int32_t BlockTypeID() const { return FBlockTypeID; }
  void SetBlockTypeID(std::int32_t value) { FBlockTypeID = value; }
  std::int32_t BlockID() const { return FBlockID; }
  void SetBlockID(std::int32_t value) { FBlockID = value; }
  const geom::THVNBox2d& Box() const { return FBox; }
  const TOnDelete& OnDelete() const { return FOnDelete; }
  void SetOnDelete(TOnDelete handler) { FOnDelete = std::move(handler); }

 protected:
  // A new, empty item of the same kind for drawing.
  virtual std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const = 0;
  void Init(TVectorDrawing* drawing, std::int32_t id, TVDColor color);
  // The rectangle tests shared by point, circle, hatch and text: outline is the shape's
  // outline for a crossing window (none for a point).
  bool HitTestRectOutline(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                          double tolerance, const geom::THVNPolygon2d* outline) const;
  const TVDXmlKeys& XmlKeys() const;
  // Version rules of the binary and XML forms being read.
  bool ReadsVersion10() const;
  bool ReadsOldMarks() const;

  geom::THVNBox2d FBox{0, 0, 0, 0};

 private:
  friend class TVectorDrawing;
  friend class TVectorDrawingSelSet;

  TVDColor FColor = 0;
  std::string FNote;
  std::int32_t FID = 0;
  TLayer* FLayer = nullptr;
  TOnDelete FOnDelete;
  TVectorDrawing* FDrawing = nullptr;
  bool FSelected = false;
  std::int32_t FMarked = 0;
  std::int32_t FBlockTypeID = -1;
  std::int32_t FBlockID = -1;
};

// ---- Item-class registry ----

struct TVectorItemClass {
  std::uint8_t ItemType = 0;
  std::uint8_t DrawLevel = 0;
  std::function<std::unique_ptr<TVectorDrawingItem>(TVectorDrawing* drawing)> Create;
};

// Appends the class unless one of its type code is registered already.
void RegisterVectorItemClass(const TVectorItemClass& itemClass);
const TVectorItemClass* FindVectorItemClass(std::uint8_t code);
std::uint8_t MaxDrawLevel();
// Registers the seven kinds of this library: hatch, line, arc, polyline, point, circle, text.
void RegisterVectorItemClasses();

// ---- The drawing ----

class TVectorDrawing {
 public:
  using TOnItem = std::function<void(std::int32_t id)>;
  using TOnNotify = std::function<void()>;
  using TOnFilterItem =
      std::function<void(TVectorDrawing* sender, TVectorDrawingItem* item, bool& accept)>;

  explicit TVectorDrawing(TOnNotify onSelChange = {});
  ~TVectorDrawing();
  TVectorDrawing(const TVectorDrawing&) = delete;
  TVectorDrawing& operator=(const TVectorDrawing&) = delete;

  // Takes the item; answers its index. A used ID is replaced by NewID; a foreign or missing
  // layer becomes layer 0.
  int AddItem(std::unique_ptr<TVectorDrawingItem> item);
  void DeleteItem(int index);
  void RemoveItem(TVectorDrawingItem* item);
  void Clear();
  void Reset(bool clearHeader);
  int GetItemCount() const { return static_cast<int>(FItems.size()); }
  TVectorDrawingItem* GetItem(int index) const { return FItems.at(index).get(); }
  int IndexOfID(std::int32_t id) const;
  int IndexOf(const TVectorDrawingItem* item) const;
  // The ID counter stops at the top of the range instead of wrapping into used IDs.
  std::int32_t NewID() { return FNextID < INT32_MAX ? FNextID++ : FNextID; }
  void RecalcNextID();
  std::int32_t NextID() const { return FNextID; }
  void SetNextID(std::int32_t value) { FNextID = value; }

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void Changed();
  void SelectionChanged();
  void DoChange();
  void FireChange();

  std::int32_t ModifyCount() const { return FModifyCount; }
  bool GetModified() const { return FModifyCount > 0; }
  void SetModifyCount(std::int32_t value) { FModifyCount = value; }
  TVDColor BackColor() const { return FBackColor; }
  void SetBackColor(TVDColor color);
  std::int32_t DrawingWidth() const { return FDrawingWidth; }
  void SetDrawingWidth(std::int32_t value) { FDrawingWidth = value; }
  std::int32_t DrawingHeight() const { return FDrawingHeight; }
  void SetDrawingHeight(std::int32_t value) { FDrawingHeight = value; }
  const std::string& ExtData() const { return FExtData; }
  void SetExtData(std::string value) { FExtData = std::move(value); }
  const std::string& Remark() const { return FRemark; }
  void SetRemark(std::string value) { FRemark = std::move(value); }
  TLayers& Layers() { return *FLayers; }
  const TLayers& Layers() const { return *FLayers; }
  TVectorDrawingSelSet& SelSet() { return *FSelSet; }
  const TVectorDrawingSelSet& SelSet() const { return *FSelSet; }

  void SetOnItemAdded(TOnItem handler) { FOnItemAdded = std::move(handler); }
  void SetOnItemDeleted(TOnItem handler) { FOnItemDeleted = std::move(handler); }
  void SetOnSelChange(TOnNotify handler) { FOnSelChange = std::move(handler); }
  void SetOnChange(TOnNotify handler) { FOnChange = std::move(handler); }
  void SetOnFilterItem(TOnFilterItem handler) { FOnFilterItem = std::move(handler); }

  // Union of the item boxes; (0, 0, 0, 0) without items.
  geom::THVNBox2d GetExtent() const;
  // The part of the drawing area the client rectangle shows; false when they do not meet.
  bool GetDrawingBox(const geom::THVNCoordTrans& trans, const base::TPixelRect& clientRect,
                     geom::THVNBox2d& box) const;
  void Paint(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans,
             const base::TPixelRect& clientRect);
  void PaintFit(IVectorDrawDevice& dc, const base::TPixelRect& rect, int marginX, int marginY);
  // The topmost item of the given types (all when empty) that the filter accepts and the
  // point hits.
  TVectorDrawingItem* FindItemAt(const geom::THVNVector2d& point,
                                 const std::vector<std::uint8_t>& types, double tolerance);
  bool FilterItem(TVectorDrawingItem* item);

  const std::string& Version() const { return FVersion; }
  double VersionNumber() const { return FVersionNumber; }
  void SetVersion(const std::string& text);
  // -1, 0 or 1: VersionNumber against value, within 0.001.
  int CompareVersion(double value) const;
  // Chooses the XML names of this drawing's next reads and writes: long ones for "1.0" and
  // "1.1", short ones otherwise.
  void SetXMLKeyVersion(const std::string& version);
  const TVDXmlKeys& XmlKeys() const { return *FXmlKeys; }

  // A missing file raises EVDEError; a bad file answers false after its message.
  bool LoadFromFile(const std::string& fileName, bool* isXML = nullptr);
  bool LoadFromStream(base::TStream& stream, bool* isXML = nullptr);
  // Format 1 writes XML, any other value the binary form. The file is replaced atomically.
  bool SaveToFile(const std::string& fileName, std::uint8_t format, bool selectedOnly);
  bool SaveToStream(base::TStream& stream, std::uint8_t format, bool selectedOnly);

  bool LoadBinary(base::TStream& stream);
  bool SaveBinary(base::TStream& stream, bool selectedOnly);
  bool LoadXML(base::TStream& stream);
  bool SaveXML(base::TStream& stream, bool selectedOnly);

 private:
  friend class TVectorDrawingItem;
  friend class TVectorDrawingSelSet;
  friend class TLayers;

  void ReadBody(base::TBinaryReader& reader);
  void SaveXMLBody(base::TXmlNode root, bool selectedOnly);
  void LoadXMLBody(const base::TXmlNode& root);
  // The items a save writes.
  std::vector<const TVectorDrawingItem*> ItemsToSave(bool selectedOnly) const;
  // Ends every load: current version and names, fresh IDs, unmodified.
  void FinishLoad();

  TVDColor FBackColor = 0;
  std::int32_t FModifyCount = 0;
  std::int32_t FDrawingHeight = 0;
  std::int32_t FDrawingWidth = 0;
  std::string FExtData;
  std::unique_ptr<TLayers> FLayers;
  std::vector<std::unique_ptr<TVectorDrawingItem>> FItems;
  std::int32_t FNextID = 0;
  TOnItem FOnItemAdded;
  TOnItem FOnItemDeleted;
  TOnNotify FOnSelChange;
  TOnNotify FOnChange;
  std::string FRemark;
  std::unique_ptr<TVectorDrawingSelSet> FSelSet;
  bool FPendingSelChange = false;
  std::int32_t FUpdateCount = 0;
  std::string FVersion;
  double FVersionNumber = 0;
  TOnFilterItem FOnFilterItem;
  const TVDXmlKeys* FXmlKeys = nullptr;
};

// ---- Text measurement ----

// Where text outlines get their widths: a measurer for a font whose Height is the reference
// height kVDTextReferenceHeight (pixels); widths are scaled to the text's height. The GUI
// installs the one over its font metrics at start-up; until then an estimate serves (half
// the height for a narrow character, the height for a wide one).
inline constexpr int kVDTextReferenceHeight = 100;
using TVDTextMeasurerSource = std::function<base::ITextMeasurer*(const base::TTextFont& font)>;
void SetVectorTextMeasurerSource(TVDTextMeasurerSource source);
// Width of one line of text in a font of height h, in the same units as h.
double MeasureVectorTextLine(const std::string& line, const std::string& fontName,
                             std::uint8_t fontStyle, double h);

}  // namespace vde
