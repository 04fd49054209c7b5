/*
 * Wraps the drawn elements of one side of a comparison into items that can be matched, merged and
 * described. The factory picks between two kinds by element type: ordinary elements match on their
 * element definition and are listed one by one, while wall openings and slab holes match on their
 * section and are shown as a count. Both kinds work on one adapter list, whose first entry stands
 * for the whole item in matching, naming and indexing. Matching two wall openings depends on a
 * process-wide test that must be installed beforehand.
 */
#include "compare/compare_item.h"
#include "model/core/element_types.h"

#include <algorithm>

#include "base/exception.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "compare/shape_compare.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "geom/polygon.h"
#include "model/core/common_utils.h"
#include "model/core/element_draw_obj.h"
#include "model/core/shape_kinds.h"

namespace vpq {

namespace {

// Both ends are included: 4 and 9 pass, 3 and 10 do not. The factory and the matching share this
// range, so an element given a counting item is also recognised when compared.
bool IsItemWallOpening(int type) {
  return type >= 4 && type <= 9;
}

// The function-local static is constructed on first use, so a test can be installed even during
// static initialisation. It stays empty until SetSameOpeningTest fills it.
TVPQSameOpeningTest& SameOpeningTest() {
  static TVPQSameOpeningTest test;
  return test;
}

std::string EmptyItemText() {
  // Yields "(-1) <>", with -1 standing where an element id would be.
  return base::Format(kEmptyItemText, {-1, kEmptyItemMark});
}

std::string SectionInfoText(IORVAPQPropsAdapter& props) {
  return mxt::MXTCommonUtils::BlobToText(props.GetValue("SectionInfo"));
}

// "参数化: " with the parametric polygon's name and the third part of the section info.
std::string ParametricText(IORVAPQPropsAdapter& props) {
  // The section info supplies the id to look up. If the model, table or row is not found, the name
  // is left blank and the third part is still shown.
  const mxt::TMXTSectionInfo info = mxt::MXTCommonUtils::ParseSectionInfo(SectionInfoText(props));
  auto model = orva::TORVASysModelManager::Instance().GetSysModel("ParamPoly.ZEB");
  auto table = model ? model->FindTable("DB", "ParamPoly") : nullptr;
  auto row = table ? table->ByID(info.Id) : nullptr;
  return "参数化: " + (row ? row->GetAsString("PolyName") : std::string()) + " " + info.Part3;
}

std::string RectText(IORVAPQPropsAdapter& props, const char* width, const char* height) {
  return base::Format("矩形: B*H %d*%d", {props.GetInt(width), props.GetInt(height)});
}

std::string CircleText(IORVAPQPropsAdapter& props, const char* radius) {
  return base::Format("圆形: R %d", {props.GetInt(radius)});
}

std::string IrregularText(IORVAPQPropsAdapter& props) {
  return "异型: " + VPQCompareItems::EdgeLengthsText(SectionInfoText(props));
}

// The height of a ribbon element: highest top less lowest bottom of its two ends.
double RibbonHeight(IORVAPQPropsAdapter& props) {
  // With tops 3000 and 3200 and bottoms 600 and 500 the result is 3200 - 500 = 2700, which neither
  // end need have by itself.
  return std::max(props.GetFloat("StartPtTopElev"), props.GetFloat("EndPtTopElev")) -
         std::min(props.GetFloat("StartPtBottomElev"), props.GetFloat("EndPtBottomElev"));
}

double LineLength(const IORVAPQEdoAdapter& adapter) {
  // An element without a drawn object, a line shape or a line counts as length 0.
  auto edo = adapter.GetEDO();
  auto line = edo ? mxt::MXTShapeKinds::AsLineShape(edo->GetShape()) : nullptr;
  return line && line->GetLine() ? line->GetLine()->Length() : 0;
}

}  // namespace

void SetSameOpeningTest(TVPQSameOpeningTest test) {
  SameOpeningTest() = std::move(test);
}

// ---- element item ----

TVPQEdoCompareItem::TVPQEdoCompareItem(std::shared_ptr<IORVAPQEdoAdapter> adapter) {
  if (adapter) FAdapters.push_back(std::move(adapter));
}

// Callers must hold on to the item: the pointer is borrowed from its adapter list.
IORVAPQEdoAdapter* TVPQEdoCompareItem::FirstOf(const IORVAPQCompareItem* item) {
  auto edoItem = dynamic_cast<const IORVAPQEDOCompareItem*>(item);
  return edoItem && !edoItem->GetAdapters().empty() ? edoItem->GetAdapters().front().get()
                                                    : nullptr;
}

bool TVPQEdoCompareItem::IsSameAs(const IORVAPQCompareItem* other) const {
  if (!other) return false;
  // An empty side matches anything, whereas a null item matches nothing. Returning here also
  // guards the front() call below.
  if (IsEmpty() || other->IsEmpty()) return true;
  IORVAPQEdoAdapter* b = FirstOf(other);
  return b && FAdapters.front()->GetElementID() == b->GetElementID();
}

bool TVPQEdoCompareItem::Join(const IORVAPQCompareItem& other) {
  auto edoItem = dynamic_cast<const IORVAPQEDOCompareItem*>(&other);
  if (!edoItem) return true;
  for (const auto& adapter : edoItem->GetAdapters()) {
    // Compares the adapter pointers, so joining the same adapter twice does not list it twice.
    if (std::find(FAdapters.begin(), FAdapters.end(), adapter) != FAdapters.end()) continue;
    FAdapters.push_back(adapter);
    // Runs after the push: when this item was empty, the new adapter is already the front one, so
    // its own index becomes the item's and later adapters take it over.
    adapter->SetRelationIndex(GetIndex());
  }
  return true;
}

void TVPQEdoCompareItem::SetIndex(std::int32_t key) {
  // The index lives in the adapters, so on an empty item this stores nothing and GetIndex still
  // returns -1.
  for (auto& adapter : FAdapters) adapter->SetRelationIndex(key);
}

std::int32_t TVPQEdoCompareItem::GetIndex() const {
  return FAdapters.empty() ? -1 : FAdapters.front()->GetRelationIndex();
}

std::string TVPQEdoCompareItem::GetText() const {
  if (IsEmpty()) return EmptyItemText();
  std::vector<std::string> pieces;
  for (const auto& a : FAdapters)
    pieces.push_back(base::Format("%s %s (%d) %s", {a->GetFloorDescription(), a->GetElementName(),
                                                    a->GetEDOID(), a->GetAxisText()}));
  return base::Join(pieces, kItemJoin);
}

void TVPQEdoCompareItem::PassToAdapters(double value) {
  // Every adapter receives the full value; it is not divided among them.
  for (auto& adapter : FAdapters) adapter->TakeItemValue(value);
}

std::string TVPQEdoCompareItem::GetNameText() const {
  return IsEmpty() ? std::string() : FAdapters.front()->GetElementName();
}

std::string TVPQEdoCompareItem::GetDetailText() const {
  return IsEmpty() ? std::string() : FAdapters.front()->GetDisplayText();
}

// ---- counting item ----

bool TVPQSpecEdoCompareItem::IsSameAs(const IORVAPQCompareItem* other) const {
  if (!other) return false;
  if (IsEmpty() || other->IsEmpty()) return true;
  IORVAPQEdoAdapter& a = *FAdapters.front();
  IORVAPQEdoAdapter* b = FirstOf(other);
  if (!b) return false;
  if (a.GetElementTypeID() == mxt::ett::SlabHole && b->GetElementTypeID() == mxt::ett::SlabHole) {
    auto pa = a.GetPropsAdapter();
    auto pb = b->GetPropsAdapter();
    const std::int32_t section = pa->GetInt("SectionTypeID");
    // Different section kinds never match, so the cases below can compare sizes knowing both holes
    // are of the same kind.
    if (section != pb->GetInt("SectionTypeID")) return false;
    switch (section) {
      case 0:
        return pa->GetInt("Len") == pb->GetInt("Len") && pa->GetInt("Width") == pb->GetInt("Width");
      case 1:
        return pa->GetInt("Len") == pb->GetInt("Len");
      case 2:
        // Both drawn objects are needed for the polygon comparison; if either is absent the holes
        // count as different.
        return a.GetEDO() && b->GetEDO() && SameSectionPolygon(*a.GetEDO(), *b->GetEDO());
      default:
        return true;
    }
  }
  // A slab hole paired with a wall opening also ends here as not the same.
  if (!IsItemWallOpening(a.GetElementTypeID()) || !IsItemWallOpening(b->GetElementTypeID()))
    return false;
  // Checked only once both sides are known to be wall openings, so other pairs can be compared
  // with no test installed.
  if (!SameOpeningTest()) throw base::Exception(kMsgNoSameOpeningTest);
  return SameOpeningTest()(a, *b);
}

std::string TVPQSpecEdoCompareItem::GetText() const {
  if (IsEmpty()) return EmptyItemText();
  // The floor and section come from the first element, the count from the whole list: three joined
  // elements end in "* 3".
  return base::Format("%s %s * %d", {FAdapters.front()->GetFloorDescription(), GetNameText(),
                                     static_cast<int>(FAdapters.size())});
}

std::string TVPQSpecEdoCompareItem::GetNameText() const {
  if (IsEmpty()) return {};
  IORVAPQEdoAdapter& first = *FAdapters.front();
  const std::string section = VPQCompareItems::SectionText(first);
  const std::string type = first.GetElementTypeDescription();
  // The brackets are dropped when the section has no text, leaving the bare type description.
  return section.empty() ? type : base::Format("%s[%s]", {type, section});
}

std::shared_ptr<IORVAPQEDOCompareItem> TVPQEdoCompareItemFactory::CreateItem(
    std::shared_ptr<IORVAPQEdoAdapter> adapter) {
  // Read before the adapter is moved into the item. A null adapter gives -1, which falls through
  // to an ordinary, empty item.
  const int type = adapter ? adapter->GetElementTypeID() : -1;
  if (IsItemWallOpening(type) || type == mxt::ett::SlabHole)
    return std::make_shared<TVPQSpecEdoCompareItem>(std::move(adapter));
  return std::make_shared<TVPQEdoCompareItem>(std::move(adapter));
}

// ---- texts ----

std::string VPQCompareItems::SectionText(IORVAPQEdoAdapter& adapter) {
  const int type = adapter.GetElementTypeID();
  auto propsAdapter = adapter.GetPropsAdapter();
  IORVAPQPropsAdapter& props = *propsAdapter;
  // Types 4, 5 and 7 and slab holes choose their wording by SectionTypeID; types 6, 8 and 9 have
  // one fixed form. An unlisted section kind gives an empty text, which GetNameText relies on.
  switch (type) {
    case 4:
    case 5:
    case 7:
      switch (props.GetInt("SectionTypeID")) {
        case 0:
          return RectText(props, "OpeningWidth", "OpeningHeight");
        case 1:
          return CircleText(props, "OpeningWidth");
        case 2:
          return IrregularText(props);
        case 3:
          return ParametricText(props);
        case 5:
          return base::Format("标准: %s", {props.GetString("StdCode")});
        default:
          return {};
      }
    case 6:
      return base::Format(
          "洞宽：%d 洞高：%d 窗宽：%d",
          {props.GetInt("OpeningWidth"), props.GetInt("OpeningHeight"), props.GetInt("WinWidth")});
    case 8:
    case 9:
      return base::Format("%d*%d",
                          {base::Round(LineLength(adapter)), base::Round(RibbonHeight(props))});
    case mxt::ett::SlabHole:
      switch (props.GetInt("SectionTypeID")) {
        case 0:
          return RectText(props, "Width", "Len");
        case 1:
          return CircleText(props, "Width");
        case 2:
          return IrregularText(props);
        case 4:
          return "自定义";
        default:
          return {};
      }
    default:
      return {};
  }
}

std::string VPQCompareItems::EdgeLengthsText(const std::string& polygonText) {
  geom::THVNPolygon2d polygon;
  polygon.LoadFromString(polygonText);
  std::vector<std::string> lengths;
  // Lengths follow the polygon's edge order; a polygon without edges gives an empty text.
  for (int i = 0; i < polygon.GetEdgeCount(); ++i)
    lengths.push_back(base::FRoundToStr(polygon.GetEdge(i)->Length(), 3));
  return base::Join(lengths, ",");
}

}  // namespace vpq
