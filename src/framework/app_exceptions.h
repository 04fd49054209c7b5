#pragma once

// The framework's exceptions. Their messages are shown to the user as they stand.

#include <string>
#include <utility>

#include "base/exception.h"

namespace orva {

inline constexpr char kMsgFileNotOpen[] = "工程文件尚未打开";
inline constexpr char kMsgFileNotExist[] = "[%s]文件不存在";
inline constexpr char kMsgFileBadFormat[] = "[%s]文件格式错误";
inline constexpr char kMsgNoGuid[] = "获取GUID失败";
inline constexpr char kMsgCreateTempFolder[] = "创建临时目录失败";
inline constexpr char kMsgCopyTempFile[] = "复制临时文件失败";
inline constexpr char kMsgDeleteTempFile[] = "删除临时文件失败";
inline constexpr char kMsgDeleteMarker[] = "中断文件删除失败";
inline constexpr char kMsgFileInUse[] = "文件被占用，无法保存";
inline constexpr char kMsgMemberMissing[] = "找不到[%s]文件";

class EORVAAppException : public base::Exception {
 public:
  using base::Exception::Exception;
};

// A refusal that comes with a report (what exactly could not be read or built); the shell
// shows the message and the report together.
// (Not an EORVAAppException: the file is of the right kind, its content is at fault.)
class EORVAReportedException : public base::Exception {
 public:
  EORVAReportedException(std::string message, std::string report)
      : base::Exception(std::move(message)), FReport(std::move(report)) {}
  const std::string& Report() const { return FReport; }

 private:
  std::string FReport;
};

class EORVAFileNotOpenException : public EORVAAppException {
 public:
  EORVAFileNotOpenException();
};

class EORVAFileNotExistException : public EORVAAppException {
 public:
  explicit EORVAFileNotExistException(const std::string& fileName);
};

class EORVAFileBadFormatException : public EORVAAppException {
 public:
  explicit EORVAFileBadFormatException(const std::string& fileName);
  // The same message followed by what is wrong, e.g. which member is damaged.
  EORVAFileBadFormatException(const std::string& fileName, const std::string& detail);
};

}  // namespace orva
