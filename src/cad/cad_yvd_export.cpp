/*
 * Turns CAD lines, arcs and texts into items of a vector drawing and writes that to a file. Export
 * first creates the drawing layers, then adds each object's item, which finds its layer by name.
 * The object count then picks the form: large drawings go straight to the file, smaller ones are
 * serialised in memory, given previews and written at the end. The preview renderer is one shared
 * function, looked up at each export.
 */
#include "cad/cad_yvd_export.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "base/math_utils.h"
#include "base/stream.h"
#include "base/xml.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layer_names.h"
#include "cad/cad_layers.h"
#include "cad/cadi_file.h"
#include "model/geometry/point_shape.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_items.h"
#include "polygon/vector_lines.h"

namespace mxt {

namespace {

// The import multiplied text heights by the rate and this factor; the export undoes it.
constexpr double kYvdImportTextFactor = 0.85;

// Built on first call, so a renderer can be installed even during static initialisation; the
// setter and getter share this one object.
TMXTYvdOperator::TPreviewRenderer& YvdRenderer() {
  static TMXTYvdOperator::TPreviewRenderer renderer;
  return renderer;
}

// The drawing item of a CAD line or text; nil for anything else (pictures, a line without
// its curve).
std::unique_ptr<vde::TVectorDrawingItem> YvdItemOf(vde::TVectorDrawing& drawing,
                                                   TMXTCADElementDrawObj* edo, double rate) {
  if (auto* text = dynamic_cast<TMXTCADTextEDO*>(edo)) {
    return std::make_unique<vde::TVectorText>(
        &drawing, 0, text->GetColor(), text->GetText(),
        TMXTYvdOperator::FontHeightOf(text->GetHeight(), rate),
        static_cast<float>(text->GetAngle()), text->GetPosition(), "Arial", 0, text->GetHorzAlign(),
        text->GetVertAlign(), true, 0, "");
  }
  auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
  const geom::THVNCustomLine2d* curve = line ? line->GetLine() : nullptr;
  if (!curve) return nullptr;
  if (curve->IsArc()) {
    // IsArc vouches for this unchecked cast, so it must hold only for THVNArc2d curves.
    const auto* arc = static_cast<const geom::THVNArc2d*>(curve);
    return std::make_unique<vde::TVectorArc>(&drawing, 0, line->GetColor(), 0, line->GetLineStyle(),
                                             0, 0, 0, 0, arc->StartPt(), arc->EndPt(),
                                             arc->Radius(), static_cast<std::uint8_t>(arc->Kind()));
  }
  return std::make_unique<vde::TVectorLine>(&drawing, 0, line->GetColor(), 0, line->GetLineStyle(),
                                            0, 0, 0, 0, curve->StartPt(), curve->EndPt());
}

// Adds the object's item on the drawing layer of its CAD layer, noting the layer it was made
// on when it has moved since.
void YvdAddObject(vde::TVectorDrawing& drawing, TMXTCADElementDrawObj* edo, double rate) {
  std::unique_ptr<vde::TVectorDrawingItem> made = YvdItemOf(drawing, edo, rate);
  if (!made) return;
  // Taken before the move, since the layer and note are set once the drawing owns the item.
  vde::TVectorDrawingItem* item = made.get();
  drawing.AddItem(std::move(made));
  TMXTCADLayer* layer = edo->GetCADLayer();
  if (layer) {
    // Finds only layers added beforehand, so Export creates them first. Without a match the item
    // keeps whatever layer AddItem left it on.
    if (vde::TLayer* target = drawing.Layers().FindByName(layer->GetLayerName())) {
      item->SetLayer(target);
    }
  }
  TMXTCADLayer* origin = edo->GetOriginLayer();
  // Also true for an object that has an origin but no current layer.
  if (origin && origin != layer) {
    item->SetNote(kCADOriginLayerPrefix + origin->GetLayerName());
  }
}

// Each byte gives a space and two upper-case digits, so the bytes 0A FF become " 0A FF" with the
// leading space.
std::string YvdHexText(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    // Plain char may be signed; a byte such as FF would then be negative and index outside
    // kDigits.
    const auto b = static_cast<unsigned char>(c);
    text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

}  // namespace

// Replaces the previous renderer; an empty function turns previews off.
void TMXTYvdOperator::SetPreviewRenderer(TPreviewRenderer renderer) {
  YvdRenderer() = std::move(renderer);
}

const TMXTYvdOperator::TPreviewRenderer& TMXTYvdOperator::GetPreviewRenderer() {
  return YvdRenderer();
}

std::int16_t TMXTYvdOperator::FontHeightOf(double height, double textHeightRate) {
  // A rate the options cannot mean (0, negative, not a number) counts as the default 1.
  if (!(textHeightRate > 0) || !std::isfinite(textHeightRate)) textHeightRate = 1.0;
  // For example, height 17 at rate 2 gives 17 / (2 × 0.85) = 10.
  const double value = height / (textHeightRate * kYvdImportTextFactor);
  // Must come before the clamp, which lets NaN through; converting NaN to an integer is undefined.
  if (!std::isfinite(value)) return 0;
  // The stored font height is 16 bits wide.
  constexpr double kMax = std::numeric_limits<std::int16_t>::max();
  constexpr double kMin = std::numeric_limits<std::int16_t>::min();
  // Height 34000 at rate 1 gives 40000, which is clamped to 32767 instead of wrapping.
  return static_cast<std::int16_t>(base::Round(std::clamp(value, kMin, kMax)));
}

bool TMXTYvdOperator::Export(const std::string& fileName, TMXTCADEdoContainer* container,
                             const std::vector<TMXTCADElementDrawObj*>* objects) {
  if (!container || !HasCADContent(*container, objects)) return false;
  const double rate = container->GetOptions() ? container->GetOptions()->GetTextHeightRate() : 1.0;
  vde::TVectorDrawing drawing;
  TMXTCADLayers* layers = container->GetLayers();
  std::size_t itemCount = 0;
  if (objects) {
    for (const std::string& name : container->GetLayerNames()) {
      drawing.Layers().Add(name)->SetVisible(true);
    }
    for (TMXTCADElementDrawObj* edo : *objects) YvdAddObject(drawing, edo, rate);
    // Counts list entries, including those that yield no item, so the form depends on the objects
    // offered and not on the items made.
    itemCount = objects->size();
  } else {
    for (int i = 0; i < layers->GetCount(); ++i) {
      TMXTCADLayer* layer = layers->GetItem(i);
      drawing.Layers().Add(layer->GetLayerName())->SetVisible(true);
      for (int j = 0; j < layer->GetCount(); ++j) YvdAddObject(drawing, layer->GetEdo(j), rate);
      itemCount += static_cast<std::size_t>(layer->GetCount());
    }
  }
  // Exactly 100,000 objects still take the XML form; 100,001 take the binary one, which leaves
  // here before the preview step.
  if (itemCount > static_cast<std::size_t>(kYvdXmlItemLimit)) {
    return drawing.SaveToFile(fileName, 0, false);
  }
  // The drawing and its previews go to the file in one write, so a failure keeps the old file.
  base::TMemoryStream buffer;
  if (!drawing.SaveToStream(buffer, 1, false)) {
    base::ShowError("矢量图[" + fileName + "]未能保存。");
    return false;
  }
  try {
    std::string text = buffer.TakeString();
    // Without a renderer the serialised text is written as it stands, with no second parse.
    if (const TPreviewRenderer& render = YvdRenderer()) {
      // The text was serialised above, so the white background reaches the pictures but not the
      // saved drawing.
      drawing.SetBackColor(vde::kVDWhite);
      base::TXmlDocument document;
      // Parsed again so that the previews can be appended under the existing root.
      document.LoadFromString(text);
      const struct {
        const char* Name;
        int Width;
        int Height;
      } kPreviews[] = {{kYvdBigPreviewNode, kYvdBigPreviewWidth, kYvdBigPreviewHeight},
                       {kYvdSmallPreviewNode, kYvdSmallPreviewSize, kYvdSmallPreviewSize}};
      for (const auto& preview : kPreviews) {
        const std::string jpeg = render(drawing, preview.Width, preview.Height);
        // An empty picture still adds its node, with empty text.
        document.DocumentElement().AddChild(preview.Name).SetText(YvdHexText(jpeg));
      }
      text = document.SaveToString();
    }
    base::AtomicWriteFile(fileName, text);
  } catch (const base::Exception& e) {
    // Reached when parsing, rendering or writing raises a base::Exception; other exception types
    // pass on to the caller.
    base::ShowError(e.Message());
    return false;
  }
  return true;
}

}  // namespace mxt
