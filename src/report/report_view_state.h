#pragma once

// The report view state: the selected report, the template folder, the user's choices that
// become report parameters, and the tests deciding which report rows are shown. The
// framework part reads the fit-to-pages count from table "ReportExtInfo" and the range-form
// switch from "ProjSetting" (database "Business" of the project model); the comparison part
// adds its own choices and asks the report quantity rules through TVPQReportQtyRules.

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model.h"
#include "report/lur_interface.h"

namespace lur {

class IORVAReportViewStateService {
 public:
  virtual ~IORVAReportViewStateService() = default;
  virtual bool IsPopSetReportRangeForm() const = 0;
  virtual int ReportID() const = 0;
  // Leaves text unchanged when no report is selected or the name is unknown.
  virtual void GetReportName(std::string& text) const = 0;
  virtual std::set<std::string>& FirstKeyList() = 0;
  virtual std::set<std::string>& FlaggedList() = 0;
  virtual std::set<std::string>& SecondKeyList() = 0;
  virtual const std::string& TemplateFolder() const = 0;
  virtual void SetReportID(int id) = 0;
  virtual void SetTemplateFolder(const std::string& folder) = 0;
  virtual int DefaultReportID() const = 0;
  virtual bool IsDesignAllowed() const = 0;
  virtual int GetFitPageQty(int id) const = 0;
  virtual void Reset() = 0;
  virtual void SetPopSetReportRangeForm(bool value) = 0;
  virtual void SetFitPageQty(int id, int count) = 0;
  virtual std::shared_ptr<ILURParameters> GetParams() = 0;
  virtual bool IsInRange(bool flag, const std::string& a, int b) const = 0;
};

class TORVAReportViewStateService : public virtual IORVAReportViewStateService {
 public:
  // sysInfo: the system model holding "ReportDict" (may be nil: no report names).
  TORVAReportViewStateService(std::shared_ptr<zeb::IZEBModel> projectModel,
                              std::shared_ptr<zeb::IZEBModel> sysInfo = nullptr);
  bool IsPopSetReportRangeForm() const override;
  int ReportID() const override { return FReportID; }
  void GetReportName(std::string& text) const override;
  std::set<std::string>& FirstKeyList() override { return FFirstKeys; }
  std::set<std::string>& FlaggedList() override { return FFlagged; }
  std::set<std::string>& SecondKeyList() override { return FSecondKeys; }
  const std::string& TemplateFolder() const override { return FTemplateFolder; }
  void SetReportID(int id) override { FReportID = id; }
  void SetTemplateFolder(const std::string& folder) override { FTemplateFolder = folder; }
  int DefaultReportID() const override { return 0; }
  bool IsDesignAllowed() const override { return false; }
  // 1 without "ReportExtInfo" or without the report's row (a write then does nothing).
  int GetFitPageQty(int id) const override;
  void Reset() override;
  void SetPopSetReportRangeForm(bool value) override;
  void SetFitPageQty(int id, int count) override;
  std::shared_ptr<ILURParameters> GetParams() override;
  bool IsInRange(bool flag, const std::string& a, int b) const override;

 protected:
  // Constructors of derived services call this once their own state is set.
  struct TDeferReset {};
  TORVAReportViewStateService(TDeferReset, std::shared_ptr<zeb::IZEBModel> projectModel,
                              std::shared_ptr<zeb::IZEBModel> sysInfo);
  std::shared_ptr<zeb::IZEBRecord> ProjSetting() const;
  // The settings row when it has the field, else nil.
  std::shared_ptr<zeb::IZEBRecord> ProjSetting(std::string_view field) const;
  std::shared_ptr<zeb::IZEBModel> FModel;

