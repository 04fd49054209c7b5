// The binary form of a vector drawing. Integers little-endian, int16/int32 signed, uint16
// unsigned; texts are GBK bytes after a length field; a point is two float64 (x, y).
//
//   offset  size  field
//   0       1     magic length, 22
//   1       22    "TavelorixVectorDrawing" (letter case ignored on reading)
//   23      1     version length n
//   24      n     version: "1.0", "1.1" or "1.5" (always "1.5" when written)
//           4     BackColor
//           4     DrawingWidth
//           4     DrawingHeight
//           4+m   Remark: int32 length m (0 or less: empty), bytes
//           4+k   ExtData: int32 length k, bytes            (not in "1.0")
//           4     layer count, then per layer:
//                   int32 ID, byte name length, name, int32 Color, byte Visible (0/1)
//           4     item count, then per item:
//                   byte item type, int32 ID,
//                   int32 BlockTypeID, int32 BlockID        (version number above 1.45)
//                   int32 layer ID, int32 Color,
//                   int32 Note length, Note                  (not in "1.0")
//                   and the kind's own fields:
//   point    (0)  point InsertPt, int16 PointSize, byte PointStyle
//   text     (1)  uint16 length + Text, int16 FontHeight, float32 Angle, point InsertPt,
//                 byte HorzAlignment, byte VertAlignment, byte length + FontName,
//                 byte FontStyle code (0 plain, 1 bold, 2 italic, 3 both), byte Transparent,
//                 int32 BackColor
//   line kinds    int16 LineWidth, byte LineStyle, then
//                   "1.0"/"1.1": byte MarkPos, int16 MarkSize, byte MarkStyle
//                   others:      int16 StartMarkSize, int16 EndMarkSize,
//                                byte StartMarkStyle, byte EndMarkStyle
//   line     (2)  line kinds, point start, point end
//   arc      (3)  line kinds, point start, point end, float64 radius, byte arc type 0-4
//   hatch    (4)  byte FillStyle, int16 vertex count, vertices
//   circle   (5)  int16 LineWidth, byte LineStyle, point CenterPt, float64 Radius
//   polyline (6)  line kinds, int16 vertex count, vertices
//   vertex        byte arc type (0 line, 1-4 arc), float64 x, float64 y,
//                 float64 radius (arc vertices only)

#include <charconv>
#include <cmath>

#include "base/dialogs.h"
#include "base/encoding.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_items.h"
#include "polygon/vector_lines.h"

