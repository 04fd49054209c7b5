#pragma once

#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"

// The information, error and yes/no boxes as a replaceable service, so the core never
// opens a window itself. The GUI installs its own service at start-up; until then (and in
// tests and headless runs) a non-blocking service answers.
namespace base {

// Modal results.
constexpr int kMrNone = 0;
constexpr int kMrOk = 1;
constexpr int kMrCancel = 2;
constexpr int kMrYes = 6;
constexpr int kMrNo = 7;

// Button sets of a question.
constexpr int kDlgOk = 0;
constexpr int kDlgYesNo = 1;
constexpr int kDlgYesNoCancel = 2;
constexpr int kDlgOkCancel = 3;

// Flags of a message box, in the platform's own encoding: the buttons in the low four bits,
// then the icon, the default button and the stay-on-top flag. A question's flags carry the
// same presentation bits; its buttons come from the button set.
constexpr int kMbOk = 0x0;
constexpr int kMbOkCancel = 0x1;
constexpr int kMbYesNoCancel = 0x3;
constexpr int kMbYesNo = 0x4;
constexpr int kMbButtonMask = 0xF;
constexpr int kMbIconError = 0x10;
constexpr int kMbIconQuestion = 0x20;
constexpr int kMbIconWarning = 0x30;
constexpr int kMbIconInformation = 0x40;
constexpr int kMbIconMask = 0xF0;
constexpr int kMbDefButton2 = 0x100;
constexpr int kMbDefButton3 = 0x200;
constexpr int kMbDefButton4 = 0x300;
constexpr int kMbDefButtonMask = 0xF00;
constexpr int kMbTopMost = 0x40000;

// The caption of every question box.
inline constexpr char kConfirmCaption[] = "确认";

// The button set of a message box's flags, and the flags' button bits of a button set.
int ButtonSetOfFlags(int flags);
int FlagsOfButtonSet(int buttons);

class IDialogService {
 public:
  virtual ~IDialogService() = default;
  // An information box with an OK button.
  virtual void ShowPrompt(const std::string& text) = 0;
  // An error box with an OK button.
  virtual void ShowError(const std::string& text) = 0;
  // A question with the button set `buttons`; flags pass presentation hints (icon,
  // default button) through unchanged. Answers the modal result of the button pressed.
  virtual int ConfirmDlg(const std::string& text, int flags, int buttons) = 0;
  // A box with its own caption; flags give buttons, icon, default button and stay-on-top
  // (kMb...). Answers the modal result. By default an OK-only box is a prompt (an error with
  // the error icon) and any other a question, without the caption.
  virtual int MessageBox(const std::string& text, const std::string& caption, int flags);
  // A prompt with a report below its text (lines the user reads or copies, such as the
  // elements a refused open could not build). By default the report follows the text in
  // one prompt.
  virtual void ShowReport(const std::string& text, const std::string& report);
};

// Installs the service every box goes through; nullptr restores the default service,
// which writes each text to stderr and gives the safe answer described below.
void SetDialogService(std::shared_ptr<IDialogService> service);
std::shared_ptr<IDialogService> GetDialogService();

void ShowPrompt(const std::string& text);
void ShowPrompt(std::string_view fmt, std::initializer_list<FormatArg> args);
void ShowError(const std::string& text);
void ShowReport(const std::string& text, const std::string& report);
// Answers the modal result (kMrYes for Yes).
int MessageBox(const std::string& text, const std::string& caption, int flags);
int ConfirmDlg(const std::string& text, int flags = 0, int buttons = kDlgYesNo);
// The inverted question: true means the user did NOT answer Yes (No, or Cancel where
// offered); false means Yes. Callers rely on this inversion; keep it.
bool DlgConfirm(const std::string& text, int flag = 0, int buttonKind = kDlgYesNo);

// A service that never blocks: it records every box and answers questions from a queue
// of prepared answers, then with its default answer. The default answer kMrNone stands
// for the safe choice: Cancel where offered, else No (OK for an OK-only box).
class TAnsweringDialogService : public IDialogService {
 public:
  enum class EKind { Prompt, Error, Confirm };
  struct TRecord {
    EKind Kind;
    std::string Text;
    int Flags = 0;
    int Buttons = 0;
    int Answer = kMrNone;
    std::string Caption;  // given only by MessageBox
  };

  explicit TAnsweringDialogService(int defaultAnswer = kMrNone, bool logToStderr = false);

  void ShowPrompt(const std::string& text) override;
  void ShowError(const std::string& text) override;
  int ConfirmDlg(const std::string& text, int flags, int buttons) override;
  int MessageBox(const std::string& text, const std::string& caption, int flags) override;

  // Queues answers for the next questions, first in first out.
  void QueueAnswer(int modalResult);
  void SetDefaultAnswer(int modalResult);
  std::vector<TRecord> Records() const;
  // The texts of all boxes shown, in order.
  std::vector<std::string> Texts() const;
  void ClearRecords();

 private:
  void Log(std::string_view kind, const std::string& text) const;
  int NextAnswer(int buttons);

  mutable std::mutex FLock;
  std::deque<int> FAnswers;
  std::vector<TRecord> FRecords;
  int FDefaultAnswer;
  bool FLogToStderr;
};

}  // namespace base
