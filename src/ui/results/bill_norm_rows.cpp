/*
 * Answers the cells of both tables from an untyped record pointer and its level. Visit turns that
 * pair into a typed reference and passes it to a generic lambda, where if constexpr picks the
 * fields the record type has. A getter whose record is null or whose level has no branch keeps its
 * default: an empty text, 0 or false. Nothing is cached, so each call reads the record's present
 * values.
 */
#include "ui/results/bill_norm_rows.h"

#include <string>
#include <type_traits>

#include "base/str_utils.h"
#include "compare/amplitude.h"
#include "compare/collect_calc.h"
#include "compare/match_keys.h"
#include "compare/report_rules.h"
#include "compare/work_row_kinds.h"

namespace vpq {
namespace {

// Calls f with the typed record of the row's level; levels the table lacks call nothing.
template <bool Bill, class F>
bool Visit(const void* record, TVPQGridLevel level, F&& f) {
  using T = TVPQWorkTree<Bill>;
  // The casts below are unchecked: the level must name the record's real type, and null is the one
  // bad pointer caught here.
  if (record == nullptr) return false;
  switch (level) {
    // This label is glBill or glNorm depending on the table, so the other table's item level falls
    // through to the default.
    case T::kItemLevel:
      f(*static_cast<const typename T::Item*>(record));
      return true;
    case TVPQGridLevel::glModel:
      f(*static_cast<const typename T::Model*>(record));
      return true;
    case TVPQGridLevel::glFloor:
      f(*static_cast<const typename T::Floor*>(record));
      return true;
    case TVPQGridLevel::glElement:
      f(*static_cast<const typename T::Ent*>(record));
      return true;
    case TVPQGridLevel::glEDO:
      f(*static_cast<const typename T::EDO*>(record));
      return true;
    default:
      return false;
  }
}

template <class R, bool Bill>
constexpr bool kIsItem = std::is_same_v<R, typename TVPQWorkTree<Bill>::Item>;

}  // namespace

template <bool Bill>
std::string WorkElementName(const typename TVPQWorkTree<Bill>::Ent& ent, bool isAudited) {
  std::string names;
  bool first = true;
  for (const auto* edo : ent.Children) {
    const std::string& own = detail::TWorkKind<Bill>::Names(*edo, isAudited);
    // The flag marks the first drawn element, not an empty text, so a first element without names
    // is still merged with the next one.
    names = first ? own : TVPQCollectCalc::MergeNames(names, own);
    first = false;
  }
  return names;
}

template std::string WorkElementName<true>(const TVPQEntCompareBQWorkQtyRecord&, bool);
template std::string WorkElementName<false>(const TVPQEntCompareWorkQtyRecord&, bool);

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetSideText(bool isAudited) const {
  std::string text;
  Visit<Bill>(Record, Level, [&](const auto& r) {
    using R = std::decay_t<decltype(r)>;
    if constexpr (kIsItem<R, Bill>) {
      // Items and their groups are named in the audited column only; the submitted one stays
      // empty.
      if (!isAudited) return;
      if constexpr (Bill) {
        // The features text of a bill begins with its own line break: taken as it is, the
        // name cell would show (and a workbook keep) an empty line under the name.
        text = VPQCommon::GetWorkItemText(r, false) + "  " + r.Description;
        const std::string features = base::TrimRight(r.Features);
        // Leading line breaks are replaced by exactly one: "\r\n\r\nC30" adds "\r\nC30". Features
        // made of nothing but line breaks add nothing.
        if (const auto first = features.find_first_not_of("\r\n"); first != std::string::npos)
          text += "\r\n" + features.substr(first);
      } else
        text = r.Code + "  " + r.Description;
    } else if constexpr (std::is_same_v<R, typename TTree::Model>) {
      if (!isAudited) return;
      const auto* item = static_cast<const typename TTree::Item*>(Item);
      // The two groups share one type, so the address tells them apart: the row must point at the
      // ModelB inside its own item, not at a copy. Without an item the group counts as drawing
      // input.
      text = item != nullptr && &item->ModelB == &r ? kTableInputName : kDrawingInputName;
    } else if constexpr (std::is_same_v<R, typename TTree::Floor>) {
      // The floor record keeps no names: its drawn elements carry the floor pair's names.
      for (const auto* ent : r.Children)
        for (const auto* edo : ent->Children) {
          // The first drawn element found decides and the return ends the whole visit. Elements
          // without drawn ones are passed over; a floor with none at all gets an empty name.
          text = isAudited ? edo->FloorTextA : edo->FloorTextB;
          return;
        }
    } else if constexpr (std::is_same_v<R, typename TTree::Ent>) {
      text = WorkElementName<Bill>(r, isAudited);
    } else if constexpr (std::is_same_v<R, typename TTree::EDO>) {
      text = isAudited ? r.EDOTextsA : r.EDOTextsB;
    }
  });
  return text;
}

// Gives the features unchanged, with the leading line breaks that GetSideText cuts off. For the
// norm table the body is compiled away and the text is empty.
template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetFeatureText() const {
  std::string text;
  if constexpr (Bill)
    if (Level == TTree::kItemLevel && Record != nullptr)
      text = static_cast<const typename TTree::Item*>(Record)->Features;
  return text;
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetUnit() const {
  std::string text;
  Visit<Bill>(Record, Level, [&](const auto& r) {
    using R = std::decay_t<decltype(r)>;
    // Group, floor and element rows take the other branch and borrow the item's unit; a row built
    // without an item shows none.
    if constexpr (kIsItem<R, Bill> || std::is_same_v<R, typename TTree::EDO>)
      text = r.Unit;
    else if (Item != nullptr)
      text = static_cast<const typename TTree::Item*>(Item)->Unit;
  });
  return text;
}

// On false both outputs are left untouched, so callers have to test the result before using them.
// The text getters do, which gives an empty cell instead of a zero.
template <bool Bill>
bool TVPQWorkQtyRowData<Bill>::GetQuantities(double& audited, double& submitted) const {
  return Visit<Bill>(Record, Level, [&](const auto& r) {
    audited = r.AuditQty;
    submitted = r.SubmittedQty;
  });
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetQtyText(bool isAudited) const {
  double a = 0, s = 0;
  if (!GetQuantities(a, s)) return {};
  return VPQCommon::FormatQty(isAudited ? a : s);
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetDifferenceText() const {
  double a = 0, s = 0;
  if (!GetQuantities(a, s)) return {};
  // Audited minus submitted: 8 audited against 10 submitted gives -2, so a reduction is negative.
  return VPQCommon::FormatQty(a - s);
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetAmplitudeText() const {
  double a = 0, s = 0;
  if (!GetQuantities(a, s)) return {};
  // The sign is added after the early return, so a row without quantities shows an empty cell and
  // not a lone "%".
  return VPQCommon::FormatQty(QtyDiffAmplitude(a, s)) + "%";
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetConfirmedText() const {
  std::string text;
  // Read straight from the record, because GetQuantities hands out only the audited and submitted
  // values.
  Visit<Bill>(Record, Level, [&](const auto& r) { text = VPQCommon::FormatQty(r.ConfirmedQty); });
  return text;
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetAuditedText() const {
  return GetQtyText(true);
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetReasonText() const {
  std::string text;
  Visit<Bill>(Record, Level, [&](const auto& r) {
    using R = std::decay_t<decltype(r)>;
    // Group and floor rows match none of these types and show no reason.
    if constexpr (kIsItem<R, Bill> || std::is_same_v<R, typename TTree::Ent> ||
                  std::is_same_v<R, typename TTree::EDO>)
      text = r.ReasonText;
  });
  return text;
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetRemarkText() const {
  std::string text;
  Visit<Bill>(Record, Level, [&](const auto& r) { text = r.Remark; });
  return text;
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetTradeText() const {
  if (Level != TTree::kItemLevel || Record == nullptr) return {};
  const std::string& trade = static_cast<const typename TTree::Item*>(Record)->TradeCode;
  // An empty trade code gives an empty text without asking TradePrefix.
  return trade.empty() ? std::string() : TVPQTradeNameProcess::TradePrefix(trade);
}

template <bool Bill>
bool TVPQWorkQtyRowData<Bill>::GetMeasureFlag() const {
  // False therefore means either "not a measure item" or "not an item row at all".
  if (Level != TTree::kItemLevel || Record == nullptr) return false;
  return static_cast<const typename TTree::Item*>(Record)->IsMeasureItem;
}

template <bool Bill>
std::int32_t TVPQWorkQtyRowData<Bill>::GetMarkColor() const {
  // 0 is also the answer when no record could be read.
  std::int32_t color = 0;
  Visit<Bill>(Record, Level, [&](const auto& r) { color = r.MarkColor; });
  return color;
}

template <bool Bill>
std::string_view TVPQWorkQtyRowData<Bill>::RowKeyRef() const {
  std::string_view key;
  // The view points into the record's own Key, which works because the lambda takes the record by
  // reference. It holds only while the record lives and its key is unchanged; GetRowKey returns a
  // copy for longer use.
  Visit<Bill>(Record, Level, [&](const auto& r) { key = r.Key; });
  return key;
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetRowKey() const {
  return std::string(RowKeyRef());
}

// The records keep one key; it serves as row key and mark key alike.
template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetMarkKey() const {
  return GetRowKey();
}

template <bool Bill>
std::string TVPQWorkQtyRowData<Bill>::GetAttachText() const {
  std::string text;
  Visit<Bill>(Record, Level, [&](const auto& r) { text = r.Attachment; });
  return text;
}

// The header declares these two as extern and the member bodies are only here, so without these
// lines the other sources would not link.
template class TVPQWorkQtyRowData<true>;
template class TVPQWorkQtyRowData<false>;

}  // namespace vpq
