#include "cad/cadi_file.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/encoding.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/xml.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layers.h"
#include "geom/curve.h"
#include "geom/vector2d.h"
#include "model/core/model_exception.h"

namespace mxt {

namespace {

// The least an object record takes: its type, colour and two layer handles, then a line's
// width, style and curve length (a text takes more).
constexpr std::int64_t kCADIObjectMinBytes = 4 + 4 + 4 + 4 + 8 + 4 + 4;
// A version text longer than this is no version.
constexpr std::int32_t kCADIMaxVersionBytes = 64;

class ECADIFileError : public base::Exception {
 public:
  using base::Exception::Exception;
};

// The drawing as it was before a load: each layer's object count and Visible byte, and the
// number of layers, so that a failed load takes back what it added.
class TCADIDrawingMark {
 public:
  explicit TCADIDrawingMark(TMXTCADLayers& layers) : FLayers(layers) {
    for (int i = 0; i < layers.GetCount(); ++i) {
      FObjects.push_back(layers.GetItem(i)->GetCount());
      FVisible.push_back(layers.GetItem(i)->GetVisible());
    }
  }
  void Restore() {
    // Objects first: a new object may name a new layer as its origin.
    for (int i = 0; i < FLayers.GetCount(); ++i) {
      TMXTCADLayer* layer = FLayers.GetItem(i);
      const int keep = i < static_cast<int>(FObjects.size()) ? FObjects[i] : 0;
      while (layer->GetCount() > keep) layer->GetEdo(layer->GetCount() - 1)->Delete();
      if (i < static_cast<int>(FVisible.size())) layer->SetVisible(FVisible[i]);
    }
    FLayers.DeleteLayersFrom(static_cast<int>(FObjects.size()));
  }

 private:
  TMXTCADLayers& FLayers;
  std::vector<int> FObjects;
  std::vector<std::uint8_t> FVisible;
};

// Coordinates and sizes beyond a million kilometres are no drawing's; sizes derived from
// them (a text's width) stay finite.
constexpr double kCADIMaxMagnitude = 1e12;

bool SaneValue(double v) {
  return std::isfinite(v) && std::fabs(v) <= kCADIMaxMagnitude;
}

bool FinitePoint(const geom::THVNVector2d& p) {
  return SaneValue(p.X) && SaneValue(p.Y);
}

// What the object form cannot refuse on its own: points and sizes that are not numbers or
// are out of all measure (a box does not show every such point: comparisons with one are
// false).
void CheckLoadedObject(const TMXTCADElementDrawObj& edo) {
  if (const auto* line = dynamic_cast<const TMXTCADLineEDO*>(&edo)) {
    const geom::THVNCustomLine2d* curve = line->GetLine();
    const auto* arc = dynamic_cast<const geom::THVNArc2d*>(curve);
    if (curve && (!FinitePoint(curve->StartPt()) || !FinitePoint(curve->EndPt()) ||
                  (arc && !SaneValue(arc->Radius()))))
      throw ECADIFileError("CAD线的坐标不是有效的数");
    if (!SaneValue(line->GetLineWidth())) throw ECADIFileError("CAD线的线宽不是有效的数");
  } else if (const auto* text = dynamic_cast<const TMXTCADTextEDO*>(&edo)) {
    if (!FinitePoint(text->GetPosition()) || !SaneValue(text->GetHeight()) ||
        !std::isfinite(text->GetAngle()))
      throw ECADIFileError("CAD文字的位置、高度或角度不是有效的数");
  }
}

std::unique_ptr<TMXTCADElementDrawObj> NewObjectOfType(std::int64_t edoType,
                                                       const std::string& shown) {
  std::unique_ptr<TMXTCADElementDrawObj> edo;
  if (edoType == cadedo::Line || edoType == cadedo::Text)
    edo = MXTCADElementDrawObj::CreateByEDOType(static_cast<std::int32_t>(edoType));
  if (!edo) throw ECADIFileError(base::Format(kMsgCADIUnknownType, {shown}));
  return edo;
}

// Calls f for every line and text, layer by layer in list order.
template <class F>
void ForEachStoredObject(TMXTCADEdoContainer& container, F f) {
  TMXTCADLayers& layers = *container.GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i)
    for (TMXTCADElementDrawObj* edo : layers.GetItem(i)->GetEdoList())
      if (edo->GetEDOType() == cadedo::Line || edo->GetEDOType() == cadedo::Text) f(*edo);
}

// The bytes of the form, raising on failure.
std::string FormBytes(bool asXML, TMXTCADEdoContainer& container) {
  if (asXML) {
    base::TXmlDocument document;
    base::TXmlNode root = document.CreateRoot("CADI");
    TMXTCADIOperator::SaveToXML(root, container);
    return document.SaveToString();
  }
  base::TMemoryStream bytes;
  TMXTCADIOperator::SaveToBinary(bytes, container);
  return bytes.TakeString();
}

std::string ReadRest(base::TStream& stream) {
  const std::int64_t left = stream.Remaining();
  if (left > kCADIMaxFileBytes)
    throw ECADIFileError(base::Format(kMsgCADITooLarge, {left, kCADIMaxFileBytes}));
  if (left >= 0) return base::TBinaryReader(stream).ReadBytes(static_cast<std::size_t>(left));
  // A stream that cannot tell its size is read in pieces up to the bound.
  std::string text;
  char piece[65536];
  while (std::size_t got = stream.Read(piece, sizeof piece)) {
    text.append(piece, got);
    if (static_cast<std::int64_t>(text.size()) > kCADIMaxFileBytes)
      throw ECADIFileError(base::Format(
          kMsgCADITooLarge, {static_cast<std::int64_t>(text.size()), kCADIMaxFileBytes}));
  }
  return text;
}

}  // namespace

