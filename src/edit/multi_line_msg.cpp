/*
 * Passes the messages of a check to a window function that the program installs. ShowErrList drops
 * unwanted entries and, if any are left, hands their text to ShowMultiLineMsg, which calls the
 * installed hook; a mutex guards that hook.
 */
#include "edit/multi_line_msg.h"

#include <mutex>
#include <utility>

#include "base/str_utils.h"
#include "model/core/check_error_list.h"
#include "model/core/project_model_state.h"
#include "model/elements/attached_elements.h"

namespace mxt::MXTShowMultiLineMsg {

namespace {

std::mutex GMultiLineMsgLock;
TShowMultiLineMsgHook GMultiLineMsgHook;

}  // namespace

void SetShowMultiLineMsgHook(TShowMultiLineMsgHook hook) {
  const std::lock_guard<std::mutex> lock(GMultiLineMsgLock);
  GMultiLineMsgHook = std::move(hook);
}

void RemoveVirtualWallMessages(TMXTCheckEDOErrList& errList) {
  // Runs from the end, because deleting an entry moves the later ones down.
  for (int i = errList.Count() - 1; i >= 0; --i) {
    if (base::SameText(errList.GetMessage(i), MXTAttachedEDOs::kMsgFinishOnVirtualWall))
      errList.Delete(i);
  }
}

void ShowErrList(std::shared_ptr<IMXTProjectModelState> modelState, TMXTCheckEDOErrList& errList,
                 const std::string& caption, bool withVirtualWallOption) {
  const std::string title = caption.empty() ? std::string(kDefaultCaption) : caption;
  // A missing model state counts as the switch being off. The caller's own list is changed.
  if (withVirtualWallOption && (modelState == nullptr || !modelState->GetVirtualWallSwitch())) {
    RemoveVirtualWallMessages(errList);
  }
  if (errList.Count() == 0) return;
  ShowMultiLineMsg(std::move(modelState), title, withVirtualWallOption, errList.GetText());
}

void ShowMultiLineMsg(std::shared_ptr<IMXTProjectModelState> modelState, const std::string& caption,
                      bool withVirtualWallOption, const std::string& text) {
  TShowMultiLineMsgHook hook;
  {
    // The hook is copied under the lock and called outside it, so an open modal window does not
    // block SetShowMultiLineMsgHook.
    const std::lock_guard<std::mutex> lock(GMultiLineMsgLock);
    hook = GMultiLineMsgHook;
  }
  if (hook) hook(std::move(modelState), caption, withVirtualWallOption, text);
}

}  // namespace mxt::MXTShowMultiLineMsg