namespace vde {

namespace {

constexpr char kVDBinaryMagic[] = "TavelorixVectorDrawing";
constexpr std::size_t kVDBinaryMagicLength = 22;
// Fewest bytes a stored layer and a stored item take: counts above what is left cannot be
// true and are refused before anything is made.
constexpr std::int64_t kMinLayerBytes = 10;
constexpr std::int64_t kMinItemBytes = 13;
constexpr std::int64_t kMinVertexBytes = 17;

[[noreturn]] void BadStream() {
  RaiseVDEError(kVDBinaryFormatError);
}

void CheckLeft(base::TBinaryReader& reader, std::int64_t bytes) {
  const std::int64_t left = reader.Stream().Remaining();
  if (bytes < 0 || (left >= 0 && bytes > left)) BadStream();
}

// A GBK text of the given length, as UTF-8.
std::string ReadGbk(base::TBinaryReader& reader, std::int64_t length) {
  if (length <= 0) return {};
  CheckLeft(reader, length);
  return base::GbkToUtf8(reader.ReadBytes(static_cast<std::size_t>(length)));
}

std::string ReadGbkString(base::TBinaryReader& reader) {
  return ReadGbk(reader, reader.ReadInt32());
}

std::string ReadGbkShortString(base::TBinaryReader& reader) {
  return ReadGbk(reader, reader.ReadUInt8());
}

geom::THVNVector2d ReadPoint(base::TBinaryReader& reader) {
  const double x = reader.ReadDouble();
  const double y = reader.ReadDouble();
  return {x, y};
}

void WritePoint(base::TBinaryWriter& writer, const geom::THVNVector2d& p) {
  writer.WriteDouble(p.X);
  writer.WriteDouble(p.Y);
}

void WriteGbkString(base::TBinaryWriter& writer, const std::string& text) {
  const std::string bytes = base::Utf8ToGbk(text);
  writer.WriteInt32(static_cast<std::int32_t>(bytes.size()));
  writer.WriteBytes(bytes);
}

// A name field of one length byte: a longer name is refused, never cut or wrapped.
void WriteGbkShortString(base::TBinaryWriter& writer, const std::string& text, const char* what) {
  const std::string bytes = base::Utf8ToGbk(text);
  if (bytes.size() > 255) {
    RaiseVDEError(base::Format("%s[%s]超过255字节，无法保存", {what, text}));
  }
  writer.WriteUInt8(static_cast<std::uint8_t>(bytes.size()));
  writer.WriteBytes(bytes);
}

geom::THVNVertex2dList ReadVertices(base::TBinaryReader& reader) {
  const std::int16_t count = reader.ReadInt16();
  if (count < 0) BadStream();
  CheckLeft(reader, count * kMinVertexBytes);
  geom::THVNVertex2dList vertices;
  vertices.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::uint8_t type = reader.ReadUInt8();
    const geom::THVNVector2d p = ReadPoint(reader);
    if (type == 0) {
      vertices.push_back(geom::THVNVertex2d::Line(p));
      continue;
    }
    // Arc types end at 4; a higher code is not a vertex this form can hold.
    if (type > 4) BadStream();
    const double radius = reader.ReadDouble();
    vertices.push_back(geom::THVNVertex2d::Arc(p, static_cast<geom::THVNArcType>(type), radius));
  }
  return vertices;
}

void WriteVertices(base::TBinaryWriter& writer, const geom::THVNVertex2dList& vertices) {
  if (vertices.size() > 32767) {
    RaiseVDEError(base::Format("图元的顶点数%d超过32767，无法保存", {int(vertices.size())}));
  }
  writer.WriteInt16(static_cast<std::int16_t>(vertices.size()));
  for (const geom::THVNVertex2d& v : vertices) {
    const bool arc = v.IsArc();
    writer.WriteUInt8(arc ? static_cast<std::uint8_t>(v.ArcType) : 0);
    WritePoint(writer, v.Pt);
    if (arc) writer.WriteDouble(v.Radius);
  }
}

bool IsNumberText(const std::string& text) {
  const std::string trimmed = base::Trim(text);
  double value = 0;
  auto [ptr, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  return !trimmed.empty() && ec == std::errc() && ptr == trimmed.data() + trimmed.size();
}

}  // namespace

// ---- Drawing ----

bool TVectorDrawing::SaveBinary(base::TStream& stream, bool selectedOnly) {
  try {
    // Built in memory first, so that a refused drawing leaves the stream as it was.
    base::TMemoryStream buffer;
    base::TBinaryWriter writer(buffer);
    writer.WriteUInt8(static_cast<std::uint8_t>(kVDBinaryMagicLength));
    writer.WriteBytes(kVDBinaryMagic);
    writer.WriteShortString(base::Utf8ToGbk(FVersion));
    writer.WriteInt32(FBackColor);
    writer.WriteInt32(FDrawingWidth);
    writer.WriteInt32(FDrawingHeight);
    WriteGbkString(writer, FRemark);
    WriteGbkString(writer, FExtData);
    FLayers->SaveToStream(writer);
    const std::vector<const TVectorDrawingItem*> items = ItemsToSave(selectedOnly);
    writer.WriteInt32(static_cast<std::int32_t>(items.size()));
    for (const TVectorDrawingItem* item : items) item->SaveToStream(writer);
    stream.WriteBuffer(buffer.Data(), static_cast<std::size_t>(buffer.Size()));
    return true;
  } catch (const std::exception& e) {
    base::ShowError(e.what());
    return false;
  }
}

bool TVectorDrawing::LoadBinary(base::TStream& stream) {
  Reset(false);
  BeginUpdate();
  bool ok = true;
  try {
    base::TBinaryReader reader(stream);
    if (reader.ReadUInt8() != kVDBinaryMagicLength) BadStream();
    const std::string magic = reader.ReadBytes(kVDBinaryMagicLength);
    if (!base::SameText(magic, kVDBinaryMagic)) BadStream();
    SetVersion(base::GbkToUtf8(reader.ReadShortString()));
    ReadBody(reader);
  } catch (const std::exception& e) {
    ok = false;
    // Whatever broke the reading, the user learns that the stream is not a drawing.
    const EVDEError* own = dynamic_cast<const EVDEError*>(&e);
    base::ShowError(own ? own->Message() : std::string(kVDBinaryFormatError));
    try {
      Clear();
    } catch (...) {
      FItems.clear();
    }
  }
  FinishLoad();
  EndUpdate();
  return ok;
}

void TVectorDrawing::ReadBody(base::TBinaryReader& reader) {
  FBackColor = reader.ReadInt32();
  FDrawingWidth = reader.ReadInt32();
  FDrawingHeight = reader.ReadInt32();
  FRemark = ReadGbkString(reader);
  FExtData = FVersion == "1.0" ? std::string() : ReadGbkString(reader);
  FLayers->LoadFromStream(reader);
  const std::int32_t count = reader.ReadInt32();
  if (count < 0) BadStream();
  CheckLeft(reader, std::int64_t(count) * kMinItemBytes);
  // The version decides how items read; a version that is no number cannot.
  if (count > 0 && !IsNumberText(FVersion)) BadStream();
  for (std::int32_t i = 0; i < count; ++i) {
    const TVectorItemClass* itemClass = FindVectorItemClass(reader.ReadUInt8());
    if (!itemClass) BadStream();
    std::unique_ptr<TVectorDrawingItem> item = itemClass->Create(this);
    item->LoadFromStream(reader);
    item->Changed(true);
    FItems.push_back(std::move(item));
  }
}

// ---- Layers ----

void TLayers::SaveToStream(base::TBinaryWriter& writer) const {
  writer.WriteInt32(GetCount());
  for (const auto& layer : FItems) {
    writer.WriteInt32(layer->ID());
    WriteGbkShortString(writer, layer->Name(), "图层名");
    writer.WriteInt32(layer->Color());
    writer.WriteUInt8(layer->Visible() ? 1 : 0);
  }
}

void TLayers::LoadFromStream(base::TBinaryReader& reader) {
  const std::int32_t count = reader.ReadInt32();
  if (count < 0) BadStream();
  CheckLeft(reader, std::int64_t(count) * kMinLayerBytes);
  std::vector<std::unique_ptr<TLayer>> layers;
  layers.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t id = reader.ReadInt32();
    std::string name = ReadGbkShortString(reader);
    const TVDColor color = reader.ReadInt32();
    const bool visible = reader.ReadUInt8() != 0;
    layers.push_back(std::make_unique<TLayer>(this, id, std::move(name), color, visible));
  }
  Replace(std::move(layers));
}