 private:
  std::shared_ptr<zeb::IZEBRecord> ExtInfoRow(int id) const;
  std::shared_ptr<zeb::IZEBModel> FSysInfo;
  std::shared_ptr<zeb::IZEBTable> FProjSetting, FReportExtInfo;
  int FReportID = 0;
  std::string FTemplateFolder;
  std::set<std::string> FFirstKeys, FFlagged, FSecondKeys;
  std::shared_ptr<ILURParameters> FParams;
};

// The report quantity rules of the comparison (which quantities a report shows).
class IVPQReportQtyRules {
 public:
  virtual ~IVPQReportQtyRules() = default;
  virtual int ReportQtyState(const std::string& entTypeName, const std::string& qtyName,
                             const std::string& qtyCode, int kind, int reportID,
                             zeb::IZEBModel& model) const = 0;
  virtual bool QtyAppliesToEntType(int entTypeID, int reportID) const = 0;
  virtual bool IsExcludedReportQty(const std::string& entTypeName, const std::string& qtyName,
                                   int reportID) const = 0;
};

class IVPQReportViewStateService : public virtual IORVAReportViewStateService {
 public:
  virtual int CurElementTypeID() const = 0;
  virtual bool IsBillQtyForReport() const = 0;
  virtual std::vector<std::string>& FurtherList1() = 0;
  virtual std::vector<std::string>& FurtherList2() = 0;
  virtual bool FurtherFlag() const = 0;
  virtual std::uint8_t WorkMode() const = 0;
  virtual bool IsMeasureItem() const = 0;
  virtual int ReportQtyState(const std::string& entTypeName, const std::string& qtyName,
                             const std::string& qtyCode) const = 0;
  virtual bool QtyAppliesToEntType(int entTypeID) const = 0;
  virtual bool IsExcludedReportQty(const std::string& entTypeName,
                                   const std::string& qtyName) const = 0;
  virtual bool IsStatisticQtySeparately() const = 0;
  virtual void SetStatisticQtySeparately(bool value) = 0;
  virtual void SetMeasureItem(bool value) = 0;
  virtual void SetCurElementTypeID(int value) = 0;
  virtual void SetBillQtyForReport(bool value) = 0;
  virtual void SetFurtherFlag(bool value) = 0;
};

class TVPQReportViewStateService : public TORVAReportViewStateService,
                                   public IVPQReportViewStateService {
 public:
  // rules nil: the three rule questions raise ELUREngine.
  TVPQReportViewStateService(std::shared_ptr<zeb::IZEBModel> projectModel, std::uint8_t workMode,
                             std::shared_ptr<const IVPQReportQtyRules> rules = nullptr,
                             std::shared_ptr<zeb::IZEBModel> sysInfo = nullptr);
  void Reset() override;
  std::shared_ptr<ILURParameters> GetParams() override;
  int CurElementTypeID() const override { return FCurElementTypeID; }
  bool IsBillQtyForReport() const override { return FIsBillQtyForReport; }
  std::vector<std::string>& FurtherList1() override { return FList1; }
  std::vector<std::string>& FurtherList2() override { return FList2; }
  bool FurtherFlag() const override { return FFurtherFlag; }
  std::uint8_t WorkMode() const override { return FWorkMode; }
  bool IsMeasureItem() const override { return FIsMeasureItem; }
  int ReportQtyState(const std::string& entTypeName, const std::string& qtyName,
                     const std::string& qtyCode) const override;
  bool QtyAppliesToEntType(int entTypeID) const override;
  bool IsExcludedReportQty(const std::string& entTypeName,
                           const std::string& qtyName) const override;
  bool IsStatisticQtySeparately() const override { return FIsStatisticQtySeparately; }
  void SetStatisticQtySeparately(bool value) override;
  void SetMeasureItem(bool value) override { FIsMeasureItem = value; }
  void SetCurElementTypeID(int value) override { FCurElementTypeID = value; }
  void SetBillQtyForReport(bool value) override { FIsBillQtyForReport = value; }
  void SetFurtherFlag(bool value) override { FFurtherFlag = value; }

 private:
  const IVPQReportQtyRules& Rules() const;
  std::uint8_t FWorkMode;
  std::shared_ptr<const IVPQReportQtyRules> FRules;
  int FCurElementTypeID = 0;
  bool FIsBillQtyForReport = true, FIsMeasureItem = false, FIsStatisticQtySeparately = false;
  bool FFurtherFlag = false;
  std::vector<std::string> FList1, FList2;
};

}  // namespace lur
