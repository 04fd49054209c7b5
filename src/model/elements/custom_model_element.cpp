/*
 * Builds an element's calculation body and keeps its sub-element rows, its links and its
 * neighbours in step when it changes or goes. BuildCalcBody is the centre: it queries the box tree
 * around the own box, compares a packed key of those surroundings with the kept one, and on a miss
 * takes the solid from OwnBody and deducts or unites partners as the relation tables say. Changes
 * travel the other way through CollectRelatedEDOs and UpdateRelatedEDOs, which need the box before
 * and after. Elevation texts go through an evaluator that elements may share, so it has to be
 * bound and given its point before it is used. The resolvers and the open deletion batch are
 * process-wide, while the key buffers belong to the thread.
 */
#include "model/elements/custom_model_element.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/solid_boolean.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/cast_memo.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/elevation_service.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/deduction.h"
#include "model/geometry/line_calculator.h"

namespace mxt {

namespace {

// For these two types BuildCalcBody gathers the partners and hands them to DeductSlabPartners
// together instead of subtracting each as it is found. The first also decides in DeleteSubEDOs
// whether a child goes through its composite.
constexpr int kCustomSlab = 19;
constexpr int kCustomRaft = 48;

// Hands out a reference to the pointer so that SetDeletionBatch can replace it. Null means no
// batch is open and Delete removes rows at once; the vector itself stays with whoever opened the
// batch.
std::vector<std::shared_ptr<zeb::IZEBRecord>>*& DeletionBatch() {
  static std::vector<std::shared_ptr<zeb::IZEBRecord>>* batch = nullptr;
  return batch;
}

// A static inside the function exists from its first use, so a resolver can be set during start-up
// whatever the order of initialisation. Until then it is an empty function, which tests false and
// sends GetElevCalculator to its fallbacks.
TMXTElevCalculatorResolver& ElevResolver() {
  static TMXTElevCalculatorResolver resolver;
  return resolver;
}

TMXTBoxTreeResolver& Resolver() {
  static TMXTBoxTreeResolver resolver;
  return resolver;
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "标高" is six
// bytes, four of them continuations, and counts as 2.
int CharCount(const std::string& text) {
  int count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// A gap anywhere on the way from row to model answers false, so such a row is treated as being
// edited and its link is written.
bool IsLoadingRow(const zeb::IZEBRecord& row) {
  auto table = row.Table();
  auto db = table ? table->Database() : nullptr;
  auto model = db ? db->Model() : nullptr;
  return model && model->State() == zeb::TZEBState::Load;
}

}  // namespace

TMXTCustomModelEdo::TMXTCustomModelEdo() = default;

TMXTCustomModelEdo::~TMXTCustomModelEdo() {
  FDeleted = false;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomModelEdo::BuildAuxBody() {
  return nullptr;
}

void TMXTCustomModelEdo::SetBoxTreeResolver(TMXTBoxTreeResolver resolver) {
  // The line calculators find line neighbours in the same tree.
  MXTLineCalculatorImpl::SetBoxTreeResolver(resolver);
  // Moved last: the line calculators took their copy above, and the other order would hand them an
  // emptied function.
  Resolver() = std::move(resolver);
}

IMXTEDOBoxTreeService* TMXTCustomModelEdo::BoxTreeOf(const TMXTElementDrawObj& edo) {
  return Resolver() ? Resolver()(edo) : nullptr;
}

// Ids without a row, and rows without an element, are passed over. Nothing here leaves edo itself
// out, so a caller that must not meet it has to test for it, as RefreshCrossingPostCastStrips
// does.
std::vector<TMXTElementDrawObj*> TMXTCustomModelEdo::ElementsInBox(const TMXTElementDrawObj& edo,
                                                                   const TMXTBox3d& box) {
  std::vector<TMXTElementDrawObj*> found;
  IMXTEDOBoxTreeService* boxTree = TMXTCustomModelEdo::BoxTreeOf(edo);
  auto row = edo.GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  if (!boxTree || !table) return found;
  auto ids = boxTree->Query(box, true);
  for (int i = 0; ids && i < ids->Count(); ++i) {
    auto other = table->ByID(static_cast<std::int32_t>(ids->Get(i)));
    if (TMXTElementDrawObj* element = other ? MXTElementDrawObj::EDOOfRecord(*other) : nullptr)
      found.push_back(element);
  }
  return found;
}

std::vector<TMXTElementDrawObj*> TMXTCustomModelEdo::CollectRelatedEDOs(const TMXTBox3d& oldBox,
                                                                        const TMXTBox3d& newBox) {
  std::vector<TMXTElementDrawObj*> result;
  auto reference = MXTElementDrawObj::GetReferenceManager();
  const int type = GetElementTypeID();
  TMXTElementTypeSet types;
  if (reference)
    for (const auto& set : {reference->GetRelation3Types(type), reference->GetDeductedByTypes(type),
                            reference->GetDeductTypes(type)})
      types |= set;
  // Partner types added on top of the relation tables. Type 56 looks for others of its own kind,
  // for instance, while type 5 falls to the default branch and adds 26.
  switch (type) {
    case 56:
      types.Include(56);
      break;
    case 24:
      types.Include(27);
      types.Include(28);
      break;
    case 14:
      types.Include(27);
      break;
    case 0:
    case 36:
    case 37:
      types.Include(type);
      break;
    default:
      if (type >= 4 && type <= 9) types.Include(26);
  }
  // A gate on the element's own type: one outside this set gets an empty result even when the
  // tables or the switch above named partners for it.
  static constexpr TMXTElementTypeSet kAffecting{0,  1,  4,  5,  6,  7,  8,  9,  13, 14,
                                                 24, 36, 37, 40, 41, 42, 48, 56, 81};
  IMXTEDOBoxTreeService* boxTree = BoxTreeOf(*this);
  auto row = GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  if (types.IsEmpty() || !kAffecting.Contains(type) || !boxTree || !table) return result;
  // A box must be thicker than the tolerance in all three directions. One from Z 3000 to Z 3000
  // fails, so its search is skipped.
  auto proper = [](const TMXTBox3d& b) {
    return b.MinX < b.MaxX - geom::kTolerance && b.MinY < b.MaxY - geom::kTolerance &&
           b.MinZ < b.MaxZ - geom::kTolerance;
  };
  auto add = [&](TMXTElementDrawObj* edo) {
    if (std::find(result.begin(), result.end(), edo) == result.end()) result.push_back(edo);
  };
  // In the old box the type alone decides. DeductionApplies would judge this element as it stands
  // now, and a partner it has just moved away from would be missed although its body still has the
  // old cut.
  if (proper(oldBox))
    for (auto* edo : TMXTBoxServiceOp::FindEDOsInBox(*boxTree, table.get(), true, types, oldBox))
      add(edo);
  if (proper(newBox))
    for (auto* edo : TMXTBoxServiceOp::FindEDOsInBox(*boxTree, table.get(), true, types, newBox))
      if (MXTDeduction::DeductionApplies(*edo, *this, nullptr)) add(edo);
  return result;
}

void TMXTCustomModelEdo::UpdateRelatedEDOs(const TMXTBox3d& oldBox, const TMXTBox3d& newBox) {
  static constexpr TMXTElementTypeSet kRepaintOnly{4, 5, 6, 7, 24, 56};
  // Applies to new elements of the listed types: partners are then only invalidated for
  // repainting, and their scene objects are not reset.
  const bool repaintOnly = IsNewEDO() && kRepaintOnly.Contains(GetElementTypeID());
  for (TMXTElementDrawObj* edo : CollectRelatedEDOs(oldBox, newBox)) {
    if (edo == this) continue;
    if (repaintOnly) {
      edo->InvalidateSceneObject();
      continue;
    }
    edo->ResetSceneObjects();
    // Children of the attached kind are reset along with their parent; children of another kind
    // are left as they are.
    for (int i = 0; i < edo->SubEDOCount(); ++i)
      if (TMXTElementDrawObj* sub = edo->GetSubEDO(i); sub && sub->GetRefKind() == erk::Attached)
        sub->ResetSceneObjects();
  }
}

void TMXTCustomModelEdo::SetElevCalculatorResolver(TMXTElevCalculatorResolver resolver) {
  ElevResolver() = std::move(resolver);
}

// Looks for an evaluator in a fixed order: the resolver, then the elevation service of the model's
// container, then the process-wide one. Whichever is found is bound to this element before it is
// returned. As several elements may get the same object, a call for another element rebinds it, so
// finish evaluating before asking on behalf of the next one.
IPropExprParserManager& TMXTCustomModelEdo::GetElevCalculator() {
  // The model is found once for both look-ups: it is asked for on every evaluation.
  const zeb::IZEBModel* model = MXTEDOContainer::ModelOf(*this);
  const TMXTElevCalculatorResolver& resolver = ElevResolver();
  IPropExprParserManager* manager = resolver ? resolver(*this, model) : nullptr;
  if (!manager)
    if (TMXTEDOContainer* container = TMXTEDOContainer::Of(model);
        container && container->GetElevService())
      manager = &container->GetElevService()->GetPropExprParserManager();
  if (!manager) {
    // An element of no open model: numbers evaluate, every reference name raises.
    static TPropExprParserManager numbersOnly;
    manager = &numbersOnly;
  }
  manager->SetCurrentEDO(this);
  return *manager;
}

bool TMXTCustomModelEdo::EvaluateElevProp(IPropValues* propValues, std::string_view name,
                                          double& value) {
  if (!propValues) return true;
  const std::optional<std::string> stored = propValues->FindStoredString(name);
  if (!stored) return true;
  const std::string& text = *stored;
  try {
    // This call binds the element again but sets no point. The place at which the text is
    // evaluated is the one left by PrepareElevCalculator or MoveElevCalculatorToLineEnd, so one of
    // them has to come first.
    GetElevCalculator().Evaluate(text, value);
    return true;
  } catch (const std::exception& e) {
    // The value stays as it was; the fault is listed with the model's check errors.
    if (TMXTEDOContainer* container = TMXTEDOContainer::Of(*this))
      container->ReportCheckError(
          *this,
          base::Format(kMsgElevNotEvaluated, {std::string(name), text, std::string(e.what())}));
    return false;
  }
}

void TMXTCustomModelEdo::ReportPlanCutFailure() {
  if (TMXTEDOContainer* container = TMXTEDOContainer::Of(*this))
    container->ReportCheckError(*this, kMsgPlanCutFailed);
}

void TMXTCustomModelEdo::ReportOffsetFailure() const {
  auto& self = const_cast<TMXTCustomModelEdo&>(*this);
  if (TMXTEDOContainer* container = TMXTEDOContainer::Of(self))
    container->ReportCheckError(self, kMsgOffsetFailed);
}

// The point is the line's start or the middle of the outline's bounding box: a box from (0, 0) to
// (6000, 4000) gives (3000, 2000). A line shape returns early even when it holds no line, and
// without a shape or with an empty outline no point is set at all.
void TMXTCustomModelEdo::PrepareElevCalculator() {
  FPropExprParser = &GetElevCalculator();
  TMXTShape* shape = GetShape();
  if (!shape) return;
  if (auto line = MXTShapeKinds::AsLineShape(shape)) {
    if (line->GetLine()) FPropExprParser->SetPoint(line->GetLine()->StartPt());
    return;
  }
  auto outline = GetOutline2d();
  if (outline && outline->GetCount() > 0) {
    auto box = outline->Box();
    FPropExprParser->SetPoint({(box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2});
  }
}

// Call it after PrepareElevCalculator, which fills FPropExprParser; before that, or for a shape
// that is not a line, it does nothing. A sloping line is evaluated at its start, then moved here
// and evaluated at its end.
void TMXTCustomModelEdo::MoveElevCalculatorToLineEnd() {
  auto line = MXTShapeKinds::AsLineShape(GetShape());
  if (FPropExprParser && line && line->GetLine())
    FPropExprParser->SetPoint(line->GetLine()->EndPt());
}

// An override that calls this first can go straight on to EvaluateElevProp, since the evaluator is
// bound and placed by then.
void TMXTCustomModelEdo::LoadProps(IPropValues* propValues) {
  TMXTElementDrawObj::LoadProps(propValues);
  PrepareElevCalculator();
}

bool TMXTCustomModelEdo::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                        std::string& message) const {
  message.clear();
  // The const is cast away because preparing the evaluator stores its pointer in the element and
  // binds it. The element's properties are not touched.
  auto& self = const_cast<TMXTCustomModelEdo&>(*this);
  self.PrepareElevCalculator();
  const std::string text = value.IsNull() ? std::string() : value.AsString();
  const std::string& name = field.Name();
  const std::string caption = field.Schema() ? field.Schema()->Caption() : name;
  // The limit is in characters, not bytes: 255 Chinese characters of three bytes each take 765
  // bytes and still pass.
  constexpr int kMaxText = 255;
  // Description must hold something besides blanks, whereas an empty Remark is accepted and only
  // its length is checked.
  if (base::SameText(name, "Description")) {
    if (base::Trim(text).empty()) {
      message = base::Format(kMsgEmptyInput, {caption});
      return false;
    }
    if (CharCount(text) > kMaxText) {
      message = base::Format(kMsgTooLong, {caption, kMaxText});
      return false;
    }
  } else if (base::SameText(name, "Remark") && CharCount(text) > kMaxText) {
    message = base::Format(kMsgTooLong, {caption, kMaxText});
    return false;
  }
  // Any field with "Elev" somewhere in its name counts as an elevation. Unlike the two names
  // above, this match is case-sensitive, so a new field has to be spelled accordingly to be
  // range-checked.
  if (name.find("Elev") != std::string::npos) {
    double x = std::numeric_limits<double>::quiet_NaN();
    try {
      self.FPropExprParser->Evaluate(text, x);
    } catch (const std::exception&) {
      x = std::numeric_limits<double>::quiet_NaN();
    }
    // The lower bound is written as a negation so that NaN, which fails every comparison, is
    // refused too; that is how a text that did not evaluate ends up here. The value is in mm and
    // the message in m: 500000 passes as 500 m, 500001 does not.
    if (x > 500000 || !(x >= -500000)) {
      message = base::Format(kMsgElevOutOfRange, {caption, -500, 500});
      return false;
    }
  }
  return true;
}

void TMXTCustomModelEdo::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                                std::shared_ptr<IPropValues> propValues) {
  // Box and draw mode are set before the base creates the element, so the base already works with
  // the fresh values. The caches are cleared after it, so that no body built along the way is
  // kept.
  FPrevBox = {-1, -1, -1, 1, 1, 1};
  FDrawMode = 101;
  TMXTElementDrawObj::Create(parent, std::move(shape), std::move(propValues));
  FCalcBodyCache.reset();
  FCalcBodyKey.clear();
  FOwnBodyCache.reset();
  FOwnBodyKey.clear();
}

void TMXTCustomModelEdo::RefreshCrossingPostCastStrips(const TMXTBox3d& oldBox,
                                                       const TMXTBox3d& newBox) {
  // Strips are gathered from both boxes before the first is rebuilt, so one that crosses the old
  // and the new box is rebuilt once.
  std::vector<TMXTElementDrawObj*> strips;
  for (const TMXTBox3d* box : {&oldBox, &newBox}) {
    if (box->IsUnset()) continue;
    for (TMXTElementDrawObj* edo : ElementsInBox(*this, *box))
      if (edo != this && edo->GetElementTypeID() == ett::PostCastStrip &&
          std::find(strips.begin(), strips.end(), edo) == strips.end())
        strips.push_back(edo);
  }
  for (TMXTElementDrawObj* strip : strips) RebuildSceneObject(strip);
}

void TMXTCustomModelEdo::RebuildSceneObject(TMXTElementDrawObj* edo) {
  // Works on edo, not on this element. Its caches have to go before the base rebuilds the scene
  // object, or the rebuild could be served the old body. An element of another class has none and
  // goes straight to the base.
  if (auto model = MXTCastMemo::CastTo<TMXTCustomModelEdo>(edo)) {
    model->FCalcBodyCache.reset();
    model->FCalcBodyKey.clear();
    model->FOwnBodyCache.reset();
    model->FOwnBodyKey.clear();
  }
  TMXTElementDrawObj::RebuildSceneObject(edo);
}

std::int32_t TMXTCustomModelEdo::GetFloorID() const {
  // Asked several times per element and evaluation: the name's hash once, the field through
  // the row's schema of the moment.
  static const std::uint64_t kFloorIDHash = zeb::FieldNameHash("FloorID");
  const zeb::IZEBRecord* row = EDORow();
  if (!row) return -1;
  // The quick look-up answers a negative index when it does not find the field; the row is then
  // asked by name instead.
  const int field = row->FieldIndex("FloorID", kFloorIDHash);
  return field >= 0 ? row->GetAsInteger(field) : row->GetAsInteger("FloorID");
}

std::int32_t TMXTCustomModelEdo::GetEDOID() const {
  const zeb::IZEBRecord* row = EDORow();
  return row ? row->ID() : -1;
}

std::string TMXTCustomModelEdo::GetTypeCode() const {
  auto element = GetElementRecord();
  auto type = element ? element->Ref("~ElementTypeID") : nullptr;
  return type ? type->GetAsString("Code") : std::string();
}

void TMXTCustomModelEdo::AddSubEDORecord(std::shared_ptr<zeb::IZEBRecord> record) {
  if (!record) return;
  FSubEDORecords.push_back(record);
  // While the model loads, the list grows but the row keeps its stored values; at other times the
  // link to this element is written into it.
  if (!IsLoadingRow(*record)) MXTElementDrawObj::SetRowLink(*record, "EDOPID", GetEDOID());
}

void TMXTCustomModelEdo::RemoveSubEDORecord(std::shared_ptr<zeb::IZEBRecord> record) {
  if (!record) return;
  // Rows are matched by object, not by id. A row that is not in the list is left entirely alone,
  // its EDOPID included.
  auto it = std::find_if(FSubEDORecords.begin(), FSubEDORecords.end(),
                         [&](const auto& r) { return r.get() == record.get(); });
  if (it == FSubEDORecords.end()) return;
  FSubEDORecords.erase(it);
  // A row that is gone (undone) keeps nothing to clear.
  if (!record->IsDeleted() && !IsLoadingRow(*record))
    MXTElementDrawObj::SetRowLink(*record, "EDOPID", -1);
}

// Null means either an index out of range or a row without an element, so callers test the result.
// The bound is the virtual SubEDOCount: a class that counts more than its rows must override this
// method too, or the index would run past the list.
TMXTElementDrawObj* TMXTCustomModelEdo::GetSubEDO(int index) const {
  if (index < 0 || index >= SubEDOCount()) return nullptr;
  return MXTElementDrawObj::EDOOfRecord(*FSubEDORecords[static_cast<std::size_t>(index)]);
}

void TMXTCustomModelEdo::SwapSubEDOs(int i, int j) {
  // Equal indices return before any range check; otherwise at() throws for an index outside the
  // list and nothing is swapped.
  if (i == j) return;
  std::swap(FSubEDORecords.at(static_cast<std::size_t>(i)),
            FSubEDORecords.at(static_cast<std::size_t>(j)));
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomModelEdo::Build3DBody(bool, double) {
  return nullptr;
}

// Lays out seven numbers for the element itself, then one per stored neighbour, then seven per
// element still being drawn. Two neighbours and one drawn element give 7 + 2 + 7 = 16. The order
// of ids counts: the same neighbours in another order make another key, which costs a rebuild but
// never yields a wrong body.
void TMXTCustomModelEdo::CalcBodyKey(double hostThickness, const IMXTList* ids,
                                     std::vector<double>& key) {
  const TMXTBox3d box = GetBox();
  key.clear();
  key.insert(key.end(),
             {hostThickness, box.MinX, box.MinY, box.MinZ, box.MaxX, box.MaxY, box.MaxZ});
  // A neighbour by the stamp of its entry, which stands for its id and box: a moved
  // neighbour is put in again with a new stamp. One number each rather than seven keeps the
  // keys of a large model small (they are kept with every element).
  if (IMXTEDOBoxTreeService* boxTree = ids ? BoxTreeOf(*this) : nullptr)
    for (int i = 0; i < ids->Count(); ++i)
      key.push_back(static_cast<double>(boxTree->GetStamp(static_cast<std::int32_t>(ids->Get(i)))));
  // Elements being drawn are no rows of the tree; their boxes count all the same.
  for (TMXTElementDrawObj* temp : MXTDeduction::TemporaryNeighbours(*this)) {
    const TMXTBox3d b = temp->GetBox();
    key.insert(key.end(), {-1.0, b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ});
  }
}

namespace {

// The key in few bytes, one value after the other: whole numbers (the stamps, most
// coordinates) as a varint of twice their zigzagged value, any other as a 1 and its 8 bytes.
// Equal bytes mean equal values bit for bit. False for a key with a NaN, which equals
// nothing (as a comparison of the values would have it). A negative zero packs apart from
// zero: the body is then built again, never taken for another.
// The key buffers of the calling thread. Not inlined: the reference is then taken once,
// where the compiler would look the thread's variable up again at each use.
struct TKeyBuffers {
  // Both buffers are overwritten by the next key made on this thread, including one for a partner
  // whose body is built meanwhile, so whatever must last is copied out.
  std::vector<double> Scratch;
  std::vector<std::uint8_t> Packed;
};
[[gnu::noinline]] TKeyBuffers& KeyBuffers() {
  thread_local TKeyBuffers buffers;
  return buffers;
}

bool PackCalcBodyKey(const std::vector<double>& key, std::vector<std::uint8_t>& out) {
  out.clear();
  auto varint = [&](std::uint64_t v) {
    // Seven bits go into each byte, lowest first, and a set top bit says that another byte
    // follows.
    while (v >= 0x80) {
      out.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
  };
  // The range is tested before the cast because converting a double that does not fit an int64 is
  // undefined. It also leaves room for the two shifts below. A larger value or an infinity gets
  // whole = 0, differs from it and is stored as raw bytes.
  constexpr double kWhole = 1ull << 52;
  for (double v : key) {
    // Leaves out partly filled, so the bytes mean nothing unless the answer is true.
    if (std::isnan(v)) return false;
    const std::int64_t whole = v > -kWhole && v < kWhole ? static_cast<std::int64_t>(v) : 0;
    if (static_cast<double>(whole) == v && !(v == 0 && std::signbit(v))) {
      const auto zigzag =
          (static_cast<std::uint64_t>(whole) << 1) ^ static_cast<std::uint64_t>(whole >> 63);
      // The extra shift keeps the lowest bit 0, which tells a whole number from the marker 1 of
      // the other branch. Thus -1 zigzags to 1 and is stored as 02, and 3000 becomes 6000, then
      // 12000, stored as E0 5D.
      varint(zigzag << 1);
    } else {
      varint(1);
      const auto bits = std::bit_cast<std::uint64_t>(v);
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  return true;
}

}  // namespace

// Takes 0 for the host thickness, because a solid kept under this key is the same for every
// thickness. It queries the tree itself, since OwnBody is also reached by plain requests, for
// which BuildCalcBody has made no query.
bool TMXTCustomModelEdo::OwnBodyKey(std::vector<std::uint8_t>& out) {
  IMXTEDOBoxTreeService* boxTree = BoxTreeOf(*this);
  auto ids = boxTree ? boxTree->Query(GetBox(), true) : nullptr;
  std::vector<double>& scratch = KeyBuffers().Scratch;
  CalcBodyKey(0, ids.get(), scratch);
  return PackCalcBodyKey(scratch, out);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomModelEdo::OwnBody(bool plain,
                                                                    double hostThickness) {
  if (!SameOwnBodyForEveryOption()) return Build3DBody(plain, hostThickness);
  std::vector<std::uint8_t> key;
  bool keyed = false, comparable = false;
  if (FOwnBodyCache) {
    // The key costs a tree query, so it is made up front only when there is a kept solid to
    // compare with. On a mismatch that solid is dropped, and the key is used again below.
    comparable = OwnBodyKey(key);
    keyed = true;
    if (comparable && key == FOwnBodyKey) return FOwnBodyCache->Unpack();
    FOwnBodyCache.reset();
    FOwnBodyKey.clear();
  }
  auto body = Build3DBody(plain, hostThickness);
  // Only a Boolean's result is kept: any other own solid costs less to build again than its
  // room and its key (building it moves neither the element's box nor its neighbours, so the
  // key taken now is the one it was built under).
  if (!body || !body->ExactForm()) return body;
  if (!keyed) comparable = OwnBodyKey(key);
  if (comparable) {
    // The cache packs the solid for itself, so the caller may cut the returned one without
    // touching what is kept.
    FOwnBodyCache.emplace(*body);
    FOwnBodyKey = std::move(key);
  }
  return body;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomModelEdo::DeductSlabPartners(
    bool, std::unique_ptr<geom::THVNPolyhedron3d> body,
    const std::vector<TMXTElementDrawObj*>& partners, double hostThickness) {
  for (TMXTElementDrawObj* partner : partners) {
    auto model = dynamic_cast<TMXTCustomModelEdo*>(partner);
    if (!body || !model) continue;
    // The partner is asked for its plain body, without its own deductions. Otherwise two elements
    // that deduct each other would ask for one another's bodies without end. A partner without a
    // body cuts nothing.
    auto cut =
        model->BuildCalcBody(true, false, MXTDeduction::GetHostThickness(this, hostThickness));
    // A deduction that cannot be made leaves no true body.
    if (cut &&
        !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract, 1))
      return nullptr;
  }
  return body;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCustomModelEdo::BuildCalcBody(bool plain,
                                                                          bool skipRelation12,
                                                                          double hostThickness) {
  // The neighbours around the own box: the key of the cached body and the candidates for
  // deduction alike.
  std::shared_ptr<IMXTList> ids;
  // A plain request neither reads nor replaces the cached body, and ids stays null for it.
  if (!plain) {
    IMXTEDOBoxTreeService* boxTree = BoxTreeOf(*this);
    ids = boxTree ? boxTree->Query(GetBox(), true) : nullptr;
    // Built in a buffer of the thread that keeps its room from body to body: most keys
    // then cost no allocation, and a cache hit none at all.
    TKeyBuffers& buffers = KeyBuffers();
    std::vector<double>& scratch = buffers.Scratch;
    std::vector<std::uint8_t>& packed = buffers.Packed;
    CalcBodyKey(hostThickness, ids.get(), scratch);
    const bool comparable = PackCalcBodyKey(scratch, packed);
    // The sizes must agree before std::equal runs, as it is given no end for the second range and
    // would read past a shorter key.
    if (FCalcBodyCache && comparable && packed.size() == FCalcBodyKey.size() &&
        std::equal(packed.begin(), packed.end(), FCalcBodyKey.begin()))
      return FCalcBodyCache->Unpack();
    // Taken over now: building the body below may build other keys in the buffers.
    FCalcBodyCache.reset();
    // An empty key stands for one that cannot be compared. It can never match later, because a
    // packed key holds at least the seven numbers of the element itself.
    if (comparable)
      FCalcBodyKey.assign(packed.begin(), packed.end());
    else
      FCalcBodyKey.clear();
  }
  auto body = OwnBody(plain, hostThickness);
  auto reference = MXTElementDrawObj::GetReferenceManager();
  const int type = GetElementTypeID();
  const auto relation12 = reference ? reference->GetRelation12Types(type) : TMXTElementTypeSet{};
  // One of three routes is taken. A type with entries in this table stays on the first even when
  // nothing is deducted, as for a plain request or a new element, and returns its own solid. With
  // skipRelation12 it falls through to the routes below.
  if (!relation12.IsEmpty() && !skipRelation12) {
    // A deduction or union that cannot be made leaves no true body.
    if (!plain && !IsNewEDO() && body &&
        !MXTDeduction::ApplyRelation12Deduction(*this, body.get(), GetParentEDO(), *this,
                                                relation12))
      body.reset();
  } else if (GetRefKind() == 2 && !body) {
    // An element of kind 2 without a solid of its own is the union of its units of kind 3. The
    // plain flag is passed on, so deductions happen unit by unit. Units without a body are
    // skipped, while one failed union drops the whole body rather than leaving a part of it.
    for (int i = 0; i < SubEDOCount(); ++i) {
      auto unit = dynamic_cast<TMXTCustomModelEdo*>(GetSubEDO(i));
      if (!unit || unit->GetRefKind() != 3) continue;
      auto unitBody =
          unit->BuildCalcBody(plain, false, MXTDeduction::GetHostThickness(this, hostThickness));
      if (!unitBody) continue;
      if (!body) {
        body = std::move(unitBody);
      } else if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *unitBody,
                                                                   geom::TBoolOp::Union, 1)) {
        body.reset();
        break;
      }
    }
  } else if (!plain && body && reference) {
    const auto deducted = reference->GetDeductTypes(type);
    IMXTEDOBoxTreeService* boxTree = BoxTreeOf(*this);
    auto row = GetEDORecord();
    auto table = row ? row->Table() : nullptr;
    auto outline =
        GetShape() && GetShape()->GetOutline() ? GetShape()->GetOutline()->Clone() : nullptr;
    if (!deducted.IsEmpty() && boxTree && table) {
      std::vector<TMXTElementDrawObj*> slabPartners;
      const auto sources = reference->GetRelation2SourceTypes(type);
      // These are the same ids that went into the key, so a stored neighbour that is moved and
      // entered anew changes the key and the deduction is made again.
      for (int i = 0; ids && i < ids->Count(); ++i) {
        auto partnerRow = table->ByID(static_cast<std::int32_t>(ids->Get(i)));
        TMXTElementDrawObj* partner =
            partnerRow ? MXTElementDrawObj::EDOOfRecord(*partnerRow) : nullptr;
        if (!partner) continue;
        // Stands before the filters below, so a partner of a source type is reset even when it is
        // not deducted from this body.
        if (sources.Contains(partner->GetElementTypeID()) && partner != this)
          partner->ResetSceneObjects();
        if (!deducted.Contains(partner->GetElementTypeID()) || partner->GetTag() == -1) continue;
        if (!MXTDeduction::DeductionApplies(*this, *partner, outline.get())) continue;
        if (type == kCustomSlab || type == kCustomRaft) {
          slabPartners.push_back(partner);
          continue;
        }
        auto model = dynamic_cast<TMXTCustomModelEdo*>(partner);
        if (!model) continue;
        auto cut =
            model->BuildCalcBody(true, false, MXTDeduction::GetHostThickness(this, hostThickness));
        if (cut && !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut,
                                                                     geom::TBoolOp::Subtract, 1)) {
          body.reset();
          break;
        }
      }
      if (body && !slabPartners.empty())
        body = DeductSlabPartners(plain, std::move(body), slabPartners, hostThickness);
    }
    // Elements still being drawn are deducted like stored ones.
    if (body && !MXTDeduction::SubtractTemporaryPartners(
                    *this, body.get(), deducted, outline.get(),
                    MXTDeduction::GetHostThickness(this, hostThickness)))
      body.reset();
  }
  // Kept packed: a model keeps one for every element, and a full copy of each costs
  // several times the memory (fresh memory is slow to touch the first time).
  if (!plain) {
    // A failure is not remembered: with the cache empty, the next request builds the body again
    // even if the key is unchanged.
    if (body)
      FCalcBodyCache.emplace(*body);
    else
      FCalcBodyCache.reset();
  }
  return body;
}

// Returns the batch that was open before, so the caller can put it back when finished; passing
// null closes batching.
std::vector<std::shared_ptr<zeb::IZEBRecord>>* TMXTCustomModelEdo::SetDeletionBatch(
    std::vector<std::shared_ptr<zeb::IZEBRecord>>* batch) {
  auto* previous = DeletionBatch();
  DeletionBatch() = batch;
  return previous;
}

void TMXTCustomModelEdo::Delete(int /*flag*/) {
  // The flag is set before anything else happens, so a deletion that comes back to this element
  // through a child or a composite ends here.
  if (IsDeleted()) return;
  FDeleted = true;
  DeleteSubEDOs();
  const int type = GetElementTypeID();
  // Has to run before the row goes: CollectRelatedEDOs reaches the table through it and finds
  // nobody without it. The previous box is passed as well, so partners at the last place are
  // reached too.
  if (AffectsRelatedEDOs() || type == 8 || type == 9 || type == 24)
    UpdateRelatedEDOs(FPrevBox, GetBox());
  RefreshNeighbourEaves(FPrevBox, GetBox());
  auto row = GetEDORecord();
  // Unlink while the row still exists: the links are written into it.
  SetParentEDO(nullptr);
  SetCompositeParent(nullptr);
  if (!row || row->IsDeleted()) return;
  // With a batch open the row stays in its table until the batch's owner removes it, though its
  // links have already been cleared above.
  if (auto* batch = DeletionBatch())
    batch->push_back(row);
  else
    row->Delete();
}

void TMXTCustomModelEdo::DeleteSubEDOs() {
  if (FSubEDORecords.empty()) return;
  // Walks a copy, which also holds on to the rows, because a child that unlinks itself may shorten
  // FSubEDORecords during the loop.
  const auto rows = FSubEDORecords;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    TMXTElementDrawObj* sub = MXTElementDrawObj::EDOOfRecord(**it);
    if (!sub) continue;
    // A child of type 24 that comes from a parametric element is deleted through its composite, so
    // the whole group goes and not just this one part.
    if (GetElementTypeID() == kCustomSlab && sub->GetElementTypeID() == 24 &&
        sub->ParentIsParamElement() && sub->GetCompositeParent())
      sub->GetCompositeParent()->Delete(0);
    else
      sub->Delete(0);
  }
  FSubEDORecords.clear();
}

// The state holds plain pointers to the element, its parent and its composite, so these must
// outlive it. Values already written into rows are not part of it.
TMXTCustomModelEdo::TLinkState TMXTCustomModelEdo::SaveLinks(TMXTCustomModelEdo& edo) {
  return {&edo, edo.FDeleted, edo.FParentEDO, edo.FCompositeParent, edo.FSubEDORecords};
}

// Sets the fields directly instead of going through SetParentEDO, so no row is written and no
// other element's list changes. Each element that a failed deletion touched therefore needs its
// own saved state.
void TMXTCustomModelEdo::RestoreLinks(const TLinkState& state) {
  TMXTCustomModelEdo& edo = *state.EDO;
  edo.FDeleted = state.Deleted;
  edo.FParentEDO = state.Parent;
  edo.FCompositeParent = state.CompositeParent;
  edo.FSubEDORecords = state.SubRows;
}

}  // namespace mxt
