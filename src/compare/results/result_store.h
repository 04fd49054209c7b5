#pragma once

// The user's entries on compared rows in database "VPQ" of the comparison model: key/value
// tables of remarks and attachment references, confirmed-value tables and mark tables. A
// table holds at most one row per key; rows found several times for one key are left alone.
//
// Changes stay in the model's pending command until the caller logs it (LogChange) or drops
// it (DropPending, for changes that must not enter the undo history).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zeb {
class IZEBModel;
class IZEBTable;
}  // namespace zeb
namespace orva {
class IORVABaseProject;
}

namespace vpq {

inline constexpr char kResultDatabase[] = "VPQ";
inline constexpr char kResultCaption[] = "对比结果";
inline constexpr char kUndoModifyFormat[] = "撤销<%s>[%s]值从[%s]到[%s]的修改";
inline constexpr char kRedoModifyFormat[] = "恢复<%s>[%s]值从[%s]到[%s]的修改";

class TVPQResultStore {
 public:
  // Logs the model's pending command with an undo and a redo caption (both empty: without
  // captions); a model without a pending command logs nothing.
  using TLogPending = std::function<void(const std::string& undo, const std::string& redo)>;

  TVPQResultStore(std::shared_ptr<zeb::IZEBModel> model, TLogPending logPending,
                  std::function<void()> setModified);
  // The comparison project's model, logged through its combined command log.
  static TVPQResultStore ForProject(orva::IORVABaseProject& project);

  const std::shared_ptr<zeb::IZEBModel>& Model() const { return FModel; }
  // The table of database "VPQ"; raises when the model lacks it.
  std::shared_ptr<zeb::IZEBTable> Table(const std::string& name) const;

  // Writes the value under key: a new row, or the one row of the key (with append and a
  // stored value: value + ";" CR LF + stored value). A row left empty is deleted.
  void SetKeyValueRow(const std::string& table, const std::string& keyField, const std::string& key,
                      const std::string& valueField, const std::string& value, bool append);
  // The row's "ConfirmValue" := value and "IsValid" := false, made when missing.
  void StoreConfirmRow(const std::string& table, const std::string& key, const std::string& value);
  // True when the key had a row, that is, a value the user typed.
  bool DeleteConfirmRow(const std::string& table, const std::string& key);
  // Colour 0 deletes the key's row, else writes or makes it ("ElementTypeName" is set on a
  // row made in a table that has the field).
  void WriteMarkRow(const std::string& table, const std::string& key, std::int32_t color,
                    const std::string& elementTypeName = "");

  void LogPendingQuietly() { FLogPending("", ""); }
  // Logs with the captions Format(kUndoModifyFormat / kRedoModifyFormat, ["对比结果", field,
  // from, to]).
  void LogChange(const std::string& field, const std::string& from, const std::string& to);
  // Takes the model's pending command out and forgets it.
  void DropPending();
  void SetModified() {
    if (FSetModified) FSetModified();
  }

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  TLogPending FLogPending;
  std::function<void()> FSetModified;
};

}  // namespace vpq
