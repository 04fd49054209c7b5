#pragma once

// Diagnosis of a takeoff project that did not open: what is wrong with the container or its
// model, told to the user, and the repairs the user may agree to. A section is made for one
// check: Detect (which for the container check also resolves), then optionally Repair and
// GetReport.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

class TMXTElementDrawObj;
struct TMXTLoadReport;

inline constexpr char kDetectCode1Problem[] = "缺少ZEB数据文件，产生此问题原因可能是：";
inline constexpr char kDetectCode2Problem[] = "压缩文件损坏";
inline constexpr char kDetectCode3Problem[] = "zeb文件损坏";
inline constexpr char kDetectCode4Problem[] = "升级失败";
inline constexpr char kDetectCode5Problem[] = "表外键不存在";

// The problem and advice texts of a code (1 to 5); "" for others.
std::string DetectProblemText(int code);
std::string DetectAdviceText(int code);

// The help page on damaged archives, shipped in the help folder.
inline constexpr char kDetectHelpPage[] = "压缩文件损坏原因及处理方法.html";
inline constexpr char kMsgHelpFileNotFound[] = "文件[%s]没有找到";
// The program's folder followed by "../Help/".
std::string GetHelpFolder();

// The box that tells of a damaged archive or model: the text, "确认" (modal result 1) and
// "文字帮助". The program installs its form at start-up; until then (and headless) the text
// goes to a plain message box with the caption "提示".
using TDetectMessageShower = std::function<int(const std::string& text)>;
void SetDetectMessageShower(TDetectMessageShower shower);
int ShowDetectMessage(const std::string& text);
// What "文字帮助" does: hands the help page of folder to opener when the page exists, else
// tells the user "文件[%s]没有找到" with the page's full name. Answers whether it was opened.
bool OpenDetectHelp(const std::function<void(const std::string& file)>& opener,
                    const std::string& folder = GetHelpFolder());

class TDetectSection {
 public:
  virtual ~TDetectSection() = default;
  virtual bool Detect() { return true; }
  virtual void Resolve() {}
  virtual bool Repair() { return true; }
  virtual std::string GetReport() const { return {}; }
  bool Enabled = true;
};

// Run when opening a container failed. Unpacks the file into a private scratch folder of its
// own (removed with the section: it is the only thing the section deletes) and finds the
// first cause. A broken reference is repaired only when the user agrees; the repaired model
// is then saved in the scratch folder (RepairedModelFile), the project file stays as it was.
class TDetectBeforeOpen : public TDetectSection {
 public:
  explicit TDetectBeforeOpen(std::string projectFileName);
  ~TDetectBeforeOpen() override;
  TDetectBeforeOpen(const TDetectBeforeOpen&) = delete;
  TDetectBeforeOpen& operator=(const TDetectBeforeOpen&) = delete;

  bool Detect() override;
  void Resolve() override;

  // 0 sound, 4 not a zip, 6 cannot unpack, 7 model missing or unreadable, 8 upgrade failed,
  // 9 a broken reference.
  std::uint8_t GetState() const { return FState; }
  // -1 none, else 1 to 5.
  std::int32_t GetCode() const { return FCode; }
  bool GetRepaired() const { return FRepaired; }
  const std::string& GetScratchFolder() const { return FScratchFolder; }
  const std::string& GetScratchModelFile() const { return FScratchModelFile; }
  const std::string& GetBrokenReference() const { return FBrokenReference; }

 private:
  // Step 5: whether the model validates; a broken reference sets state 9 and its text.
  bool CheckReferences();
  // Asks about the kept broken reference; true when the user agreed and the reference's
  // table has its field (rows were deleted or their field reset).
  bool AskAndRemoveReference();

  std::string FProjectFileName;
  std::string FScratchFolder;
  std::string FScratchModelFile;
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::uint8_t FState = 0;
  std::int32_t FCode = -1;
  std::string FBrokenReference;
  bool FRepaired = false;
};

