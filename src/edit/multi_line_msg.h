#pragma once

// The messages an element check collected, shown together in one modal window. The window is
// a form of the GUI part; core code (operators, checks) calls ShowErrList here and the form
// reaches it through a hook the program installs at start-up. Without a hook nothing shows.

#include <functional>
#include <memory>
#include <string>

namespace mxt {

class IMXTProjectModelState;
class TMXTCheckEDOErrList;

namespace MXTShowMultiLineMsg {

// The caption of a window shown without one.
inline constexpr char kDefaultCaption[] = "提示信息";

// Shows text in the modal window; modelState may be nil.
using TShowMultiLineMsgHook = std::function<void(
    std::shared_ptr<IMXTProjectModelState> modelState, const std::string& caption,
    bool withVirtualWallOption, const std::string& text)>;
void SetShowMultiLineMsgHook(TShowMultiLineMsgHook hook);

// Deletes every message equal (letter case ignored) to the virtual-wall finish message.
void RemoveVirtualWallMessages(TMXTCheckEDOErrList& errList);
// An empty caption becomes kDefaultCaption. With withVirtualWallOption and the model state's
// virtual-wall switch off, the virtual-wall messages are dropped first. An empty list shows
// nothing; otherwise the messages, one per line, go to ShowMultiLineMsg.
void ShowErrList(std::shared_ptr<IMXTProjectModelState> modelState, TMXTCheckEDOErrList& errList,
                 const std::string& caption, bool withVirtualWallOption);
void ShowMultiLineMsg(std::shared_ptr<IMXTProjectModelState> modelState, const std::string& caption,
                      bool withVirtualWallOption, const std::string& text);

}  // namespace MXTShowMultiLineMsg

}  // namespace mxt
