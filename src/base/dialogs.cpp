/*
 * Routes message boxes and questions to a replaceable service. The free functions fetch it with
 * GetDialogService, which prefers the calling thread's own service, then the installed one, then a
 * fallback that logs to stderr. A service need only handle prompts, errors and questions, since
 * MessageBox and ShowReport are built on these by default. TAnsweringDialogService keeps its
 * records and prepared answers under one lock, so several threads may use it.
 */
#include "base/dialogs.h"
#include "base/thread_dialogs.h"

#include <cstdio>

namespace base {
namespace {

// An unknown button set falls to Cancel along with the sets that offer it.
int SafeAnswer(int buttons) {
  switch (buttons) {
    case kDlgOk:
      return kMrOk;
    case kDlgYesNo:
      return kMrNo;
    default:
      return kMrCancel;
  }
}

void LogBox(std::string_view kind, const std::string& text) {
  std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(kind.size()), kind.data(), text.c_str());
}

// In force while no service is installed: logs and gives the safe answer, keeping nothing.
class TStderrDialogService : public IDialogService {
 public:
  void ShowPrompt(const std::string& text) override { LogBox("prompt", text); }
  void ShowError(const std::string& text) override { LogBox("error", text); }
  int ConfirmDlg(const std::string& text, int, int buttons) override {
    const int answer = SafeAnswer(buttons);
    LogBox("question", text + " -> " + std::to_string(answer));
    return answer;
  }
};

// Guards gService; tThreadService needs no lock because each thread has its own.
std::mutex gServiceLock;
std::shared_ptr<IDialogService> gService;
thread_local std::shared_ptr<IDialogService> tThreadService;

std::shared_ptr<IDialogService> DefaultService() {
  static const auto service = std::make_shared<TStderrDialogService>();
  return service;
}

}  // namespace

int ButtonSetOfFlags(int flags) {
  // The mask drops the icon and default-button bits: 0x24 leaves 0x4, Yes/No. Button bits with no
  // case here also count as Yes/No.
  switch (flags & kMbButtonMask) {
    case kMbOk:
      return kDlgOk;
    case kMbOkCancel:
      return kDlgOkCancel;
    case kMbYesNoCancel:
      return kDlgYesNoCancel;
    default:
      return kDlgYesNo;
  }
}

int FlagsOfButtonSet(int buttons) {
  switch (buttons) {
    case kDlgOk:
      return kMbOk;
    case kDlgOkCancel:
      return kMbOkCancel;
    case kDlgYesNoCancel:
      return kMbYesNoCancel;
    default:
      return kMbYesNo;
  }
}

void IDialogService::ShowReport(const std::string& text, const std::string& report) {
  ShowPrompt(report.empty() ? text : text + "\r\n" + report);
}

int IDialogService::MessageBox(const std::string& text, const std::string& /*caption*/,
                               int flags) {
  const int buttons = ButtonSetOfFlags(flags);
  // The buttons travel as a set, so their bits are taken out of the flags: 0x134 is passed on as
  // 0x130 with kDlgYesNo.
  if (buttons != kDlgOk) return ConfirmDlg(text, flags & ~kMbButtonMask, buttons);
  // The whole icon field is compared, since the error icon's bit 0x10 is also set in the warning
  // icon, 0x30.
  if ((flags & kMbIconMask) == kMbIconError) {
    ShowError(text);
  } else {
    ShowPrompt(text);
  }
  return kMrOk;
}

void SetDialogService(std::shared_ptr<IDialogService> service) {
  std::lock_guard lock(gServiceLock);
  gService = std::move(service);
}

void SetThreadDialogService(std::shared_ptr<IDialogService> service) {
  tThreadService = std::move(service);
}

// The returned pointer shares ownership, so a service stays alive for a box still open when
// another is installed. The lock is released before the box is shown, so other threads needn't
// wait for the user.
std::shared_ptr<IDialogService> GetDialogService() {
  if (tThreadService) return tThreadService;
  std::lock_guard lock(gServiceLock);
  return gService ? gService : DefaultService();
}

void ShowPrompt(const std::string& text) {
  GetDialogService()->ShowPrompt(text);
}

