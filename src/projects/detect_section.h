#pragma once

// Diagnosis of a takeoff project that did not open: what is wrong with the container or its
// model, told to the user, and the repairs the user may agree to. A section is made for one
// check: Detect (which for the container check also resolves), then optionally Repair and
// GetReport.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
}

namespace mxt {

inline constexpr char kDetectCode1Problem[] = "缺少ZEB数据文件，产生此问题原因可能是：";
inline constexpr char kDetectCode2Problem[] = "压缩文件损坏";
inline constexpr char kDetectCode3Problem[] = "zeb文件损坏";
inline constexpr char kDetectCode4Problem[] = "升级失败";
inline constexpr char kDetectCode5Problem[] = "表外键不存在";

// The problem and advice texts of a code (1 to 5); "" for others.
std::string DetectProblemText(int code);
std::string DetectAdviceText(int code);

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

// Run after the model is loaded: finds elements sharing an ElementID.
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

// Installs both checks as the open's hooks (other hooks are kept). The duplicate check keeps
// its last report for GetLastDuplicateReport.
void InstallDetectHooks();
const std::string& GetLastDuplicateReport();

}  // namespace mxt
