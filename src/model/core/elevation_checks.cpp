/*
 * Checks a newly typed elevation against the element's other elevations and turns sets of fault
 * kinds into list messages. The field checks evaluate the text, put the value in place of the old
 * one, run CheckBodyHeight and then reword its failure for the edited side. ReportCheckErrors goes
 * the other way, from fault kinds to texts, and passes each text through AddEDOError, which
 * attaches the element's identity where the list can own it.
 */
#include "model/core/elevation_checks.h"

#include <cmath>

#include "base/format.h"
#include "base/str_utils.h"
#include "geom/plane_common.h"
#include "model/core/check_error_list.h"
#include "model/core/element_draw_obj.h"
#include "model/core/element_types.h"
#include "model/core/prop_expr_parser.h"

namespace mxt {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
[[gnu::noinline]] TMXTEDOErrorSet OneEDOFault(int kind) {
  TMXTEDOErrorSet set;
  set.Include(kind);
  return set;
}
#pragma GCC diagnostic pop

}  // namespace mxt

namespace mxt::MXTEDOCommon {

using geom::Hvncommon2d;

void AddEDOError(TMXTCheckEDOErrList* list, const std::string& message, TMXTElementDrawObj* edo) {
  if (!list) return;
  // The identity record is handed over as a raw pointer, so it is made only for a list that owns
  // its infos; otherwise the text goes in alone.
  if (!edo || !list->OwnsInfos()) {
    list->Add(message);
    return;
  }
  auto info = std::make_unique<TEDOInfo>();
  info->FloorID = edo->GetFloorID();
  info->Name = edo->GetName();
  info->ElementTypeID = edo->GetElementTypeID();
  info->ElementID = MXTElementDrawObj::GetElementID(*edo);
  info->EDOID = edo->GetEDOID();
  list->AddObject(message, info.release());
}

namespace {
bool Above(double a, double b) {
  return Hvncommon2d::GreaterThan(a, b, geom::kTolerance);
}
bool HasHeight(double a, double b) {
  return !Hvncommon2d::SameValue(a, b, 1.0);
}
}  // namespace

bool CheckBodyHeight(std::string& message, double startTop, double startBottom, double endTop,
                     double endBottom) {
  message.clear();
  // An inverted end is reported first, even if the other end is fine. Height 0 fails only at both
  // ends: 3000/3000 at the start with 3000/0 at the end is a wedge and passes.
  if (Above(startBottom, startTop) || Above(endBottom, endTop)) {
    message = kElevError;
    return false;
  }
  if (HasHeight(startTop, startBottom) || HasHeight(endTop, endBottom)) return true;
  message = kZeroHeight;
  return false;
}

bool CheckBodyHeightRev(std::string& message, double a, double b, double c, double d) {
  message.clear();
  if (Above(a, b) || Above(c, d)) return true;
  // Reached when neither pair is above. With a=0 and b=3000 there is a height, so the answer is
  // kElevError; with both pairs within 1 it is kZeroHeight.
  message = HasHeight(a, b) || HasHeight(c, d) ? kElevError : kZeroHeight;
  return false;
}

namespace {

// The failure text of a top or bottom field.
void RewriteFailure(std::string& message, bool topField, const std::string& caption) {
  // kElevError does not say which side is wrong, so the edited field decides the wording that
  // replaces it. The other text, height 0, gets the caption in front.
  if (message == kElevError) {
    message = topField ? kTopBelowBottom : kBottomAboveTop;
  } else {
    message = base::Format("%s%s", {caption, message});
  }
}

// The value of text, or false with the evaluator's complaint as message.
bool ValueOf(IPropExprParserManager& evaluator, const std::string& text, double& value,
             std::string& message) {
  try {
    evaluator.Evaluate(text, value);
    return true;
  } catch (const std::exception& e) {
    message = e.what();
    return false;
  }
}

}  // namespace

bool CheckElevField(IPropExprParserManager& evaluator, const std::string& fieldName,
                    const std::string& text, double startTop, double startBottom, double endTop,
                    double endBottom, const std::string& caption,
                    const geom::THVNVector2d& startPoint, const geom::THVNVector2d& endPoint,
                    std::string& message) {
  message.clear();
  // target points at one of the by-value parameters, so the new value joins the three old ones for
  // the check and the caller's numbers stay as they were.
  double* target = nullptr;
  bool atEnd = false;
  bool topField = false;
  if (base::SameText(fieldName, "StartPtTopElev")) {
    target = &startTop;
    topField = true;
  } else if (base::SameText(fieldName, "StartPtBottomElev")) {
    target = &startBottom;
  } else if (base::SameText(fieldName, "EndPtTopElev")) {
    target = &endTop;
    atEnd = true;
    topField = true;
  } else if (base::SameText(fieldName, "EndPtBottomElev")) {
    target = &endBottom;
    atEnd = true;
  } else {
    return true;
  }
  evaluator.SetPoint(atEnd ? endPoint : startPoint);
  const bool evaluated = ValueOf(evaluator, text, *target, message);
  // This comes before the early return, so the evaluator is left at the start point also when the
  // text fails to evaluate.
  if (atEnd) evaluator.SetPoint(startPoint);
  if (!evaluated) return false;
  const bool ok = CheckBodyHeight(message, startTop, startBottom, endTop, endBottom);
  if (!ok) RewriteFailure(message, topField, caption);
  return ok;
}

bool CheckPointElevValue(IPropExprParserManager& evaluator, const std::string& fieldName,
                         const std::string& text, double top, double bottom,
                         const std::string& caption, std::string& message) {
  message.clear();
  const bool topField = base::SameText(fieldName, "TopElev");
  if (!topField && !base::SameText(fieldName, "BottomElev")) return true;
  double& target = topField ? top : bottom;
  if (!ValueOf(evaluator, text, target, message)) return false;
  // A point element has one top and one bottom, which stand for both ends. With bottom 2500, a new
  // top of 2000 gives kElevError, reworded as kTopBelowBottom.
  const bool ok = CheckBodyHeight(message, top, bottom, top, bottom);
  if (!ok) RewriteFailure(message, topField, caption);
  return ok;
}

void ReportCheckErrors(TMXTElementDrawObj& edo, TMXTElementDrawObj* other,
                       TMXTCheckEDOErrList* list, const TMXTEDOErrorSet& errors) {
  const std::string name = edo.GetName();
  const std::string type = MXTElementDrawObj::GetElementTypeDescription(edo);
  const std::string otherType = other ? MXTElementDrawObj::GetElementTypeDescription(*other) : "";
  // The messages are formatted whether or not their kind is set; this only filters the adding.
  // Kinds without a line below, such as 3 or 8, give no message.
  auto add = [&](int kind, const std::string& message) {
    if (errors.Contains(kind)) AddEDOError(list, message, &edo);
  };
  // Kind 0 picks among three wordings: layered types in different layers of one floor name the
  // other's layer, counted from 1; failing that, a parameterised composite parent is named;
  // failing that, just the other type.
  if (errors.Contains(0)) {
    std::string message;
    TMXTElementDrawObj* composite = other ? other->GetCompositeParent() : nullptr;
    if (other && kLayeredTypes.Contains(edo.GetElementTypeID()) &&
        kLayeredTypes.Contains(other->GetElementTypeID()) &&
        edo.GetFloorID() == other->GetFloorID() && edo.GetLayer() != other->GetLayer()) {
      message = base::Format("%s不能与分层%d中的%s重叠布置",
                             {name, static_cast<int>(other->GetLayer()) + 1, otherType});
    } else if (composite && composite->IsParamElement()) {
      message = base::Format("%s不能与%s中的%s重叠布置",
                             {name,
                              MXTElementDrawObj::GetElementTypeDescription(*composite) +
                                  MXTElementDrawObj::GetElementDescription(*composite),
                              otherType});
    } else {
      message = base::Format("%s不能与%s重叠布置", {name, otherType});
    }
    AddEDOError(list, message, &edo);
  }
  add(1, base::Format("%s位置非法，不能超出所在父%s的范围", {name, other ? otherType : "图元"}));
  if (edo.GetElementTypeID() == ett::Wall || edo.GetElementTypeID() == ett::Beam)
    add(5, "斜梁和山墙不能画弧");
  add(6, "基础层不能画山墙");
  add(31, "壁龛不能布置在虚墙上");
  add(32, "墙面墙裙装修不能布置在虚墙上");
  add(2, base::Format("%s图形不合法", {name}));
  add(33, "标高非法");
  add(7, "被分割成几个独立的图元，请重新布置");
  add(4, base::Format("%s不能存在于基础层", {type}));
  add(34, base::Format("%s只能存在于地上楼层", {type}));
  add(35, base::Format("%s位置非法，不能超出所在%s的标高范围", {name, otherType}));
  add(36, "区域不允许完全重叠");
  add(37, "一个区域图元不允许被分割为多个区域图元");
  add(38, "用房间的底标高找不到围成房间的墙");
  add(39, "非异形截面线式图元的长度不能小于截面宽度");
  add(40, "绘制图元超出范围[-500, 500]m");
  add(41, "该图元太小，属于碎图元, 请删除或者与相邻图元合并");
}

}  // namespace mxt::MXTEDOCommon
