#pragma once

// The bracket a command puts around its change of the model, so that the whole change
// becomes exactly one undo step with its captions.
//
//   { TMXTModelChange change(model, "画墙"); ...edit elements... }
//
// The outermost bracket logs one entry when the change captured anything: a row added or
// removed in Element, ElementDrawObj or Floor, or any other captured edit (a value-only
// edit is undoable too). A change that captured nothing logs nothing. Inner brackets only
// join the outer one. An exception leaving a bracket undoes the change made inside it, and
// the outermost bracket then drops whatever was captured: nothing half-done is logged.

#include <functional>
#include <memory>
#include <string>

namespace zeb {
class IZEBModel;
class IZEBCommandLog;
}  // namespace zeb

namespace mxt {

inline constexpr char kUndoCaptionFormat[] = "撤销 “%s” 的操作";
inline constexpr char kRedoCaptionFormat[] = "恢复 “%s” 的操作";

// Which command log belongs to a model (the open project answers it); nil: nothing is logged.
using TMXTCommandLogResolver =
    std::function<std::shared_ptr<zeb::IZEBCommandLog>(const std::shared_ptr<zeb::IZEBModel>&)>;

namespace MXTEDOCommon {

void SetCommandLogResolver(TMXTCommandLogResolver resolver);

// Always used as a pair around one command's change (prefer TMXTModelChange). Brackets
// nest per model; only a model's outermost pair counts its rows and logs its step, so two
// models bracketed one inside the other each get their own step.
void BeginModelChange(const std::shared_ptr<zeb::IZEBModel>& model);
void EndModelChange(const std::shared_ptr<zeb::IZEBModel>& model, const std::string& caption);
// Closes a bracket whose change failed: the outermost one drops the captured change unlogged.
void AbandonModelChange(const std::shared_ptr<zeb::IZEBModel>& model);
// How many brackets are open, over all models; for one model.
int ModelChangeDepth();
int ModelChangeDepth(const zeb::IZEBModel* model);

}  // namespace MXTEDOCommon

class TMXTModelChange {
 public:
  TMXTModelChange(std::shared_ptr<zeb::IZEBModel> model, std::string caption);
  // Logs (outermost) when left normally; undoes the bracket's change when an exception leaves.
  ~TMXTModelChange() noexcept(false);
  TMXTModelChange(const TMXTModelChange&) = delete;
  TMXTModelChange& operator=(const TMXTModelChange&) = delete;

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::string FCaption;
  int FExceptions;
};

}  // namespace mxt