void ShowPrompt(std::string_view fmt, std::initializer_list<FormatArg> args) {
  ShowPrompt(Format(fmt, args));
}

void ShowError(const std::string& text) {
  GetDialogService()->ShowError(text);
}

void ShowReport(const std::string& text, const std::string& report) {
  GetDialogService()->ShowReport(text, report);
}

int MessageBox(const std::string& text, const std::string& caption, int flags) {
  return GetDialogService()->MessageBox(text, caption, flags);
}

int ConfirmDlg(const std::string& text, int flags, int buttons) {
  return GetDialogService()->ConfirmDlg(text, flags, buttons);
}

bool DlgConfirm(const std::string& text, int flag, int buttonKind) {
  // Only kMrYes gives false; OK in an OK/Cancel question answers true as well.
  return ConfirmDlg(text, flag, buttonKind) != kMrYes;
}

TAnsweringDialogService::TAnsweringDialogService(int defaultAnswer, bool logToStderr)
    : FDefaultAnswer(defaultAnswer), FLogToStderr(logToStderr) {}

void TAnsweringDialogService::Log(std::string_view kind, const std::string& text) const {
  if (FLogToStderr) LogBox(kind, text);
}

void TAnsweringDialogService::ShowPrompt(const std::string& text) {
  std::lock_guard lock(FLock);
  Log("prompt", text);
  FRecords.push_back({EKind::Prompt, text, 0, kDlgOk, kMrOk, {}});
}

void TAnsweringDialogService::ShowError(const std::string& text) {
  std::lock_guard lock(FLock);
  Log("error", text);
  FRecords.push_back({EKind::Error, text, 0, kDlgOk, kMrOk, {}});
}

// The caller must hold FLock, which one thread can't take twice.
int TAnsweringDialogService::NextAnswer(int buttons) {
  int answer = FDefaultAnswer;
  if (!FAnswers.empty()) {
    answer = FAnswers.front();
    FAnswers.pop_front();
  }
  // kMrNone, whether queued or the default, is replaced by the safe answer for these buttons.
  return answer == kMrNone ? SafeAnswer(buttons) : answer;
}

int TAnsweringDialogService::ConfirmDlg(const std::string& text, int flags, int buttons) {
  std::lock_guard lock(FLock);
  const int answer = NextAnswer(buttons);
  Log("question", text + " -> " + std::to_string(answer));
  FRecords.push_back({EKind::Confirm, text, flags, buttons, answer, {}});
  return answer;
}

int TAnsweringDialogService::MessageBox(const std::string& text, const std::string& caption,
                                        int flags) {
  // The inherited version would lose the caption. ConfirmDlg can't be called from here, since it
  // takes FLock itself.
  std::lock_guard lock(FLock);
  const int buttons = ButtonSetOfFlags(flags);
  // An OK-only box is information, not a question: it takes no prepared answer.
  const int answer = buttons == kDlgOk ? kMrOk : NextAnswer(buttons);
  Log(caption, text + " -> " + std::to_string(answer));
  // An OK-only box counts as a prompt whatever its icon; the icon can still be read from Flags.
  FRecords.push_back({buttons == kDlgOk ? EKind::Prompt : EKind::Confirm, text,
                      flags & ~kMbButtonMask, buttons, answer, caption});
  return answer;
}

void TAnsweringDialogService::QueueAnswer(int modalResult) {
  std::lock_guard lock(FLock);
  FAnswers.push_back(modalResult);
}

void TAnsweringDialogService::SetDefaultAnswer(int modalResult) {
  std::lock_guard lock(FLock);
  FDefaultAnswer = modalResult;
}

std::vector<TAnsweringDialogService::TRecord> TAnsweringDialogService::Records() const {
  // A copy is returned, so the caller can go through it while other threads add boxes.
  std::lock_guard lock(FLock);
  return FRecords;
}

std::vector<std::string> TAnsweringDialogService::Texts() const {
  std::lock_guard lock(FLock);
  std::vector<std::string> texts;
  for (const auto& record : FRecords) texts.push_back(record.Text);
  return texts;
}

void TAnsweringDialogService::ClearRecords() {
  std::lock_guard lock(FLock);
  // Queued answers and the default answer stay in place.
  FRecords.clear();
}

}  // namespace base
