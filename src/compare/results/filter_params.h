#pragma once
// Settings of the difference, mark, reason and room filters and of the quantity sorts of the
// result tables. Frames fill them from their forms, controllers apply them, providers show
// their descriptions in the filter row.

#include <cstdint>
#include <memory>
#include <string>

namespace vpq::results {

// Operator codes: 0 >, 1 <, 2 =, 3 >=, 4 <=, 5 <>.
// Level codes: 0 item (子目), 1 floor (楼层), 2 element (构件), 3 drawn element (图元).

class TVPQFilterParams {
 public:
  virtual ~TVPQFilterParams() = default;
  bool Active = false;
  virtual std::string GetDescription() const = 0;
};

class TVPQQtyDiffFilterParams : public TVPQFilterParams {
 public:
  TVPQQtyDiffFilterParams() : TVPQQtyDiffFilterParams(1) {}

  std::int32_t QtyID = -1;
  std::int32_t QtyColumn = -1;
  std::string QtyName;
  std::uint8_t FilterKind = 0;  // 0 difference only, 1 amplitude only, 2 both
  bool DiffMode = true;
  double DiffValue = 0;
  bool DiffAbsolute = true;
  std::uint8_t DiffOperator = 0;
  std::uint8_t DiffLevel = 1;
  double AmpValue = 0;  // a fraction: 0.1 stands for 10 %
  bool AmpAbsolute = true;
  std::uint8_t AmpLevel = 1;
  std::uint8_t AmpOperator = 0;

  virtual std::uint8_t GetDefaultLevel() const { return 1; }
  // Copies everything but FilterKind, which belongs to the cell that opened the form.
  void Assign(const TVPQQtyDiffFilterParams& source);
  static std::string FormatCondition(std::uint8_t level, bool absolute, double value,
                                     std::uint8_t op);
  std::string GetDescription() const override;

 protected:
  explicit TVPQQtyDiffFilterParams(std::uint8_t defaultLevel)
      : DiffLevel(defaultLevel), AmpLevel(defaultLevel) {}
};

class TVPQWorkQtyDiffFilterParams : public TVPQQtyDiffFilterParams {
 public:
  TVPQWorkQtyDiffFilterParams() : TVPQQtyDiffFilterParams(0) {}
  std::uint8_t GetDefaultLevel() const override { return 0; }
};

class TVPQReasonFilterParams : public TVPQFilterParams {
 public:
  std::string ReasonText;
  void SetReasonText(std::string text) { ReasonText = std::move(text); }
  std::string GetDescription() const override { return Active ? ReasonText : "不过滤"; }
};

class TVPQMarkFilterParams : public TVPQFilterParams {
 public:
  std::string GetDescription() const override { return Active ? "按标记过滤" : ""; }
};

class TVPQRoomFilterParams : public TVPQFilterParams {
 public:
  std::string GetDescription() const override { return "过滤房间内装修类"; }
};

struct TVPQFilterParamsContainer {
  std::unique_ptr<TVPQQtyDiffFilterParams> QtyDiff = std::make_unique<TVPQQtyDiffFilterParams>();
  std::unique_ptr<TVPQMarkFilterParams> Mark = std::make_unique<TVPQMarkFilterParams>();
  std::unique_ptr<TVPQReasonFilterParams> Reason = std::make_unique<TVPQReasonFilterParams>();
  std::unique_ptr<TVPQRoomFilterParams> Room = std::make_unique<TVPQRoomFilterParams>();
  bool IsAnyActive() const {
    return QtyDiff->Active || Mark->Active || Reason->Active || Room->Active;
  }
};

struct TVPQFilterDescriptionContainer {
  std::string MarkText, ReasonText, QtyDiffText;
  std::int32_t QtyDiffColumn = -1;
};

struct TVPQSortParams {
  bool Active = false;
};

// Sort kinds: 0 ascending ("AscSort"), 1 descending ("DecSort"), 2 none ("NoSort").
struct TVPQQtyDiffSortParams : TVPQSortParams {
  bool Descending = false;
  std::string QtyName;
  std::string QtyCode;
  std::uint8_t SortKind = 2;
  void Reset() { *this = TVPQQtyDiffSortParams(); }
};

struct TVPQSortParamsContainer {
  TVPQQtyDiffSortParams DiffSort;
  TVPQQtyDiffSortParams AmpSort;
};

}  // namespace vpq::results
