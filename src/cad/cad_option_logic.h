#pragma once

// What the dialog "CAD识别选项" does besides showing its grid: the snapshot that Cancel puts
// back, the defaults of the table "CADODefaultptions", the check on OK, and the grouping of
// the option grid's rows. The dialog (gui/cad_option_form.h) only passes its events here.

#include <memory>
#include <string>
#include <vector>

#include "base/variant.h"

namespace zeb {
class IZEBRecord;
}
namespace grids {
class TZEBRecordGridSetting;
}

namespace mxt {

class TMXTCADOptions;

inline constexpr char kMsgCADOptionFormatHint[] =
    "构件代号可以输入多个，使用逗号隔开。\r\n格式：AZ,GAZ,GYZ";

class TMXTCADOptionLogic {
 public:
  // record: the CADOptions record the grid edits; options: the drawing's options over the
  // same record. Neither is owned. Takes the snapshot at once.
  TMXTCADOptionLogic(std::shared_ptr<zeb::IZEBRecord> record, TMXTCADOptions& options);

  // Copies the first record of "CADODefaultptions" (in the record's database) into the
  // record field by field by position; a defaults record with fewer fields sets only the
  // leading ones. Key fields keep the record's identity. False, with nothing changed, when
  // there is no such table or it has no record.
  bool ResetToDefaults();
  // OK pressed: the options normalise and check themselves; message says what is wrong.
  bool Confirm(std::string& message);
  // The dialog ended; unless with OK, every field gets its value from before the dialog.
  // Nothing is written when no value changed, so that merely looking changes nothing (also
  // on a project opened read-only).
  void Finish(bool accepted);

  // The group rows of the option grid (1, 6, 14, 25, 31, 34, 37, 40) cannot be edited;
  // every row below one belongs to it.
  static bool IsGroupRow(int row);
  // The nearest group row above row; -1 for a group row and for rows above the first group.
  static int ParentRow(int row);
  // The hint the grid setting attaches to a row: the extra data of its first cell that has
  // one; empty for none.
  static std::string RowHint(const grids::TZEBRecordGridSetting& setting, int row);

 private:
  std::vector<base::Variant> CurrentValues() const;

  std::shared_ptr<zeb::IZEBRecord> FRecord;
  TMXTCADOptions& FOptions;
  std::vector<base::Variant> FBefore;
};

}  // namespace mxt