// A finding of the duplicate-id check.
struct TSameEntDetectInfo {
  std::uint8_t Kind = 0;
  std::string Message;
  std::uint8_t Category = 4;
  std::int32_t RecordIndex = -1;
  std::int32_t ElementID = -1;
  std::int32_t FloorID = -1;
  std::int32_t RegionID = -1;
  std::int32_t ElementTypeID = -1;
  std::string TypeCode;
  std::string TypeName;
  std::string ElementName;
  std::string FloorName;
  std::string RegionName;
  bool Repaired = false;
  bool ManyRegions = false;
};

// Run after the model is loaded: finds elements sharing an ElementID. Made, it puts the model
// into its loading state; Repair validates it again.
class TDetectAfterOpen : public TDetectSection {
 public:
  TDetectAfterOpen(std::shared_ptr<zeb::IZEBModel> model, std::string scope, std::string callerText,
                   std::string secondLine);
  bool Detect() override;
  bool Repair() override;
  std::string GetReport() const override;
  const std::vector<TSameEntDetectInfo>& Findings() const { return FFindings; }
  std::uint8_t GetState() const { return FState; }

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::uint8_t FState = 0;
  std::string FScope;
  std::string FCallerText;
  std::string FSecondLine;
  std::vector<TSameEntDetectInfo> FFindings;
};

// A finding of the drawn-element check. Category: 0 undecided, 1 cannot be repaired, 2 fix
// the other drawn elements first (a composite), 3 delete the drawn element, 4 delete its row.
struct TEDODetectInfo {
  std::uint8_t Kind = 1;
  std::uint8_t Category = 0;
  std::int32_t EDOID = -1;
  std::int32_t EDOPID = -1;
  std::int32_t ElementID = -1;
  std::int32_t FloorID = -1;
  std::int32_t RegionID = -1;
  std::string EDOName;
  std::string TypeName;
  std::string FloorName;
  std::string RegionName;
  std::string Position;
  std::string Message;
  TMXTElementDrawObj* EDO = nullptr;  // not owned; nil for a row that was not built
  bool Repaired = false;
};

// Drawn elements that could not be built or prepared while a model loaded: each finding is
// told to its top parent (a child is repaired with its parent) and given a repair: delete the
// drawn element, delete its row, or, for a composite, wait until the others are repaired.
class TDetectOnLoadEdo : public TDetectSection {
 public:
  TDetectOnLoadEdo(std::shared_ptr<zeb::IZEBModel> model, std::string title, std::string scope,
                   std::string secondLine);
  // A built drawn element that failed; dropped when it has no id.
  void CheckEDO(TMXTElementDrawObj& edo, const std::string& message);
  // The ElementDrawObj row of a drawn element that could not be built; kept also when no
  // row has that id.
  void CheckRecord(std::int32_t edoID, const std::string& message);
  // Builds failures of a load (edo_dao.h) into findings: rows with a built element by it,
  // the others by their row.
  void CheckLoadReport(const TMXTLoadReport& report);

  // Attributes children to parents, marks composites, decides the repairs; false when a
  // step raised.
  bool Detect() override;
  // Inside one model change; true when a finding was handled.
  bool Repair() override;
  std::string GetReport() const override;
  const std::vector<TEDODetectInfo>& Findings() const { return FFindings; }

 private:
  std::shared_ptr<zeb::IZEBRecord> EDORow(std::int32_t edoID) const;
  void FillFromRows(TEDODetectInfo& info, const zeb::IZEBRecord* edoRow);
  bool HasFinding(std::int32_t edoID) const;
  // Whether some ElementDrawObj row names edoID as its composite.
  bool IsCompositeID(std::int32_t edoID) const;

  std::shared_ptr<zeb::IZEBModel> FModel;
  std::string FTitle;
  std::string FScope;
  std::string FSecondLine;
  std::vector<TEDODetectInfo> FFindings;
};

// Installs both checks as the open's hooks (other hooks are kept). The duplicate check keeps
// its last report (of the calling thread) for GetLastDuplicateReport.
void InstallDetectHooks();
const std::string& GetLastDuplicateReport();

}  // namespace mxt
