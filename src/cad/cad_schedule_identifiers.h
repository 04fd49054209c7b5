#pragma once

// The two schedules a drawing carries as drawn tables: the door and window schedule, whose
// rows become door, window, door-window and wall-opening types on the floors each row names,
// and the column schedule, whose rows become column types on every storey their elevation
// range passes through. Both read and map the table as the table identifier does; these
// classes say which fields a column can carry, how columns are mapped automatically and
// what a row creates.
//
// Element types come only through MXTIdentifyCADCommon::FindOrCreateElementType; a type
// whose properties cannot be written is removed again, so a run never leaves half a type.
//
// GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_table_identifier.h"
#include "model/core/model_db_utils.h"

namespace mxt {

class TMXTElementSectionBuilder;

inline constexpr char kMsgTableIdentified[] = "表格识别完毕，识别到的构件数量：   ";
inline constexpr char kMsgSameNameOpenings[] = "重名的门窗等构件是否识别？";
inline constexpr char kMsgSameNameColumns[] = "重名的柱构件是否识别？";
inline constexpr char kMsgColumnsIdentified[] = "表格识别完毕，一共识别%d个柱构件";
inline constexpr char kMsgFieldNotChosen[] = "没有选择%s";
inline constexpr char kMappingCaptionFormat[] = "识别%s表 —选择对应列";
// What a column piece's elevation says when it follows its storey.
inline constexpr char kFloorBottomElevation[] = "层底标高";
inline constexpr char kFloorTopElevation[] = "层顶标高";

class TMXTCADHoleTableIdentifier : public TMXTCADTableIdentifier {
 public:
  // Field indexes of the mapping.
  enum : int { fName, fSize, fWidth, fHeight, fAboveFloor, fRemark, fFieldCount };
  // Row kinds of the type column.
  enum : int { rkDoor, rkWindow, rkDoorWin, rkOpening, rkKindCount };

  using TMXTCADTableIdentifier::TMXTCADTableIdentifier;
  ~TMXTCADHoleTableIdentifier() override;

  void BeginCreate() override;
  void EndCreate() override;
  void GetMappingCaption(std::string& caption) override;
  void GetTablePrompt(std::string& text) override { text.clear(); }
  void FillFieldList(std::vector<std::string>& fields, std::vector<int>& mapping) override;
  void FillTypeList(std::vector<std::string>& types) override;
  void CreateAllElements() override;
  bool HasTypeColumn() override { return true; }

  // Creates the types of one text row on each of its floors.
  void CreateRow(int row, bool sameName);
  // Whether some row's name is already a type of the row's kind on one of its floors.
  bool HasSameNameElement();
  // Whether text holds one of the codes of the CAD option (letter case ignored).
  bool MatchesCodeOption(const std::string& text, const std::string& optionName) const;
  // The properties a same-named type must have to be taken for this row's.
  void BuildOpeningProperties(std::int32_t kind, int width, int height, int row,
                              std::vector<std::string>& names, std::vector<std::string>& values);
  // The element type a row kind creates (4 door, 5 window, 6 door-window, 7 opening); 0 for
  // no kind.
  static std::int32_t ElementTypeOfKind(int rowKind);

  int GetDoorCount() const { return DoorCount; }
  int GetWindowCount() const { return WindowCount; }
  int GetDoorWinCount() const { return DoorWinCount; }
  int GetOpeningCount() const { return OpeningCount; }

 protected:
  int DoorCount = 0;
  int DoorWinCount = 0;
  int OpeningCount = 0;
  int WindowCount = 0;
  std::unique_ptr<TMXTElementSectionBuilder> SectionBuilder;

 private:
  // The integer of a CAD option (0 without options).
  std::int32_t IntOption(const std::string& name) const;
  // The trimmed text of the row's cell in the column mapped to field; empty when unmapped.
  std::string FieldText(int row, int field);
  // Writes the properties of a new type; raises what the record raises.
  void WriteOpeningProperties(const TElementRecords& records, std::int32_t kind, int width,
                              int height, int row);
  void CloseBrackets();

  int FOpenBrackets = 0;
};

class TMXTCADColumnTableIdentifier : public TMXTCADTableIdentifier {
 public:
  enum : int { fName, fElevation, fSection, fB, fH, fRemark, fFieldCount };

  using TMXTCADTableIdentifier::TMXTCADTableIdentifier;
  ~TMXTCADColumnTableIdentifier() override;

  void BeginCreate() override;
  void EndCreate() override;
  void GetMappingCaption(std::string& caption) override;
  void GetTablePrompt(std::string& /*text*/) override {}
  void FillFieldList(std::vector<std::string>& fields, std::vector<int>& mapping) override;
  void FillTypeList(std::vector<std::string>& types) override { types.clear(); }
  void CreateAllElements() override { CreateColumnTypes(); }
  bool HasFloorColumn() override { return false; }
  bool HasRegionChoice() override { return true; }

  // Creates the column types of every row; false when the name or elevation column is not
  // mapped or the table's order cannot be told.
  virtual bool CreateColumnTypes();
  // Whether the table lists a column's upper pieces first.
  bool DetectDescending();
  // The trimmed name of the cell; with lookUp an empty cell takes the nearest name above.
  void GetNameCell(int row, int col, std::string& name, bool lookUp);
  // Whether the row is the last of its name's group in processing order.
  bool IsNameGroupEnd(int row, int col, bool descending);
  // The foundation floor's structural elevation as text; empty without a foundation floor.
  void GetFoundationElevationText(std::string& text);
  // "-0.050~3.550", "3.550～7.150", "-1.500~-0.050": bottom below top, to three decimals.
  static bool ParseElevationRange(const std::string& text, double& bottom, double& top);
  bool ParseRowElevation(int row, int col, double& bottom, double& top);
  // Creates the type of the name on every storey of the region that the range passes.
  void CreateForName(const std::string& name, const std::string& elevationText,
                     const std::string& remark, const std::vector<std::string>& names,
                     const std::vector<std::string>& values);
  // The column type of that name on the floor; nil when none.
  TRecordPtr FindColumnType(const std::string& name, std::int32_t floorID);
  // The code of the floor whose TopElev keeps the column's numeric top: the highest floor
  // of the region whose storey holds top, else (a top above every storey) the region's
  // highest floor; empty without floors.
  std::string GetTopCode(double top);
  // The user's answer to the same-name question, asked once per run: Yes takes
  // same-named types whose properties agree and numbers the others.
  bool AskSameName();

  int GetCreatedCount() const { return ColumnCount; }
  bool GetRoundSection() const { return RoundSection; }

 protected:
  bool RoundSection = false;
  // -1 until a creation starts.
  int ColumnCount = -1;
  std::vector<TRecordPtr> CreatedTypes;
  std::unique_ptr<TMXTElementSectionBuilder> SectionBuilder;

 private:
  void CloseBrackets();
  bool IsCreated(const TRecordPtr& record) const;

  int FOpenBrackets = 0;
  bool FSameNameAsked = false;
  bool FSameNameAnswer = false;
};

// Makes the two table states create these identifiers.
void RegisterScheduleIdentifiers();

}  // namespace mxt
