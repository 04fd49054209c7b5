// The XML form of a vector drawing:
//
//   <?xml ...?>
//   <TavelorixVectorDrawing Version="1.5" BackColor=".." DrawingWidth=".." DrawingHeight="..">
//     <Remark>..</Remark> <ExtData>..</ExtData>
//     <Layers><Layer LID=".." LayerName="Base64" LayerColor=".." LayerVisible=".."/>..</Layers>
//     <DrawingItems><DI DIT="type" ID=".." BlockTypeID=".." BlcokID=".." LID=".." Cl=".."
//                       ...the kind's attributes...>Note</DI>..</DrawingItems>
//   </TavelorixVectorDrawing>
//
// Documents of versions "1.0" and "1.1" use the long names (Item, ItemType, LayerID, ...);
// texts are Base64 from version 1.3 on, font and layer names from 1.4 on.

#include <limits>

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/xml.h"
#include "polygon/vde_utils.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_items.h"
#include "polygon/vector_lines.h"

namespace vde {

namespace {

// Gives 0 both for a missing attribute and for a number outside 32 bits, so callers can't tell
// either from a stored 0. For example 4294967295 comes back as 0, not as -1, while -2147483648
// still passes unchanged.
std::int32_t AttrInt32(const base::TXmlNode& node, const char* name) {
  const std::int64_t value = node.AttributeInt(name, 0);
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return static_cast<std::int32_t>(value);
}

// Reads what SetAttrFloat writes. ParseVDEFloat and FormatVDEFloat must agree on the number
// format, or saved radii and angles won't read back.
double AttrFloat(const base::TXmlNode& node, const char* name) {
  return ParseVDEFloat(node.Attribute(name));
}

void SetAttrFloat(base::TXmlNode& node, const char* name, double value) {
  node.SetAttribute(name, FormatVDEFloat(value));
}

}  // namespace

// ---- Drawing ----

bool TVectorDrawing::SaveXML(base::TStream& stream, bool selectedOnly) {
  // The whole text is built in memory before the stream is cut to zero, so a failure while
  // building leaves the stream's old content in place. Exceptions derived from std::exception end
  // here as false, with no message shown.
  try {
    base::TXmlDocument document;
    base::TXmlNode root = document.CreateRoot(kVDXmlRoot);
    SaveXMLBody(root, selectedOnly);
    const std::string text = document.SaveToString();
    stream.SetSize(0);
    stream.SetPosition(0);
    stream.WriteBuffer(text.data(), text.size());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Layers are written in full even when selectedOnly limits the items, so the layer IDs that the
// saved items carry can be found again on loading. The nodes are passed by value, yet what is set
// on them lands in the caller's document.
void TVectorDrawing::SaveXMLBody(base::TXmlNode root, bool selectedOnly) {
  const TVDXmlKeys& keys = XmlKeys();
  root.SetAttribute(kVDXmlVersion, FVersion);
  root.SetAttributeInt(kVDXmlBackColor, FBackColor);
  root.SetAttributeInt(kVDXmlDrawingWidth, FDrawingWidth);
  root.SetAttributeInt(kVDXmlDrawingHeight, FDrawingHeight);
  root.AddChild(kVDXmlRemark).SetText(FRemark);
  root.AddChild(kVDXmlExtData).SetText(FExtData);
  FLayers->SaveToXML(root);
  base::TXmlNode items = root.AddChild(kVDXmlDrawingItems);
  for (const TVectorDrawingItem* item : ItemsToSave(selectedOnly)) {
    item->SaveToXML(items.AddChild(keys.Item));
  }
}

bool TVectorDrawing::LoadXML(base::TStream& stream) {
  try {
    // Reading starts at the stream's current position and takes all that is left, so a caller must
    // place the stream at the start of the XML. With nothing left the parser gets an empty text.
    const std::int64_t left = stream.Remaining();
    std::string text;
    if (left > 0) {
      text.resize(static_cast<std::size_t>(left));
      stream.ReadBuffer(text.data(), text.size(), "XML");
    }
    base::TXmlDocument document;
    document.LoadFromString(text);
    const base::TXmlNode root = document.DocumentElement();
    // The root name is compared without regard to case. Nothing in the drawing has changed up to
    // this point; LoadXMLBody is the step that replaces its content.
    if (!root || !base::SameText(root.Name(), kVDXmlRoot)) RaiseVDEError(kVDXmlFormatError);
    LoadXMLBody(root);
    return true;
  } catch (const std::exception& e) {
    // An EVDEError shows its own message; for other exceptions, such as those of the parser or the
    // stream, the user sees the general format message instead.
    const EVDEError* own = dynamic_cast<const EVDEError*>(&e);
    base::ShowError(own ? own->Message() : std::string(kVDXmlFormatError));
    // A failed load leaves an empty drawing, not the former one. LoadXMLBody has cleared up
    // already if it was the one to fail, but a failure before it, such as a wrong root, still
    // finds the old items here. If Clear itself throws, at least the items are dropped.
    try {
      Clear();
    } catch (...) {
      FItems.clear();
    }
    // After a failure inside LoadXMLBody this is the second FinishLoad in a row, so FinishLoad
    // must bear being called twice.
    FinishLoad();
    return false;
  }
}

// Replaces the drawing's content with that of the root. BeginUpdate is matched by one EndUpdate on
// both ways out, and FinishLoad runs before it each time. Errors are passed on to LoadXML, which
// reports them.
void TVectorDrawing::LoadXMLBody(const base::TXmlNode& root) {
  BeginUpdate();
  try {
    Clear();
    // The version comes first because all later reading depends on it: it selects the attribute
    // names that XmlKeys returns and decides whether names and texts are decoded. Fetching the
    // keys before SetXMLKeyVersion could look for the wrong names.
    SetVersion(root.Attribute(kVDXmlVersion));
    SetXMLKeyVersion(FVersion);
    const TVDXmlKeys& keys = XmlKeys();
    FBackColor = AttrInt32(root, kVDXmlBackColor);
    FDrawingWidth = AttrInt32(root, kVDXmlDrawingWidth);
    FDrawingHeight = AttrInt32(root, kVDXmlDrawingHeight);
    const base::TXmlNode remark = root.FindChild(kVDXmlRemark);
    FRemark = remark ? remark.Text() : std::string();
    const base::TXmlNode extData = root.FindChild(kVDXmlExtData);
    FExtData = extData ? extData.Text() : std::string();
    // Layers must be loaded before the items, since each item looks up its layer by ID while it
    // loads.
    FLayers->LoadFromXML(root.FindChild(kVDXmlLayers));
    if (const base::TXmlNode items = root.FindChild(kVDXmlDrawingItems)) {
      for (const base::TXmlNode& element : items.ChildNodes()) {
        // The type is checked as a wide number before it is narrowed to a byte. A missing
        // attribute gives -1 and is refused, and 300 is refused too, where a bare cast would turn
        // it into type 44. One unknown type fails the whole document, not just that item.
        const std::int64_t type = element.AttributeInt(keys.ItemType, -1);
        const TVectorItemClass* itemClass =
            type >= 0 && type <= 255 ? FindVectorItemClass(static_cast<std::uint8_t>(type))
                                     : nullptr;
        if (!itemClass) RaiseVDEError(kVDXmlFormatError);
        // The item belongs to the local pointer until it is fully read, so an exception in
        // LoadFromXML frees it and no half-read item enters FItems. The order of elements becomes
        // the order of the items.
        std::unique_ptr<TVectorDrawingItem> item = itemClass->Create(this);
        item->LoadFromXML(element);
        item->Changed(true);
        FItems.push_back(std::move(item));
      }
    }
  } catch (...) {
    // Items read so far are thrown away with the rest. The inner catch keeps a failing Clear from
    // skipping FinishLoad and EndUpdate or replacing the error that is rethrown.
    try {
      Clear();
    } catch (...) {
      FItems.clear();
    }
    FinishLoad();
    EndUpdate();
    throw;
  }
  FinishLoad();
  EndUpdate();
}

// ---- Layers ----

void TLayers::SaveToXML(base::TXmlNode root) const {
  // A list without a drawing has no version to go by, so it uses the short names and encoded layer
  // names. LoadFromXML makes the same two choices, and the two must stay in step: version 1.3 has
  // plain layer names, 1.4 and 1.5 encoded ones.
  const TVDXmlKeys& keys = FDrawing ? FDrawing->XmlKeys() : ShortXmlKeys();
  const bool encode = !FDrawing || FDrawing->CompareVersion(1.4) >= 0;
  base::TXmlNode layers = root.AddChild(kVDXmlLayers);
  for (const auto& layer : FItems) {
    base::TXmlNode element = layers.AddChild(kVDXmlLayer);
    element.SetAttributeInt(keys.LayerID, layer->ID());
    element.SetAttribute(kVDXmlLayerName, EncodeXMLText(encode, layer->Name()));
    element.SetAttributeInt(kVDXmlLayerColor, layer->Color());
    element.SetAttributeBool(kVDXmlLayerVisible, layer->Visible());
  }
}

void TLayers::LoadFromXML(const base::TXmlNode& layersElement) {
  const TVDXmlKeys& keys = FDrawing ? FDrawing->XmlKeys() : ShortXmlKeys();
  const bool decode = !FDrawing || FDrawing->CompareVersion(1.4) >= 0;
  // The new layers are gathered apart and handed to Replace in one go, so an exception midway
  // leaves the present list as it was. Without a Layers element Replace gets an empty list.
  std::vector<std::unique_ptr<TLayer>> layers;
  if (layersElement) {
    // Element names aren't checked: each child counts as a layer. One without a visibility
    // attribute is read as hidden.
    for (const base::TXmlNode& element : layersElement.ChildNodes()) {
      layers.push_back(std::make_unique<TLayer>(
          this, AttrInt32(element, keys.LayerID),
          DecodeXMLText(decode, element.Attribute(kVDXmlLayerName)),
          AttrInt32(element, kVDXmlLayerColor), element.AttributeBool(kVDXmlLayerVisible, false)));
    }
  }
  Replace(std::move(layers));
}

// ---- Items ----

void TVectorDrawingItem::SaveToXML(base::TXmlNode element) const {
  const TVDXmlKeys& keys = XmlKeys();
  element.SetAttributeInt(keys.ItemType, ItemType());
  element.SetAttributeInt(keys.ID, FID);
  element.SetAttributeInt(kVDXmlBlockTypeID, FBlockTypeID);
  element.SetAttributeInt(kVDXmlBlockID, FBlockID);
  // An item with no layer is stored with layer ID 0.
  element.SetAttributeInt(keys.LayerID, FLayer ? FLayer->ID() : 0);
  element.SetAttributeInt(keys.Color, FColor);
  // The note is the element's own text, not an attribute, and an empty one writes nothing.
  if (!FNote.empty()) element.SetText(FNote);
}

// Reads the common part. It must run before a kind reads its own attributes, as the overrides do.
void TVectorDrawingItem::LoadFromXML(const base::TXmlNode& element) {
  const TVDXmlKeys& keys = XmlKeys();
  FID = AttrInt32(element, keys.ID);
  // Unlike the other numbers, the two block IDs keep their present value when the attribute is
  // absent instead of turning into 0.
  if (element.HasAttribute(kVDXmlBlockTypeID)) {
    FBlockTypeID = AttrInt32(element, kVDXmlBlockTypeID);
  }
  if (element.HasAttribute(kVDXmlBlockID)) FBlockID = AttrInt32(element, kVDXmlBlockID);
  if (FDrawing) {
    // An ID that matches no layer falls back to GetLayer(0), so a stray ID doesn't fail the load.
    // An item without a drawing has no list to search and keeps its FLayer.
    TLayer* layer = FDrawing->Layers().FindByID(AttrInt32(element, keys.LayerID));
    FLayer = layer ? layer : FDrawing->Layers().GetLayer(0);
  }
  FColor = AttrInt32(element, keys.Color);
  FNote = element.Text();
}

void TVectorPoint::SaveToXML(base::TXmlNode element) const {
  TVectorDrawingItem::SaveToXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  element.SetAttribute(keys.InsertPt, VectorToText(FInsertPt));
  element.SetAttributeInt(keys.PointSize, FPointSize);
  element.SetAttributeInt(keys.PointStyle, FPointStyle);
}

// The base call also reads the shared attributes; the point's own ones may follow in any order, as
// none depends on another.
void TVectorPoint::LoadFromXML(const base::TXmlNode& element) {
  TVectorDrawingItem::LoadFromXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  FPointSize = static_cast<std::int16_t>(AttrInt32(element, keys.PointSize));
  FPointStyle = static_cast<std::uint8_t>(AttrInt32(element, keys.PointStyle));
  FInsertPt = TextToVector(element.Attribute(keys.InsertPt));
}

void TVectorCircle::SaveToXML(base::TXmlNode element) const {
  TVectorDrawingItem::SaveToXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  element.SetAttributeInt(keys.LineWidth, FLineWidth);
  element.SetAttributeInt(keys.LineStyle, FLineStyle);
  element.SetAttribute(keys.CenterPt, VectorToText(FCircle.Center()));
  SetAttrFloat(element, keys.Radius, FCircle.Radius());
}

void TVectorCircle::LoadFromXML(const base::TXmlNode& element) {
  TVectorDrawingItem::LoadFromXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  FLineWidth = static_cast<std::int16_t>(AttrInt32(element, keys.LineWidth));
  FLineStyle = static_cast<std::uint8_t>(AttrInt32(element, keys.LineStyle));
  // Centre and radius are stored as two attributes but replace the circle as one value.
  FCircle = geom::THVNCircle2d(TextToVector(element.Attribute(keys.CenterPt)),
                               AttrFloat(element, keys.Radius));
}

void TVectorHatch::SaveToXML(base::TXmlNode element) const {
  TVectorDrawingItem::SaveToXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  element.SetAttributeInt(keys.FillStyle, FFillStyle);
  // The outline is stored as a single attribute holding the list of vertices, and loading builds a
  // new polygon from that list.
  element.SetAttribute(keys.XPoly, VerticesToText(FPolygon.Vertices()));
}

void TVectorHatch::LoadFromXML(const base::TXmlNode& element) {
  TVectorDrawingItem::LoadFromXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  FFillStyle = static_cast<std::uint8_t>(AttrInt32(element, keys.FillStyle));
  FPolygon = geom::THVNPolygon2d(TextToVertices(element.Attribute(keys.XPoly)));
}

void TVectorText::SaveToXML(base::TXmlNode element) const {
  TVectorDrawingItem::SaveToXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  element.SetAttribute(keys.Text, EncodeXMLText(true, FText));
  SetAttrFloat(element, keys.Angle, FAngle);
  element.SetAttributeInt(keys.FontHeight, FFontHeight);
  element.SetAttribute(keys.FontName, EncodeXMLText(true, FFontName));
  // The font style is stored as a number made by FontStyleToCode. CodeToFontStyle has to remain
  // its exact inverse.
  element.SetAttributeInt(keys.FontStyle, FontStyleToCode(FFontStyle));
  element.SetAttributeInt(keys.TextBackColor, FBackColor);
  element.SetAttributeBool(keys.Transparent, FTransparent);
  element.SetAttributeInt(keys.HorzAlignment, FHorzAlignment);
  element.SetAttributeInt(keys.VertAlignment, FVertAlignment);
  element.SetAttribute(keys.InsertPt, VectorToText(FInsertPt));
}

void TVectorText::LoadFromXML(const base::TXmlNode& element) {
  TVectorDrawingItem::LoadFromXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  const TVectorDrawing* drawing = Drawing();
  // Text and font name switched to Base64 at different versions, so each has its own test. In a
  // 1.3 document the text is decoded and the font name is taken as it stands; from 1.4 on both are
  // decoded. A text without a drawing decodes both, which is the form SaveToXML writes.
  const bool textBase64 = !drawing || drawing->CompareVersion(1.3) >= 0;
  const bool nameBase64 = !drawing || drawing->CompareVersion(1.4) >= 0;
  FText = DecodeXMLText(textBase64, element.Attribute(keys.Text));
  // The angle is kept as a float, so digits beyond that precision in the attribute are lost on
  // loading.
  FAngle = static_cast<float>(AttrFloat(element, keys.Angle));
  FFontHeight = static_cast<std::int16_t>(AttrInt32(element, keys.FontHeight));
  FFontName = DecodeXMLText(nameBase64, element.Attribute(keys.FontName));
  FFontStyle = CodeToFontStyle(static_cast<std::uint8_t>(AttrInt32(element, keys.FontStyle)));
  FBackColor = AttrInt32(element, keys.TextBackColor);
  FTransparent = element.AttributeBool(keys.Transparent, false);
  FHorzAlignment = static_cast<std::uint8_t>(AttrInt32(element, keys.HorzAlignment));
  FVertAlignment = static_cast<std::uint8_t>(AttrInt32(element, keys.VertAlignment));
  FInsertPt = TextToVector(element.Attribute(keys.InsertPt));
}

// Adds the pen and the mark at each end, shared by the line kinds; the geometry is left to the
// derived classes.
void TVectorLineBase::SaveToXML(base::TXmlNode element) const {
  TVectorDrawingItem::SaveToXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  element.SetAttributeInt(keys.LineWidth, FLineWidth);
  element.SetAttributeInt(keys.LineStyle, FLineStyle);
  element.SetAttributeInt(keys.StartMarkStyle, FStartMarkStyle);
  element.SetAttributeInt(keys.EndMarkStyle, FEndMarkStyle);
  element.SetAttributeInt(keys.StartMarkSize, FStartMarkSize);
  element.SetAttributeInt(keys.EndMarkSize, FEndMarkSize);
}

void TVectorLineBase::LoadFromXML(const base::TXmlNode& element) {
  TVectorDrawingItem::LoadFromXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  FLineWidth = static_cast<std::int16_t>(AttrInt32(element, keys.LineWidth));
  FLineStyle = static_cast<std::uint8_t>(AttrInt32(element, keys.LineStyle));
  // Older documents describe marks by one position, size and style instead of a style and size per
  // end. Their three names are fixed here and don't come from the key table, and ApplyOldMarks
  // turns them into the line's marks.
  if (ReadsOldMarks()) {
    ApplyOldMarks(AttrInt32(element, "MarkPos"),
                  static_cast<std::int16_t>(AttrInt32(element, "MarkSize")),
                  static_cast<std::uint8_t>(AttrInt32(element, "MarkStyle")));
  } else {
    FStartMarkStyle = static_cast<std::uint8_t>(AttrInt32(element, keys.StartMarkStyle));
    FEndMarkStyle = static_cast<std::uint8_t>(AttrInt32(element, keys.EndMarkStyle));
    FStartMarkSize = static_cast<std::int16_t>(AttrInt32(element, keys.StartMarkSize));
    FEndMarkSize = static_cast<std::int16_t>(AttrInt32(element, keys.EndMarkSize));
  }
}

void TVectorLine::SaveToXML(base::TXmlNode element) const {
  TVectorLineBase::SaveToXML(element);
  element.SetAttribute(XmlKeys().Line, LineToText(FStart, FEnd));
}

// The end points share one attribute, and TextToLine fills both fields from it.
void TVectorLine::LoadFromXML(const base::TXmlNode& element) {
  TVectorLineBase::LoadFromXML(element);
  TextToLine(element.Attribute(XmlKeys().Line), FStart, FEnd);
}

// An arc is stored as a line plus radius and type, so it reuses the line's end points through
// TVectorLine.
void TVectorArc::SaveToXML(base::TXmlNode element) const {
  TVectorLine::SaveToXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  SetAttrFloat(element, keys.Radius, FRadius);
  element.SetAttributeInt(keys.LineType, FArcType);
}

void TVectorArc::LoadFromXML(const base::TXmlNode& element) {
  TVectorLine::LoadFromXML(element);
  const TVDXmlKeys& keys = XmlKeys();
  // The range is tested before the cast because a cast alone could make a wrong type look valid:
  // 257 would become 1.
  const std::int32_t type = AttrInt32(element, keys.LineType);
  // Arc types end at 4; anything else is read as a straight arc.
  FArcType = type >= 0 && type <= 4 ? static_cast<std::uint8_t>(type) : 0;
  // The type must be known first, as type 0 ignores any stored radius and sets it to 0.
  FRadius = FArcType != 0 ? AttrFloat(element, keys.Radius) : 0;
}

void TVectorPolyline::SaveToXML(base::TXmlNode element) const {
  TVectorLineBase::SaveToXML(element);
  element.SetAttribute(XmlKeys().Polyline, VerticesToText(FVertices.Vertices()));
}

void TVectorPolyline::LoadFromXML(const base::TXmlNode& element) {
  TVectorLineBase::LoadFromXML(element);
  FVertices = geom::THVNLines2d(TextToVertices(element.Attribute(XmlKeys().Polyline)));
  // Has to follow the assignment, since the cache is rebuilt from the new vertices.
  RebuildCache();
}

}  // namespace vde
