#pragma once
// Hand-built drawn-element groups for the element comparison tree.

#include <memory>
#include <string>
#include <vector>

#include "compare/compare_records.h"
#include "compare/results/element_groups.h"

namespace vpq::results::test {

struct TQty {
  std::string Code, Name;
  double Audit = 0, Submitted = 0;
  std::int32_t QtyID = 0;
  std::string Unit = "";
};

struct TEDOSpec {
  std::int32_t EntTypeID = 1;
  std::string EntTypeName = "墙";
  std::int32_t FloorID = 1;
  std::string NameA = "Q1", NameB = "Q1";
  std::int32_t IDA = 1, IDB = 1;
  std::string EDOIDsA = "1", EDOIDsB = "1";
  std::int32_t OrderA = 0, OrderB = 0;
  bool WorkMatched = true;
  std::string Key = "";  // the drawn elements' row key; made from the id lists when empty
  std::vector<TQty> Qtys;
};

inline std::unique_ptr<TVPQEDOCompareReportQtys> MakeEDO(const TEDOSpec& spec) {
  std::vector<TVPQEDOCompareQtyRecord> rows;
  for (const auto& q : spec.Qtys) {
    TVPQEDOCompareQtyRecord r;
    r.IsBill = true;
    r.ElementTypeID = spec.EntTypeID;
    r.ElementTypeName = spec.EntTypeName;
    r.FloorID = spec.FloorID;
    r.FloorKey = "F" + std::to_string(spec.FloorID);
    r.FloorTextA = r.FloorTextB = "楼层" + std::to_string(spec.FloorID);
    r.ElementNameA = spec.NameA;
    r.ElementNameB = spec.NameB;
    r.CaptionA = spec.NameA;
    r.CaptionB = spec.NameB;
    r.ElementIDA = spec.IDA;
    r.ElementIDB = spec.IDB;
    r.EDOIDsA = spec.EDOIDsA;
    r.EDOIDsB = spec.EDOIDsB;
    r.SortNoA = spec.OrderA;
    r.SortNoB = spec.OrderB;
    r.QtyKey = q.Code;
    r.QtyName = q.Name;
    r.QtyUnit = q.Unit;
    r.QtyID = q.QtyID;
    r.AuditQty = q.Audit;
    r.SubmittedQty = q.Submitted;
    r.Key = spec.Key.empty() ? spec.EDOIDsA + "/" + spec.EDOIDsB : spec.Key;
    r.RowKey = r.Key + ";" + q.Code;
    r.ConfirmedQty = 999;  // a stale confirmed value never leaks into sums
    rows.push_back(r);
  }
  auto group = std::make_unique<TVPQEDOCompareReportQtys>(rows);
  for (const auto& item : group->Records) item->WorkMatched = spec.WorkMatched;
  group->Visible = true;
  return group;
}

// The run's grouping over EDO groups in list order: a new element-type group when the type
// changes, a new floor when the type or floor changes, a new element when the key says so.
struct TTree {
  std::vector<std::unique_ptr<TVPQEDOCompareReportQtys>> EDOs;
  std::vector<std::unique_ptr<TVPQEntTypeCompareReportQtys>> Types;

  void Add(const TEDOSpec& spec, bool newElement) {
    auto& edo = *EDOs.emplace_back(MakeEDO(spec));
    const bool newType = Types.empty() || Types.back()->GetEntTypeID() != spec.EntTypeID;
    if (newType)
      Types.push_back(TVPQEntTypeCompareReportQtys::CreateFrom(edo));
    else
      Types.back()->AddEDOGroup(edo);
    auto& type = *Types.back();
    TVPQFloorCompareReportQtys* floor = type.Children.empty() ? nullptr : type.Children.back().get();
    if (newType || !floor || floor->GetFirstRecord()->Rec.Int1 != spec.FloorID) {
      floor = type.AddChild(std::make_unique<TVPQFloorCompareReportQtys>(edo));
      newElement = true;
    } else {
      floor->AddEDOGroup(edo);
    }
    TVPQElementCompareReportQtys* element =
        floor->Children.empty() ? nullptr : floor->Children.back().get();
    if (newElement || !element)
      element = floor->AddChild(std::make_unique<TVPQElementCompareReportQtys>(edo, nullptr));
    else
      element->AddEDOGroup(edo, nullptr);
    edo.SetOwner(element);
  }
};

}  // namespace vpq::results::test
