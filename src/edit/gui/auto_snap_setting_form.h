#pragma once

#include <memory>

#include "framework/gui/base_form.h"

class QCheckBox;

namespace zeb {
class IZEBRecord;
}

namespace mxt {

inline constexpr char kCaptionAutoSnapSetting[] = "自动捕捉设置";

// Which kinds of points the cursor of the model views snaps to: one check box per field of a
// settings record (the first row of the system model's "AutoSnapSetting").
class TTMXTAutoSnapEDOPointSettingForm : public orva::TORVADialog2BaseForm {
 public:
  explicit TTMXTAutoSnapEDOPointSettingForm(QWidget* parent = nullptr);

  // Shows the dialog for the record; on OK the ticks are written back. Without a record
  // nothing is shown and the answer is 2 (cancel). Answers the modal result (1 OK, 2 cancel).
  static int Execute(const std::shared_ptr<zeb::IZEBRecord>& record, QWidget* parent = nullptr);

  void LoadFrom(const zeb::IZEBRecord& record);
  void SaveTo(zeb::IZEBRecord& record) const;

 private:
  struct TBox {
    QCheckBox* Box;
    const char* Field;
  };
  TBox FBoxes[7];
};

// The first record of "AutoSnapSetting" in the system model's database "DB"; nil without it.
std::shared_ptr<zeb::IZEBRecord> AutoSnapSettingRecord();
// Opens the dialog on that record (the tools menu's "自动捕捉设置").
int ExecuteAutoSnapSetting(QWidget* parent);

}  // namespace mxt