bool HasCADContent(const TMXTCADEdoContainer& container,
                   const std::vector<TMXTCADElementDrawObj*>* objects) {
  if (objects) return !objects->empty();
  const TMXTCADLayers& layers = *container.GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i)
    if (layers.GetItem(i)->GetCount() > 0) return true;
  return false;
}

// ---- saving ----

void TMXTCADIOperator::SaveToBinary(base::TStream& stream, TMXTCADEdoContainer& container) {
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(static_cast<std::int32_t>(sizeof kCADIVersion - 1));
  writer.WriteBytes(kCADIVersion);
  container.GetLayers()->SaveToStream(stream);
  // The count goes in once the objects are out.
  const std::int64_t countAt = stream.Position();
  writer.WriteInt32(0);
  std::int32_t count = 0;
  ForEachStoredObject(container, [&](const TMXTCADElementDrawObj& edo) {
    edo.SaveToStream(stream);
    ++count;
  });
  const std::int64_t end = stream.Position();
  stream.SetPosition(countAt);
  writer.WriteInt32(count);
  stream.SetPosition(end);
}

void TMXTCADIOperator::SaveToXML(base::TXmlNode& root, TMXTCADEdoContainer& container) {
  root.SetAttribute("Version", kCADIVersion);
  container.GetLayers()->SaveToXML(root);
  base::TXmlNode objects = root.AddChild("CADEDOs");
  ForEachStoredObject(container, [&](const TMXTCADElementDrawObj& edo) {
    base::TXmlNode element = objects.AddChild("CE");
    edo.SaveToRecord(element);
  });
}

bool TMXTCADIOperator::SaveToStream(base::TStream& stream, bool asXML,
                                    TMXTCADEdoContainer& container) {
  try {
    const std::string bytes = FormBytes(asXML, container);
    stream.WriteBuffer(bytes.data(), bytes.size());
    return true;
  } catch (const std::exception& e) {
    base::ShowError(e.what());
    return false;
  }
}

bool TMXTCADIOperator::SaveToFile(const std::string& fileName, bool asXML,
                                  TMXTCADEdoContainer& container) {
  if (!HasCADContent(container)) return false;
  try {
    base::AtomicWriteFile(fileName, FormBytes(asXML, container));
    return true;
  } catch (const std::exception& e) {
    base::ShowError(base::Format(kMsgCADINotSaved, {fileName, e.what()}));
    return false;
  }
}

// ---- loading ----

