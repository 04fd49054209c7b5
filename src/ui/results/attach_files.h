#pragma once

// The files attached to one result row: a reference (ids of records of table "AttachFile" of
// database "Business" joined by ",") and the copies of the files in the comparison's
// attachment folder. The attachment form drives this list; every copy, deletion and record
// change happens at once, only the reference is handed back.
//
// The records come from the project file, so a record's "FilePath" is trusted only when it
// resolves inside the attachment folder: other files are listed but never opened or deleted.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace vpq {

inline constexpr char kAttachExistsPrompt[] = "当前文件已存在，请先删除已存在附件，重新添加。";
inline constexpr char kAttachMissingQuestion[] = "文件不存在，无法打开，是否删除此链接?";
inline constexpr char kAttachOutsidePrompt[] = "附件[%s]不在本工程的附件文件夹中，不能打开或删除。";
inline constexpr char kAttachCopyFailedPrompt[] = "复制文件[%s]到附件文件夹失败。";

class TVPQAttachList {
 public:
  struct TItem {
    std::shared_ptr<zeb::IZEBRecord> Record;
    std::string FileName;  // "FileName"
    std::string FilePath;  // "FilePath" as stored
  };
  // Opens a file with the desktop's program for it; false when that failed.
  using TOpenFile = std::function<bool(const std::string& path)>;

  // Lists the records of the reference that exist; makes the attachment folder. Raises when
  // the model has no table "AttachFile".
  TVPQAttachList(std::shared_ptr<zeb::IZEBModel> model, std::string attachFolder,
                 const std::string& reference);

  const std::vector<TItem>& Items() const { return FItems; }
  const std::string& Folder() const { return FFolder; }
  // The ids of the listed items joined by ",".
  std::string Reference() const;

  // Copies the chosen file into the folder (never over a file there: "name-n.ext"), appends a
  // record and lists it. False, with a prompt, when the file backs one of the row's
  // attachments already or the copy failed; false without a prompt when no such file exists.
  bool Add(const std::string& chosenPath);
  // Opens the item's file; a missing file asks whether to remove the item (and removes it on
  // yes); a file outside the folder is refused with a prompt.
  void Open(int index, const TOpenFile& openFile);
  // Removes the item: its record's "RefCount" goes down by one; at 0 the file (inside the
  // folder only) and the record go.
  void Delete(int index);
  // Whether the stored path lies inside the attachment folder (links resolved).
  bool IsInsideFolder(const std::string& filePath) const;

  std::string Description(int index) const;
  // Writes "Description" when it differs.
  void SetDescription(int index, const std::string& text);

 private:
  void AddItem(std::shared_ptr<zeb::IZEBRecord> record);

  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<zeb::IZEBTable> FTable;
  std::string FFolder;
  std::vector<TItem> FItems;
};

}  // namespace vpq