// ---- Items ----

void TVectorDrawingItem::SaveToStream(base::TBinaryWriter& writer) const {
  writer.WriteUInt8(ItemType());
  writer.WriteInt32(FID);
  writer.WriteInt32(FBlockTypeID);
  writer.WriteInt32(FBlockID);
  writer.WriteInt32(FLayer ? FLayer->ID() : 0);
  writer.WriteInt32(FColor);
  WriteGbkString(writer, FNote);
}

void TVectorDrawingItem::LoadFromStream(base::TBinaryReader& reader) {
  FID = reader.ReadInt32();
  if (FDrawing && FDrawing->VersionNumber() > 1.45) {
    FBlockTypeID = reader.ReadInt32();
    FBlockID = reader.ReadInt32();
  }
  const std::int32_t layerID = reader.ReadInt32();
  if (FDrawing) {
    TLayer* layer = FDrawing->Layers().FindByID(layerID);
    FLayer = layer ? layer : FDrawing->Layers().GetLayer(0);
  }
  FColor = reader.ReadInt32();
  if (!ReadsVersion10()) FNote = ReadGbkString(reader);
}

void TVectorPoint::SaveToStream(base::TBinaryWriter& writer) const {
  TVectorDrawingItem::SaveToStream(writer);
  WritePoint(writer, FInsertPt);
  writer.WriteInt16(FPointSize);
  writer.WriteUInt8(FPointStyle);
}

void TVectorPoint::LoadFromStream(base::TBinaryReader& reader) {
  TVectorDrawingItem::LoadFromStream(reader);
  FInsertPt = ReadPoint(reader);
  FPointSize = reader.ReadInt16();
  FPointStyle = reader.ReadUInt8();
}

void TVectorText::SaveToStream(base::TBinaryWriter& writer) const {
  TVectorDrawingItem::SaveToStream(writer);
  const std::string text = base::Utf8ToGbk(FText);
  if (text.size() > 65535) {
    RaiseVDEError(base::Format("文字超过65535字节，无法保存：%s", {base::Utf8Prefix(FText, 20)}));
  }
  writer.WriteUInt16(static_cast<std::uint16_t>(text.size()));
  writer.WriteBytes(text);
  writer.WriteInt16(FFontHeight);
  writer.WriteFloat(FAngle);
  WritePoint(writer, FInsertPt);
  writer.WriteUInt8(FHorzAlignment);
  writer.WriteUInt8(FVertAlignment);
  WriteGbkShortString(writer, FFontName, "字体名");
  writer.WriteUInt8(FontStyleToCode(FFontStyle));
  writer.WriteUInt8(FTransparent ? 1 : 0);
  writer.WriteInt32(FBackColor);
}