void TMXTCADIOperator::LoadBinary(base::TStream& stream, TMXTCADEdoContainer& container) {
  base::TBinaryReader reader(stream);
  const std::int32_t length = reader.ReadInt32();
  const std::int64_t versionLeft = stream.Remaining();
  if (length < 0 || length > kCADIMaxVersionBytes || (versionLeft >= 0 && length > versionLeft))
    throw ECADIFileError(base::Format("版本文字的长度%d无效", {length}));
  const std::string version = reader.ReadBytes(static_cast<std::size_t>(length));
  if (!base::SameText(version, kCADIVersion))
    throw ECADIFileError(base::Format(kMsgCADIVersion, {base::GbkToUtf8(version)}));
  TMXTCADLayerMap layers;
  container.GetLayers()->LoadFromStream(stream, layers);
  const std::int32_t count = reader.ReadInt32();
  const std::int64_t left = stream.Remaining();
  if (count < 0 || (left >= 0 && count > left / kCADIObjectMinBytes))
    throw ECADIFileError(base::Format(kMsgCADIBadCount, {count}));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t edoType = reader.ReadInt32();
    std::unique_ptr<TMXTCADElementDrawObj> edo = NewObjectOfType(edoType, std::to_string(edoType));
    edo->LoadFromStream(stream, layers);
    // Registered: the layer owns it now.
    CheckLoadedObject(*edo.release());
  }
}

void TMXTCADIOperator::LoadXML(const base::TXmlNode& root, TMXTCADEdoContainer& container) {
  if (root.HasAttribute("Version") &&
      !base::SameText(base::Trim(root.Attribute("Version")), kCADIVersion))
    throw ECADIFileError(base::Format(kMsgCADIVersion, {root.Attribute("Version")}));
  TMXTCADLayerMap layers;
  container.GetLayers()->LoadFromXML(root.FindChild("Layers"), layers);
  const base::TXmlNode objects = root.FindChild("CADEDOs");
  if (!objects) return;
  for (const base::TXmlNode& element : objects.ChildNodes()) {
    const std::int64_t edoType = element.AttributeInt("EDOType", cadedo::None);
    std::unique_ptr<TMXTCADElementDrawObj> edo =
        NewObjectOfType(edoType, element.Attribute("EDOType"));
    edo->LoadFromRecord(element, layers);
    CheckLoadedObject(*edo.release());
  }
}

bool TMXTCADIOperator::LoadFromStream(base::TStream& stream, TMXTCADEdoContainer& container,
                                      const std::string& sourceName) {
  const std::int64_t start = stream.Position();
  char head[5];
  stream.ReadBuffer(head, sizeof head, "the first five bytes of a CAD drawing file");
  stream.SetPosition(start);
  const bool asXML = base::SameText(std::string_view(head, sizeof head), "<?xml");
  TMXTCADLayers& layers = *container.GetLayers();
  TCADIDrawingMark mark(layers);
  // The drawing's listeners hear of the load once, at its end.
  layers.SuspendEvents();
  std::string failure;
  try {
    if (asXML) {
      std::string text = ReadRest(stream);
      // The declaration in any letter case is the declaration.
      text.replace(0, 5, "<?xml");
      base::TXmlDocument document;
      document.LoadFromString(text);
      const base::TXmlNode root = document.DocumentElement();
      if (!base::SameText(root.Name(), "CADI")) throw ECADIFileError(kMsgCADIXMLInvalid);
      LoadXML(root, container);
    } else {
      LoadBinary(stream, container);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    try {
      mark.Restore();
    } catch (...) {
      layers.ResumeEvents();
      throw;
    }
  }
  layers.ResumeEvents();
  if (failure.empty()) return true;
  base::ShowError(base::Format(kMsgCADIUnreadable, {sourceName, failure}));
  return false;
}

bool TMXTCADIOperator::LoadFromFile(const std::string& fileName, TMXTCADEdoContainer& container,
                                    double /*scale*/) {
  if (!base::FileExists(fileName))
    MXTException::RaiseMXTError(base::Format(kMsgCADIFileMissing, {fileName}), -1);
  // Read whole: the binary form is many small fields, each a call of its own on a file.
  std::unique_ptr<base::TMemoryStream> bytes;
  std::string failure;
  try {
    base::TFileStream file(fileName, base::TFileMode::OpenRead);
    const std::int64_t size = file.Size();
    if (size > kCADIMaxFileBytes) {
      failure = base::Format(kMsgCADITooLarge, {size, kCADIMaxFileBytes});
    } else if (size < 5) {
      failure = base::Format("文件只有%d字节，不是CAD图文件", {size});
    } else {
      std::string data(static_cast<std::size_t>(size), '\0');
      file.ReadBuffer(data.data(), data.size(), "a CAD drawing file");
      bytes = std::make_unique<base::TMemoryStream>(std::move(data));
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    base::ShowError(base::Format(kMsgCADIUnreadable, {fileName, failure}));
    return false;
  }
  return LoadFromStream(*bytes, container, fileName);
}

}  // namespace mxt
