// The information table of a model element: ids, floor, names, its properties, volume and
// plan extent, as the element's property page lists them.

#include <cmath>
#include <string>

#include "base/exception.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/core/common_utils.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/custom_model_element.h"

namespace mxt {

namespace {

using TInfo = base::TStrKeyHash<std::string>;

void Put(TInfo& info, const std::string& caption, std::string value) {
  if (auto* node = info.FindNode(caption))
    node->Value = std::move(value);
  else
    info.Add(caption, std::move(value));
}

std::string DescriptionOf(const std::shared_ptr<zeb::IZEBRecord>& row) {
  return row && row->HasField("Description") ? row->GetAsString("Description") : std::string();
}

std::string ThreeDecimals(double x) {
  return base::FloatToStr(MXTCommonUtils::RoundTo(3, x));
}

}  // namespace

std::string TMXTCustomModelEdo::InfoValueOf(const zeb::IZEBField& field) const {
  auto schema = field.Schema();
  std::string value = field.GetDisplayText();
  if (schema) {
    // A pick list shows the caption of the item stored.
    for (const auto& [itemValue, itemCaption] : schema->PickItems())
      if (itemValue == value) {
        value = itemCaption;
        break;
      }
  }
  const std::string name = schema ? schema->Name() : std::string();
  if (name.find("Elev") == std::string::npos || value.empty() || base::IsNumeric(value))
    return value;
  // An elevation written as an expression also shows what it comes to.
  auto* self = const_cast<TMXTCustomModelEdo*>(this);
  IPropExprParserManager& evaluator = self->GetElevCalculator();
  TMXTShape* shape = GetShape();
  auto line = shape ? MXTShapeKinds::AsLineShape(shape) : nullptr;
  if (line && line->GetLine()) {
    evaluator.SetPoint(name.find("End") != std::string::npos ? line->GetLine()->EndPt()
                                                              : line->GetLine()->StartPt());
  } else {
    const TMXTBox3d box = self->GetBox();
    evaluator.SetPoint({(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2});
  }
  double x = 0;
  try {
    evaluator.Evaluate(value, x);
  } catch (const base::Exception&) {
    return value;  // an expression that does not evaluate is shown as written
  }
  return value + "(" + ThreeDecimals(x / 1000) + ")";
}

std::unique_ptr<base::TStrKeyHash<std::string>> TMXTCustomModelEdo::GetInfoTable() const {
  auto info = std::make_unique<TInfo>(257);
  Put(*info, "图元ID", std::to_string(GetEDOID()));
  if (TMXTElementDrawObj* parent = GetParentEDO())
    Put(*info, "父图元ID", std::to_string(parent->GetEDOID()));
  Put(*info, "楼层", DescriptionOf(GetFloorRecord()));
  auto element = GetElementRecord();
  Put(*info, "名称", DescriptionOf(element));
  Put(*info, "构件类型", DescriptionOf(element ? element->Ref("~ElementTypeID") : nullptr));
  if (element && element->HasField("ElementPID") && !element->IsNull("ElementPID"))
    Put(*info, "父构件名称", DescriptionOf(element->Ref("~ElementPID")));

  const auto& values = GetPropValues();
  for (const auto& row : {GetGeoRecord(), GetMXTRecord()}) {
    if (!row) continue;
    for (int i = 0; i < row->FieldCount(); ++i) {
      auto schema = row->Field(i)->Schema();
      if (!schema) continue;
      const std::string& name = schema->Name();
      if (name == "ID" || name == "ElementID" || name == "SummaryType" ||
          schema->DataType() == zeb::TZEBDataType::dtBlob ||
          schema->DataType() == zeb::TZEBDataType::dtUnstored)
        continue;
      // The element's own value of the property, where it keeps one.
      auto field = values ? values->FindField(name) : nullptr;
      if (!field) field = row->Field(i);
      Put(*info, schema->Caption().empty() ? name : schema->Caption(), InfoValueOf(*field));
    }
  }

  auto* self = const_cast<TMXTCustomModelEdo*>(this);
  if (auto body = self->BuildCalcBody(false, false, 0))
    Put(*info, "体积", base::FloatToStr(std::round(body->GetVolume() / 1000000) / 1000));
  if (auto outline = GetOutline2d(); outline && outline->GetCount() > 0) {
    const auto box = outline->Box();
    Put(*info, "坐标信息", base::Format("%.1f, %.1f, %.1f, %.1f", {box.X1, box.Y1, box.X2, box.Y2}));
  }
  return info;
}

}  // namespace mxt