void TVectorText::LoadFromStream(base::TBinaryReader& reader) {
  TVectorDrawingItem::LoadFromStream(reader);
  FText = ReadGbk(reader, reader.ReadUInt16());
  FFontHeight = reader.ReadInt16();
  FAngle = reader.ReadFloat();
  FInsertPt = ReadPoint(reader);
  FHorzAlignment = reader.ReadUInt8();
  FVertAlignment = reader.ReadUInt8();
  FFontName = ReadGbkShortString(reader);
  FFontStyle = CodeToFontStyle(reader.ReadUInt8());
  FTransparent = reader.ReadUInt8() != 0;
  FBackColor = reader.ReadInt32();
}

void TVectorCircle::SaveToStream(base::TBinaryWriter& writer) const {
  TVectorDrawingItem::SaveToStream(writer);
  writer.WriteInt16(FLineWidth);
  writer.WriteUInt8(FLineStyle);
  WritePoint(writer, FCircle.Center());
  writer.WriteDouble(FCircle.Radius());
}

void TVectorCircle::LoadFromStream(base::TBinaryReader& reader) {
  TVectorDrawingItem::LoadFromStream(reader);
  FLineWidth = reader.ReadInt16();
  FLineStyle = reader.ReadUInt8();
  const geom::THVNVector2d center = ReadPoint(reader);
  FCircle = geom::THVNCircle2d(center, reader.ReadDouble());
}

void TVectorHatch::SaveToStream(base::TBinaryWriter& writer) const {
  TVectorDrawingItem::SaveToStream(writer);
  writer.WriteUInt8(FFillStyle);
  WriteVertices(writer, FPolygon.Vertices());
}

void TVectorHatch::LoadFromStream(base::TBinaryReader& reader) {
  TVectorDrawingItem::LoadFromStream(reader);
  FFillStyle = reader.ReadUInt8();
  FPolygon = geom::THVNPolygon2d(ReadVertices(reader));
}

void TVectorLineBase::SaveToStream(base::TBinaryWriter& writer) const {
  TVectorDrawingItem::SaveToStream(writer);
  writer.WriteInt16(FLineWidth);
  writer.WriteUInt8(FLineStyle);
  writer.WriteInt16(FStartMarkSize);
  writer.WriteInt16(FEndMarkSize);
  writer.WriteUInt8(FStartMarkStyle);
  writer.WriteUInt8(FEndMarkStyle);
}

void TVectorLineBase::LoadFromStream(base::TBinaryReader& reader) {
  TVectorDrawingItem::LoadFromStream(reader);
  FLineWidth = reader.ReadInt16();
  FLineStyle = reader.ReadUInt8();
  if (ReadsOldMarks()) {
    const std::uint8_t markPos = reader.ReadUInt8();
    const std::int16_t markSize = reader.ReadInt16();
    const std::uint8_t markStyle = reader.ReadUInt8();
    ApplyOldMarks(markPos, markSize, markStyle);
  } else {
    FStartMarkSize = reader.ReadInt16();
    FEndMarkSize = reader.ReadInt16();
    FStartMarkStyle = reader.ReadUInt8();
    FEndMarkStyle = reader.ReadUInt8();
  }
}

void TVectorLine::SaveToStream(base::TBinaryWriter& writer) const {
  TVectorLineBase::SaveToStream(writer);
  WritePoint(writer, FStart);
  WritePoint(writer, FEnd);
}

void TVectorLine::LoadFromStream(base::TBinaryReader& reader) {
  TVectorLineBase::LoadFromStream(reader);
  FStart = ReadPoint(reader);
  FEnd = ReadPoint(reader);
}

void TVectorArc::SaveToStream(base::TBinaryWriter& writer) const {
  TVectorLine::SaveToStream(writer);
  writer.WriteDouble(FRadius);
  writer.WriteUInt8(FArcType);
}

void TVectorArc::LoadFromStream(base::TBinaryReader& reader) {
  TVectorLine::LoadFromStream(reader);
  FRadius = reader.ReadDouble();
  FArcType = reader.ReadUInt8();
  if (FArcType > 4) BadStream();
  if (FArcType == 0) FRadius = 0;
}

void TVectorPolyline::SaveToStream(base::TBinaryWriter& writer) const {
  TVectorLineBase::SaveToStream(writer);
  WriteVertices(writer, FVertices.Vertices());
}

void TVectorPolyline::LoadFromStream(base::TBinaryReader& reader) {
  TVectorLineBase::LoadFromStream(reader);
  FVertices = geom::THVNLines2d(ReadVertices(reader));
  RebuildCache();
}

}  // namespace vde
