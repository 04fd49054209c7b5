/*
 * Turns grid settings XML into layouts, and a database grid's layout back into XML. The Load
 * methods check the file and its size, ReadDocument steps through an outer collection element, and
 * TReader or TRecordReader fills the setting; both take formats, rules and property lists from
 * TPartReader. FVersion is set from the root before the values are read, and each gate compares
 * with it to choose an old or the present form. Columns must be read before the cells that index
 * into them. The writers produce the present form only and leave out what the reader's defaults
 * give back.
 */
#include "ui/grids/db_grid_setting_xml.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/xml.h"
#include "platform/cipher_file.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"
#include "ui/grids/db_grid_layout.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {

namespace {

// Gives each part of a version one byte, so versions compare as plain numbers while the lower
// parts stay below 256: 2.2.3 is 2 * 65536 + 2 * 256 + 3 = 131587. GridSettingFileVersion returns
// numbers on the same scale.
constexpr int Ver(int a, int b, int c) {
  return a * 65536 + b * 256 + c;
}

// The gates through which older layouts are still read.
constexpr int kV1_0_3 = Ver(1, 0, 3);
constexpr int kV1_0_6 = Ver(1, 0, 6);
constexpr int kV1_0_7 = Ver(1, 0, 7);
constexpr int kV1_0_8 = Ver(1, 0, 8);
constexpr int kV1_0_11 = Ver(1, 0, 11);
constexpr int kV1_0_12 = Ver(1, 0, 12);
constexpr int kV1_0_13 = Ver(1, 0, 13);
constexpr int kV1_0_17 = Ver(1, 0, 17);
constexpr int kV1_0_18 = Ver(1, 0, 18);
constexpr int kV1_0_19 = Ver(1, 0, 19);
constexpr int kV1_0_20 = Ver(1, 0, 20);
constexpr int kV2_0_2 = Ver(2, 0, 2);
constexpr int kV2_0_3 = Ver(2, 0, 3);
constexpr int kV2_1_2 = Ver(2, 1, 2);
// From this version on title, field, header and total cells name their column in an Index
// attribute; before it their place among their siblings decides.
constexpr int kV2_2_2 = Ver(2, 2, 2);
// From this version on the values of columns, cells, formats and properties are plain attributes
// instead of value elements.
constexpr int kV2_2_3 = Ver(2, 2, 3);

// A file from anyone: sizes beyond these are refused rather than allocated or drawn.
constexpr int kMaxColumns = 4096;
// Bounds each list of tables, caption rows, header or total rows, properties and record sources on
// its own, and the row count of a record grid.
constexpr int kMaxRows = 4096;
constexpr int kMaxRules = 4096;
constexpr int kMaxSize = 100000;
// 64 * 1048576 = 67108864 bytes; a file of exactly this size is still read.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

// These are the reader's defaults and also the values the writer leaves out, so changing one
// changes what files already written mean.
constexpr std::int32_t kDefaultGridLineColor = 0xC0C0C0;
constexpr std::int32_t kWindowColor = static_cast<std::int32_t>(kZEBClWindow);
constexpr std::int32_t kTitleAlignment = 3;

// The writer indexes this list by the enum value, so its order has to follow TZEBCellSuitType.
const char* const kSuitTypeNames[] = {"cstFixed", "cstSuitRowHeight", "cstSuitColWidth",
                                      "cstFitColWidth"};

// Being noreturn, it lets the callers go on as if the checked condition held, with no return after
// the call.
[[noreturn]] void FailSetting(const std::string& message) {
  throw zeb::EZEBException(message, -1);
}

[[noreturn]] void FailValue(const std::string& name, const std::string& text) {
  FailSetting(base::Format("网格设置文件中[%s]的值[%s]非法", {name, text}));
}

// Adds 1 to the texts the platform takes for true. A text that neither test knows counts as false
// and is not refused.
bool SettingTextIsTrue(const std::string& text) {
  const std::string t = base::Trim(text);
  return zeb::ZEBUtils::TextToBoolean(t) || t == "1";
}

// A text that is no whole number or lies outside low to high is refused, never clamped. The check
// runs in 64 bits: with high at 0xFFFFFFFF the text 4294967295 passes, and the cast keeps its low
// 32 bits, which gives -1.
std::int32_t TextToInt(const std::string& name, const std::string& text, std::int64_t low,
                       std::int64_t high) {
  std::int64_t value = 0;
  if (!base::TryStrToInt64(base::Trim(text), value) || value < low || value > high)
    FailValue(name, text);
  return static_cast<std::int32_t>(value);
}

// The values of one element: plain attributes (from 2.2.3) or "a:" value elements (before).
class TValues {
 public:
  TValues(const base::TXmlNode& node, bool attributes) : FNode(node), FAttributes(attributes) {}
  // Always the value-element form.
  static TValues Elements(const base::TXmlNode& node) { return TValues(node, false); }

  // Callers ask this before they use Text. The typed getters ask it themselves and return def for
  // a missing value, so a missing value is no error, while a number that is there but does not
  // parse is refused.
  bool Has(const std::string& name) const {
    return FAttributes ? FNode.HasAttribute(name) : !FNode.FindChild("a:" + name).IsNull();
  }
  std::string Text(const std::string& name) const {
    return FAttributes ? FNode.Attribute(name) : FNode.FindChild("a:" + name).Text();
  }
  std::string Str(const std::string& name, const std::string& def) const {
    return Has(name) ? Text(name) : def;
  }
  bool Bool(const std::string& name, bool def) const {
    return Has(name) ? SettingTextIsTrue(Text(name)) : def;
  }
  std::int32_t Int(const std::string& name, std::int32_t def,
                   std::int64_t low = std::numeric_limits<std::int32_t>::min(),
                   std::int64_t high = std::numeric_limits<std::int32_t>::max()) const {
    return Has(name) ? TextToInt(name, Text(name), low, high) : def;
  }
  // Colours are signed 32-bit values; an unsigned text of the same bits is taken too.
  TZEBColor Color(const std::string& name, std::int32_t def) const {
    if (!Has(name)) return static_cast<TZEBColor>(def);
    return static_cast<TZEBColor>(
        TextToInt(name, Text(name), std::numeric_limits<std::int32_t>::min(), 0xFFFFFFFFLL));
  }
  // Int refuses a number out of range before the cast, so 256 fails instead of turning into 0.
  std::uint8_t Byte(const std::string& name, std::uint8_t def) const {
    return static_cast<std::uint8_t>(Int(name, def, 0, 255));
  }
  std::uint16_t Word(const std::string& name, std::uint16_t def) const {
    return static_cast<std::uint16_t>(Int(name, def, 0, 65535));
  }
  const base::TXmlNode& Node() const { return FNode; }

 private:
  base::TXmlNode FNode;
  bool FAttributes;
};

// The children of a collection named like the expected "o:" element.
std::vector<base::TXmlNode> ItemsOf(const base::TXmlNode& collection, const char* name, int limit) {
  // Names match without regard to case, and children of another name are skipped without a
  // message. A missing collection counts as an empty one. The limit is checked before the caller
  // makes anything from the nodes.
  std::vector<base::TXmlNode> result;
  if (collection.IsNull()) return result;
  for (const base::TXmlNode& child : collection.ChildNodes())
    if (base::SameText(child.Name(), name)) result.push_back(child);
  if (static_cast<int>(result.size()) > limit)
    FailSetting(base::Format("网格设置文件中[%s]的个数[%d]超出上限[%d]",
                             {std::string(name), static_cast<int>(result.size()), limit}));
  return result;
}

// One yes/no option with the accessors that reach it. They belong to TZEBGridOptions, so one table
// serves database grids, bound grids and record grids.
struct TOptionItem {
  const char* Name;
  bool (TZEBGridOptions::*Get)() const;
  void (TZEBGridOptions::*Set)(bool);
  bool Default;
};

#define ZEB_OPTION(Name, Default) \
  { #Name, &TZEBGridOptions::Get##Name, &TZEBGridOptions::Set##Name, Default }
// An option's place in this table is its bit in the Options mask: ShowAsTree is bit 0, Editing bit
// 1, ShowFixedRow bit 15 and CellFillEditField bit 22. Reordering the entries would misread files
// that hold a mask. The defaults apply to files without one, and they decide what the writer
// leaves out.
const TOptionItem kOptions[] = {
    ZEB_OPTION(ShowAsTree, false),       ZEB_OPTION(Editing, true),
    ZEB_OPTION(VertLine, true),          ZEB_OPTION(HorzLine, true),
    ZEB_OPTION(RowSizing, false),        ZEB_OPTION(ColSizing, true),
    ZEB_OPTION(ColMoving, true),         ZEB_OPTION(AlwaysShowEditor, false),
    ZEB_OPTION(RangeSelect, true),       ZEB_OPTION(AllowSelectRow, true),
    ZEB_OPTION(AllowSelectCol, true),    ZEB_OPTION(AllowSelectAll, true),
    ZEB_OPTION(MultiSelection, true),    ZEB_OPTION(AutoThemeAdapt, true),
    ZEB_OPTION(ReturnKeyAsTab, false),   ZEB_OPTION(ShowFixedRow, true),
    ZEB_OPTION(CellFilling, false),      ZEB_OPTION(FixedCellEvent, false),
    ZEB_OPTION(Allow3DStyle, true),      ZEB_OPTION(HideEditOnExit, false),
    ZEB_OPTION(BorderStyle, true),       ZEB_OPTION(UseBlendColor, true),
    ZEB_OPTION(CellFillEditField, false)};
#undef ZEB_OPTION
// The loops over the mask count to 23 by hand; this stops the build when the table changes its
// length without them.
static_assert(std::size(kOptions) == 23);

// ---- reading ---------------------------------------------------------------------------------

// The pieces both file kinds share (formats, rules, property lists), read by the version of
// the one file being read.
class TPartReader {
 protected:
  // Before leaves the gate version out and UpTo takes it in: a 1.0.3 file passes UpTo(kV1_0_3) but
  // not Before(kV1_0_3).
  bool Before(int gate) const { return FVersion < gate; }
  bool UpTo(int gate) const { return FVersion <= gate; }
  // For elements whose values changed form at 2.2.3. The values of the grid and of its tables, and
  // the conditions of rules, are value elements in every version and do not go through here.
  TValues Props(const base::TXmlNode& node) const { return TValues(node, !Before(kV2_2_3)); }
  void ReadExtPropDefs(const base::TXmlNode& parent, zeb::TZEBExtPropDefs& defs);
  void ReadCellFormat(const base::TXmlNode& node, TZEBCellFormat& format);
  void ReadRule(const base::TXmlNode& node, TZEBCustomGridRules& rules);

  // Has to be set from the root's Version before any gate is asked; at 0 every gate takes its
  // oldest branch.
  int FVersion = 0;
};

// One read of one file: the version belongs to it alone.
class TReader : public TPartReader {
 public:
  // A database grid's layout (its Name is the older name of its Description), or a bound
  // grid's setting (layout nil), whose lists carry the names of their reference table.
  TReader(TZEBGridSetting& setting, TZEBDBGridLayout* layout)
      : FSetting(setting), FLayout(layout) {}
  void ReadGridSetting(base::TXmlNode node);

 private:
  // A position of 0 or more is the column itself; -1 asks for the node's Index attribute. The
  // argument what only names the element in the message.
  int ColumnIndex(const base::TXmlNode& node, const char* what, int position) const;

  void ReadOptions(const TValues& v);
  void ReadColSetting(const base::TXmlNode& node, TZEBColSetting& column);
  void ReadCaptionRows(const base::TXmlNode& node, bool title);
  void ReadTableSetting(const base::TXmlNode& node, TZEBTableSetting& table);
  void ReadFieldSetting(const base::TXmlNode& node, TZEBFieldSetting& field);
  void ReadExpandRows(const base::TXmlNode& node, TZEBTableSetting& table, bool header);
  void ReadExpandCell(const base::TXmlNode& node, TZEBExpandRowFieldSetting& cell);

  // The list's reference names, read from a bound grid's file only.
  void ReadListRefs(const base::TXmlNode& collection, TZEBRefSource& list) const;

  // For a database grid this is the same object as FLayout, seen as its base class. For a bound
  // grid FLayout is nil, and that alone tells the two kinds apart.
  TZEBGridSetting& FSetting;
  TZEBDBGridLayout* FLayout;
  // Both heights are set by ReadTableSetting for the table in hand and used by ReadExpandRows for
  // files before 1.0.18.
  std::int32_t FDefHeaderRowHeight = 18;
  std::int32_t FDefTotalRowHeight = 18;
};

int TReader::ColumnIndex(const base::TXmlNode& node, const char* what, int position) const {
  const int count = FSetting.ColSettings().GetCount();
  // A missing Index reads as 0. The count is that of the columns read so far, so with 5 columns 0
  // to 4 pass and 5 is refused.
  const int index = position >= 0 ? position : TValues(node, true).Int("Index", 0);
  if (index < 0 || index >= count)
    FailSetting(base::Format("网格设置文件中[%s]的序号[%d]超出列范围[0,%d)",
                             {std::string(what), index, count}));
  return index;
}

void TReader::ReadGridSetting(base::TXmlNode node) {
  if (node.IsNull()) FailSetting("XML节点不能为空");
  // ReadDocument steps through the collection as well; this serves callers that pass a node
  // directly. Only the first child is read.
  if (base::SameText(node.Name(), "c:GridSettings")) {
    node = node.Child(0);
    if (node.IsNull()) FailSetting("XML节点不能为空");
  }
  if (!base::SameText(node.Name(), "o:GridSetting")) FailSetting("配置文件非法");

  FVersion = GridSettingFileVersion(node.Attribute("Version"));
  TZEBGridSetting& s = FSetting;
  s.SetDesigning(true);
  // The old columns go first, so that the cells read later are checked against the columns of this
  // file and not those of a former layout.
  s.ColSettings().Clear();

  if (FLayout) {
    if (node.HasAttribute("Name")) FLayout->SetDescription(node.Attribute("Name"));
    // Read after Name, so Description wins when a file has both.
    if (node.HasAttribute("Description")) FLayout->SetDescription(node.Attribute("Description"));
  } else if (node.HasAttribute("Name")) {
    s.SetName(node.Attribute("Name"));
  }
  if (node.HasAttribute("Identity")) s.SetIdentity(node.Attribute("Identity"));
  if (node.HasAttribute("Remark")) s.SetRemark(node.Attribute("Remark"));

  const TValues v = TValues::Elements(node);
  s.SetFixedCols(v.Word("FixedCols", 0));
  s.SetFixedEditRows(v.Word("FixedEditRows", 0));
  s.SetFixedEditCols(v.Word("FixedEditCols", 0));
  // Files before 2.1.2 have one horizontal and one vertical margin, and each serves both of its
  // sides.
  if (Before(kV2_1_2)) {
    const std::uint8_t horz = v.Byte("CellHorzMargin", 0);
    const std::uint8_t vert = v.Byte("CellVertMargin", 0);
    s.SetLeftMargin(horz);
    s.SetRightMargin(horz);
    s.SetTopMargin(vert);
    s.SetBottomMargin(vert);
  } else {
    s.SetLeftMargin(v.Byte("LeftMargin", 0));
    s.SetRightMargin(v.Byte("RightMargin", 0));
    s.SetTopMargin(v.Byte("TopMargin", 0));
    s.SetBottomMargin(v.Byte("BottomMargin", 0));
  }
  s.SetInvalidValueLabel(v.Str("InvalidValueLabel", ""));
  s.SetGridLineWidth(v.Byte("GridLineWidth", 1));
  s.SetGridLineColor(v.Color("GridLineColor", kDefaultGridLineColor));
  s.SetGridColor(v.Color("GridColor", kWindowColor));
  s.SetBoundLineColor(v.Color("BoundLineColor", 0));
  s.SetAllowSort(v.Bool("AllowSort", false));
  s.SetAllowCopyPaste(v.Bool("AllowCopyPaste", true));
  s.SetSortFieldNames(v.Str("SortFieldNames", ""));
  s.SetAscImageIndex(v.Int("AscImageIndex", -1));
  s.SetDescImageIndex(v.Int("DescImageIndex", -1));
  ReadOptions(v);
  // Read for every version, so a width out of range is refused even in files that make no use of
  // it below.
  const std::int32_t fixedColWidth = v.Int("FixedColWidth", 0, 0, kMaxSize);

  ReadExtPropDefs(node, s.ExtPropDefs());

  // FixedCols is set above and may still grow in ReadColSetting. Both happen before the table
  // cells are read, because those ask whether they stand on a fixed column.
  ReadListRefs(node.FindChild("c:ColSettings"), s.ColSettings());
  for (const base::TXmlNode& child :
       ItemsOf(node.FindChild("c:ColSettings"), "o:ColSetting", kMaxColumns))
    ReadColSetting(child, *s.ColSettings().Add(-1));

  ReadCaptionRows(node, true);
  ReadCaptionRows(node, false);

  s.TableSettings().Clear();
  for (const base::TXmlNode& child :
       ItemsOf(node.FindChild("c:TableSettings"), "o:TableSetting", kMaxRows))
    ReadTableSetting(child, *s.TableSettings().Add(-1));

  // This has to come last: cells in these files are placed by position, and with the extra column
  // already in front the first field of the file would land on it instead of on its own column. A
  // FixedColWidth of 0 gives a width of 20.
  if (UpTo(kV1_0_3)) {
    // These files drew a row-number column of their own; it becomes a real first column.
    TZEBColSetting* column = s.ColSettings().Add(0);
    column->SetDisplayWidth(fixedColWidth == 0 ? 20 : fixedColWidth);
    column->SetAutoWrapType(TZEBCellSuitType::cstSuitColWidth);
    for (int i = 0; i < s.TableSettings().GetCount(); ++i)
      s.TableSettings().GetItem(i)->FieldSettings().GetItem(0)->SetDisplayExpr("=@RowNo");
  }
}

void TReader::ReadListRefs(const base::TXmlNode& collection, TZEBRefSource& list) const {
  // Only a bound grid's lists carry these names. For a database grid, or when the collection is
  // missing, the list keeps the names it has.
  if (FLayout || collection.IsNull()) return;
  const TValues v = TValues::Elements(collection);
  list.SetRefDatabaseName(v.Str("RefDatabaseName", ""));
  list.SetRefTableName(v.Str("RefTableName", ""));
}

void TReader::ReadOptions(const TValues& v) {
  TZEBGridSetting& s = FSetting;
  // Options come either as one mask of bits or as one element each. TotalRowAtFooter has no bit,
  // so it is read only in the second form.
  if (!v.Has("Options")) {
    for (const TOptionItem& option : kOptions) (s.*option.Set)(v.Bool(option.Name, option.Default));
    s.SetTotalRowAtFooter(v.Bool("TotalRowAtFooter", true));
    return;
  }
  // Int returns the 32 bits as a signed number; the cast makes them unsigned again before they are
  // shifted.
  std::uint32_t bits = static_cast<std::uint32_t>(v.Int("Options", 0, 0, 0xFFFFFFFFLL));
  // Bit 0 stays, old bits 2 to 8 move down to 1 to 7, and old bits 10 to 16 to 8 to 14. For
  // example 0x406 has bits 1, 2 and 10: bit 1 drops out and 0x102 is left, which is Editing and
  // RangeSelect.
  if (UpTo(kV1_0_3)) {
    // The old 17-bit layout had two options that are gone (bits 1 and 9).
    bits = (bits & 0x1u) | ((bits >> 1) & 0xFEu) | ((bits >> 2) & 0x7F00u);
  }
  // In turn ShowFixedRow, Allow3DStyle, BorderStyle and UseBlendColor: a mask older than the gate
  // gets the option switched on. The bit numbers are those of the present table, so the
  // rearranging above has to be done first.
  if (Before(kV1_0_8)) bits |= 1u << 15;
  if (Before(kV1_0_17)) bits |= 1u << 18;
  if (Before(kV1_0_20)) bits |= 1u << 20;
  if (Before(kV2_0_2)) bits |= 1u << 21;
  // Every option is set from its bit, on or off; bits from 23 up are ignored.
  for (int i = 0; i < 23; ++i) (s.*kOptions[i].Set)((bits >> i & 1u) != 0);
}

void TPartReader::ReadExtPropDefs(const base::TXmlNode& parent, zeb::TZEBExtPropDefs& defs) {
  const base::TXmlNode list = parent.FindChild("c:ExtPropDefs");
  // Without the list the properties stay as they are; a list with no entries clears them.
  if (list.IsNull()) return;
  defs.Clear();
  for (const base::TXmlNode& child : ItemsOf(list, "o:ExtPropDef", kMaxRows)) {
    const TValues v = Props(child);
    auto def = defs.Add();
    def->SetCode(v.Str("Code", ""));
    def->SetValue(v.Str("Value", ""));
  }
}

void TPartReader::ReadCellFormat(const base::TXmlNode& node, TZEBCellFormat& f) {
  // In the attribute form each property is set, a missing one to its default, so nothing of the
  // former format is left. These defaults have to equal the ones WriteCellFormat leaves out.
  if (!Before(kV2_2_3)) {
    const TValues v(node, true);
    f.SetFontName(v.Str("FontName", "宋体"));
    f.SetFontSize(v.Int("FontSize", 9, 0, kMaxSize));
    f.SetForeColor(v.Color("ForeColor", 0));
    f.SetBackColor(v.Color("BackColor", kWindowColor));
    f.SetFontStyle(v.Byte("FontStyle", 0));
    f.SetLeftLineWidth(v.Byte("LeftLineWidth", 0));
    f.SetTopLineWidth(v.Byte("TopLineWidth", 0));
    f.SetRightLineWidth(v.Byte("RightLineWidth", 0));
    f.SetBottomLineWidth(v.Byte("BottomLineWidth", 0));
    f.SetDiagonalWidth(v.Byte("DiagonalWidth", 0));
    f.SetAntiDiagonalWidth(v.Byte("AntiDiagonalWidth", 0));
    f.SetHorzAlignment(v.Int("HorzAlignment", kTitleAlignment, 0, 127));
    f.SetVertAlignment(v.Int("VertAlignment", 0, 0, 127));
    f.SetFormatStr(v.Str("FormatStr", ""));
    f.SetNullIsZero(v.Bool("NullIsZero", false));
    f.SetLeftMargin(v.Byte("LeftMargin", 2));
    f.SetRightMargin(v.Byte("RightMargin", 2));
    f.SetTopMargin(v.Byte("TopMargin", 2));
    f.SetBottomMargin(v.Byte("BottomMargin", 2));
    f.SetImageIndex(v.Int("ImageIndex", -1));
    f.SetImageLayout(v.Byte("ImageLayout", 0));
    return;
  }
  // Older files: only the value elements present change the format.
  const TValues v = TValues::Elements(node);
  if (v.Has("FontName")) f.SetFontName(v.Text("FontName"));
  if (v.Has("FontSize")) f.SetFontSize(v.Int("FontSize", 9, 0, kMaxSize));
  if (v.Has("ForeColor")) f.SetForeColor(v.Color("ForeColor", 0));
  if (v.Has("BackColor")) {
    TZEBColor color = v.Color("BackColor", kWindowColor);
    // Only exact white is swapped for the window colour, and only before 2.0.3; in later files
    // white stays white.
    if (Before(kV2_0_3) && color == 0xFFFFFF) color = kZEBClWindow;
    f.SetBackColor(color);
  }
  // Before 1.0.18 the style is put together from four flags and is set in any case, so with no
  // flag present it becomes 0. Later a missing FontStyle leaves the style as it was.
  if (Before(kV1_0_18)) {
    f.SetFontStyle(static_cast<std::uint8_t>((v.Bool("IsBold", false) ? kZEBFsBold : 0) |
                                             (v.Bool("IsItalic", false) ? kZEBFsItalic : 0) |
                                             (v.Bool("IsUnderLine", false) ? kZEBFsUnderline : 0) |
                                             (v.Bool("IsStrikeOut", false) ? kZEBFsStrikeOut : 0)));
  } else if (v.Has("FontStyle")) {
    f.SetFontStyle(v.Byte("FontStyle", 0));
  }
  // Before 1.0.6 the line widths are cleared whatever the file holds under these names.
  if (Before(kV1_0_6)) {
    f.SetLeftLineWidth(0);
    f.SetTopLineWidth(0);
    f.SetRightLineWidth(0);
    f.SetBottomLineWidth(0);
    f.SetDiagonalWidth(0);
    f.SetAntiDiagonalWidth(0);
  } else {
    if (v.Has("LeftLineWidth")) f.SetLeftLineWidth(v.Byte("LeftLineWidth", 0));
    if (v.Has("TopLineWidth")) f.SetTopLineWidth(v.Byte("TopLineWidth", 0));
    if (v.Has("RightLineWidth")) f.SetRightLineWidth(v.Byte("RightLineWidth", 0));
    if (v.Has("BottomLineWidth")) f.SetBottomLineWidth(v.Byte("BottomLineWidth", 0));
    if (v.Has("DiagonalWidth")) f.SetDiagonalWidth(v.Byte("DiagonalWidth", 0));
    if (v.Has("AntiDiagonalWidth")) f.SetAntiDiagonalWidth(v.Byte("AntiDiagonalWidth", 0));
  }
  if (v.Has("HorzAlignment")) f.SetHorzAlignment(v.Int("HorzAlignment", 0, 0, 127));
  if (v.Has("VertAlignment")) f.SetVertAlignment(v.Int("VertAlignment", 0, 0, 127));
  if (v.Has("FormatStr")) f.SetFormatStr(v.Text("FormatStr"));
  if (v.Has("NullIsZero")) f.SetNullIsZero(v.Bool("NullIsZero", false));
  // HorzMargin sets left and right, VertMargin top and bottom. A pair whose value is missing keeps
  // the margins it has.
  if (Before(kV2_1_2)) {
    if (v.Has("HorzMargin")) {
      f.SetLeftMargin(v.Byte("HorzMargin", 2));
      f.SetRightMargin(v.Byte("HorzMargin", 2));
    }
    if (v.Has("VertMargin")) {
      f.SetTopMargin(v.Byte("VertMargin", 2));
      f.SetBottomMargin(v.Byte("VertMargin", 2));
    }
  } else {
    if (v.Has("LeftMargin")) f.SetLeftMargin(v.Byte("LeftMargin", 2));
    if (v.Has("RightMargin")) f.SetRightMargin(v.Byte("RightMargin", 2));
    if (v.Has("TopMargin")) f.SetTopMargin(v.Byte("TopMargin", 2));
    if (v.Has("BottomMargin")) f.SetBottomMargin(v.Byte("BottomMargin", 2));
  }
  if (v.Has("ImageIndex")) f.SetImageIndex(v.Int("ImageIndex", -1));
  if (v.Has("ImageLayout")) f.SetImageLayout(v.Byte("ImageLayout", 0));
}

void TReader::ReadColSetting(const base::TXmlNode& node, TZEBColSetting& column) {
  const TValues v = Props(node);
  // Negative widths are let through; only the upper end is bounded by kMaxSize.
  column.SetDisplayWidth(
      v.Int("DisplayWidth", 0, std::numeric_limits<std::int32_t>::min(), kMaxSize));
  // A missing type means cstFixed, while an unknown name fails the whole file.
  TZEBCellSuitType wrap = TZEBCellSuitType::cstFixed;
  if (v.Has("AutoWrapType") && !CellSuitTypeFromText(v.Text("AutoWrapType"), wrap))
    FailValue("AutoWrapType", v.Text("AutoWrapType"));
  column.SetAutoWrapType(wrap);
  column.SetIdentity(v.Str("Identity", ""));
  column.SetExtData(v.Str("ExtData", ""));
  // The condition has three forms: a Visible flag with Expr before 1.0.8, Expr alone before
  // 1.0.11, and VisibleCondition since. In the first form a column that is not visible loses its
  // Expr, as =False takes its place.
  if (Before(kV1_0_8)) {
    // The visible flag came before conditions: a column not marked visible is hidden.
    if (v.Bool("Visible", false))
      column.SetVisibleCondition(v.Str("Expr", ""));
    else
      column.SetVisibleCondition("=False");
  } else if (Before(kV1_0_11)) {
    column.SetVisibleCondition(v.Str("Expr", ""));
  } else {
    column.SetVisibleCondition(v.Str("VisibleCondition", ""));
  }
  // Each marked column adds one to the FixedCols already read, so a value of 0 and two marked
  // columns give 2. Only their number is kept, not which columns were marked.
  if (Before(kV1_0_19) && v.Bool("IsFixedCol", false))
    FSetting.SetFixedCols(static_cast<std::uint16_t>(FSetting.GetFixedCols() + 1));
  // Read from 2.2.3 on; a property list in an older column is passed over.
  if (!Before(kV2_2_3)) ReadExtPropDefs(node, column.ExtPropDefs());
}

void TReader::ReadCaptionRows(const base::TXmlNode& node, bool title) {
  TZEBCaptionRows& rows = title ? static_cast<TZEBCaptionRows&>(FSetting.TitleRows())
                                : static_cast<TZEBCaptionRows&>(FSetting.FilterRows());
  // Cleared even when the file has no such list, so a file without title rows leaves the grid
  // without them.
  rows.Clear();
  ReadListRefs(node.FindChild(title ? "c:TitleRows" : "c:FilterRows"), rows);
  const char* rowName = title ? "o:TitleRow" : "o:FilterRow";
  const char* cellName = title ? "o:TitleCell" : "o:FilterCell";
  for (const base::TXmlNode& rowNode :
       ItemsOf(node.FindChild(title ? "c:TitleRows" : "c:FilterRows"), rowName, kMaxRows)) {
    // Appending at the count keeps the file's order for filter rows too.
    TZEBCaptionRow* row = rows.Add(rows.GetCount());
    // The height is a value element in every version, unlike the values of the cells.
    row->SetRowHeight(TValues::Elements(rowNode).Int("RowHeight", 0, 0, kMaxSize));
    const std::vector<base::TXmlNode> cells =
        ItemsOf(rowNode.FindChild(title ? "c:TitleCells" : "c:FilterCells"), cellName, kMaxColumns);
    for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
      // Filter cells go by their Index in every version; title cells do so only from 2.2.2 on.
      const bool byPosition = title && Before(kV2_2_2);
      TZEBCaptionCell* cell = row->GetCell(ColumnIndex(cells[i], cellName, byPosition ? i : -1));
      // The negation picks attributes for filter cells of any version and for title cells from
      // 2.2.3 on. The cell format below follows the file's version for both kinds.
      const TValues v(cells[i], !(title && Before(kV2_2_3)));
      cell->SetCaption(v.Str("Caption", ""));
      cell->SetMergeID(v.Int("MergeID", 0));
      const base::TXmlNode format = cells[i].FindChild("o:CellFormat");
      // A listed cell without a format is aligned 3 in filter rows as well as in title rows, which
      // is why WriteCaptionRows compares the format of both with 3.
      if (format.IsNull())
        cell->CellFormat().SetHorzAlignment(kTitleAlignment);
      else
        ReadCellFormat(format, cell->CellFormat());
    }
  }
}

void TReader::ReadTableSetting(const base::TXmlNode& node, TZEBTableSetting& table) {
  const TValues v = TValues::Elements(node);
  // For files before 1.0.20 the values behind this test are set to false or empty even if their
  // elements are there, so nothing stays from a former table.
  const bool names = !Before(kV1_0_20);
  table.SetCustomDataSource(names && v.Bool("CustomDataSource", false));
  table.SetMasterViewName(names ? v.Str("MasterViewName", "") : "");
  table.SetSelfFieldName(names ? v.Str("SelfFieldName", "") : "");
  table.SetMasterFieldName(names ? v.Str("MasterFieldName", "") : "");
  table.SetPrimaryKeyFieldName(names ? v.Str("PrimaryKeyFieldName", "") : "");
  table.SetParentKeyFieldName(names ? v.Str("ParentKeyFieldName", "") : "");
  table.SetIsTree(v.Bool("IsTree", false));
  table.SetIsTreeWithMasterView(v.Bool("IsTreeWithMasterView", false));
  table.SetTotalStyle(v.Byte("TotalStyle", 0));
  table.SetRefTableName(v.Str("RefTableName", ""));
  table.SetRefDatabaseName(v.Str("RefDatabaseName", ""));
  table.SetDefRowHeight(v.Int("DefRowHeight", 0, 0, kMaxSize));
  // Kept in the reader and not in the table, since only the rows of this table need them while
  // they are read. A missing or zero height becomes 18.
  FDefHeaderRowHeight = v.Int("DefHeaderRowHeight", 0, 0, kMaxSize);
  if (FDefHeaderRowHeight == 0) FDefHeaderRowHeight = 18;
  FDefTotalRowHeight = v.Int("DefTotalRowHeight", 0, 0, kMaxSize);
  if (FDefTotalRowHeight == 0) FDefTotalRowHeight = 18;

  const std::vector<base::TXmlNode> fields =
      ItemsOf(node.FindChild("c:FieldSettings"), "o:FieldSetting", kMaxColumns);
  for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
    // Before 2.2.2 the third cell listed belongs to column 2, whatever Index it may have. Later
    // files may leave cells out, and those are not touched here.
    const int col = ColumnIndex(fields[i], "o:FieldSetting", Before(kV2_2_2) ? i : -1);
    ReadFieldSetting(fields[i], *table.FieldSettings().GetItem(col));
  }

  const base::TXmlNode rules = node.FindChild("c:Rules");
  // Without the element the table keeps its rules; with an empty one it ends up with none.
  if (!rules.IsNull()) {
    table.Rules().Clear();
    for (const base::TXmlNode& child : ItemsOf(rules, "o:GridRule", kMaxRules))
      ReadRule(child, table.Rules());
  }
  ReadExpandRows(node, table, true);
  ReadExpandRows(node, table, false);
  ReadExtPropDefs(node, table.ExtPropDefs());
}

void TReader::ReadFieldSetting(const base::TXmlNode& node, TZEBFieldSetting& field) {
  const TValues v = Props(node);
  field.SetMergeID(v.Int("MergeID", 0));
  field.SetEditFieldName(v.Str("EditFieldName", ""));
  std::string display = v.Str("DisplayExpr", "");
  // Price becomes =Price. A blank expression stays blank, because a lone equals sign would make an
  // empty cell look like one with an expression.
  if (Before(kV1_0_7) && !base::Trim(display).empty()) display = "=" + display;
  field.SetDisplayExpr(display);
  field.SetSaveFieldName(v.Str("SaveFieldName", ""));
  field.SetSaveRule(v.Str("SaveRule", ""));
  field.SetNullValDisplayStr(v.Str("NullValDisplayStr", ""));
  field.SetExtData(v.Str("ExtData", ""));
  field.SetEditTextIsDisplayText(v.Bool("EditTextIsDisplayText", true));
  field.SetCellIdentity(v.Str("CellIdentity", ""));
  const base::TXmlNode format = node.FindChild("o:CellFormat");
  // Without a format only a cell on a fixed column changes, to alignment 3; any other keeps the
  // format it has. WriteFieldSettings relies on this when it leaves a format out.
  if (!format.IsNull())
    ReadCellFormat(format, field.CellFormat());
  else if (field.IsOnFixedCol())
    field.CellFormat().SetHorzAlignment(kTitleAlignment);
  ReadExtPropDefs(node, field.ExtPropDefs());
}

void TPartReader::ReadRule(const base::TXmlNode& node, TZEBCustomGridRules& rules) {
  const std::string typeText = base::Trim(node.Attribute("RuleType"));
  // A missing type reads as type 0; a name that is not known is refused.
  int type = 0;
  if (!typeText.empty() && !GridRuleTypeFromText(typeText, type))
    FailSetting(base::Format("网格设置文件中规则类型[%s]非法", {typeText}));
  // AddRule makes the object that belongs to the type, and the casts in the switch below are
  // unchecked. A case that casts to the class of another type would write into the wrong kind of
  // object.
  TZEBGridRule* rule = rules.AddRule(-1, type);
  const TValues v = TValues::Elements(node);
  // Only the rule's name and its switch changed form at 2.2.3, and the name also changed from
  // RuleName to Name. The conditions and the values of each type are read through v in every
  // version.
  if (Before(kV2_2_3)) {
    rule->SetName(v.Str("RuleName", ""));
    rule->SetEnable(v.Bool("Enable", false));
  } else {
    const TValues a(node, true);
    rule->SetName(a.Str("Name", ""));
    rule->SetEnable(a.Bool("Enable", false));
  }
  rule->SetRecordCondition(v.Str("RecordCondition", ""));
  rule->SetFieldCondition(v.Str("FieldCondition", ""));

  switch (static_cast<TZEBGridRuleType>(type)) {
    case TZEBGridRuleType::grtFont: {
      auto& r = static_cast<TZEBFontRule&>(*rule);
      r.SetFontName(v.Str("FontName", ""));
      r.SetFontSize(v.Int("FontSize", 0, 0, kMaxSize));
      r.SetFontColor(v.Color("FontColor", 0));
      r.SetFontStyles(v.Byte("FontStyles", 0));
      break;
    }
    case TZEBGridRuleType::grtBackColor:
      static_cast<TZEBBackColorRule&>(*rule).SetBackColor(v.Color("BackColor", 0));
      break;
    case TZEBGridRuleType::grtEditStyle:
      static_cast<TZEBEditStyleRule&>(*rule).SetEditStyle(v.Byte("EditStyle", 0));
      break;
    case TZEBGridRuleType::grtBoundLine: {
      auto& r = static_cast<TZEBBoundLineRule&>(*rule);
      r.SetRightLine(v.Byte("RightLine", 0));
      r.SetBottomLine(v.Byte("BottomLine", 0));
      r.SetDiagonal(v.Byte("Diagonal", 0));
      r.SetAntiDiagonal(v.Byte("AntiDiagonal", 0));
      break;
    }
    case TZEBGridRuleType::grtAlignment: {
      auto& r = static_cast<TZEBAlignRule&>(*rule);
      r.SetHorzAlignment(v.Byte("HorzAlignment", 0));
      r.SetVertAlignment(v.Byte("VertAlignment", 0));
      break;
    }
    case TZEBGridRuleType::grtMargin: {
      auto& r = static_cast<TZEBMarginRule&>(*rule);
      // The same split at 2.1.2 as in cell formats, but here a missing margin is set to 0, while a
      // cell format without one keeps its margin or gets 2.
      if (Before(kV2_1_2)) {
        r.SetLeftMargin(v.Byte("HorzMargin", 0));
        r.SetRightMargin(v.Byte("HorzMargin", 0));
        r.SetTopMargin(v.Byte("VertMargin", 0));
        r.SetBottomMargin(v.Byte("VertMargin", 0));
      } else {
        r.SetLeftMargin(v.Byte("LeftMargin", 0));
        r.SetRightMargin(v.Byte("RightMargin", 0));
        r.SetTopMargin(v.Byte("TopMargin", 0));
        r.SetBottomMargin(v.Byte("BottomMargin", 0));
      }
      break;
    }
    case TZEBGridRuleType::grtReadonly:
      static_cast<TZEBReadonlyRule&>(*rule).SetReadonly(v.Bool("Readonly", false));
      break;
    case TZEBGridRuleType::grtCanFocus:
      static_cast<TZEBCanFocusRule&>(*rule).SetCanFocus(v.Bool("CanFocus", false));
      break;
    case TZEBGridRuleType::grtHandleSymbol:
      static_cast<TZEBHandleSymbolRule&>(*rule).SetHandleSymbol(v.Bool("HandleSymbol", false));
      break;
    case TZEBGridRuleType::grtImage: {
      auto& r = static_cast<TZEBImageRule&>(*rule);
      r.SetImageIndex(v.Int("ImageIndex", 0));
      r.SetImageLayout(v.Byte("ImageLayout", 0));
      break;
    }
    case TZEBGridRuleType::grtComment: {
      auto& r = static_cast<TZEBCommentRule&>(*rule);
      r.SetShowComment(v.Bool("ShowComment", false));
      r.SetComment(v.Str("Comment", ""));
      break;
    }
    case TZEBGridRuleType::grtVisible:
      static_cast<TZEBVisibleRule&>(*rule).SetInVisibleText(v.Str("InVisibleText", ""));
      break;
    case TZEBGridRuleType::grtMerge:
      // A merge number from before 1.0.13 becomes the text of an expression: MergeID 7 gives the
      // text 7, and a missing one gives 0.
      static_cast<TZEBMergeRule&>(*rule).SetMergeExpr(
          Before(kV1_0_13) ? base::IntToStr(v.Int("MergeID", 0)) : v.Str("MergeExpr", ""));
      break;
    case TZEBGridRuleType::grtRejectDelete:
      static_cast<TZEBRejectRule&>(*rule).SetIsTree(v.Int("IsTree", 0));
      // Replaces the RecordCondition set above the switch, so it has to run after it. Without the
      // old name the condition stays.
      if (Before(kV1_0_12) && v.Has("RejectDeleteCondition"))
        rule->SetRecordCondition(v.Text("RejectDeleteCondition"));
      break;
    case TZEBGridRuleType::grtRejectInsert:
    case TZEBGridRuleType::grtRejectInsertChild: {
      // Both insert rules are filled through TZEBRejectInsertChildRule; grtRejectInsert alone has
      // a level on top of that.
      auto& r = static_cast<TZEBRejectInsertChildRule&>(*rule);
      r.SetIsTree(v.Int("IsTree", 0));
      r.SetIsBefore(v.Int("IsBefore", 0));
      r.SetTableNames(v.Str("TableNames", ""));
      if (type == static_cast<int>(TZEBGridRuleType::grtRejectInsert))
        static_cast<TZEBRejectInsertRule&>(*rule).SetLevel(v.Int("Level", 0));
      break;
    }
    case TZEBGridRuleType::grtRejectMove: {
      auto& r = static_cast<TZEBRejectMoveRule&>(*rule);
      r.SetIsTree(v.Int("IsTree", 0));
      r.SetIsMoveUp(v.Int("IsMoveUp", 0));
      r.SetIncludeChild(v.Int("IncludeChild", 0));
      break;
    }
    case TZEBGridRuleType::grtRejectLevel: {
      auto& r = static_cast<TZEBRejectLevelRule&>(*rule);
      r.SetIsTree(v.Int("IsTree", 0));
      r.SetIsLevelUp(v.Int("IsLevelUp", 0));
      r.SetIsFixPos(v.Int("IsFixPos", 0));
      break;
    }
    case TZEBGridRuleType::grtEditForm:
      // From 2.2.3 on the Enable element belongs to the edit form, while the rule's own switch is
      // the attribute of that name. In older files both are read from the one element.
      static_cast<TZEBEditFormRule&>(*rule).SetEditFormEnable(v.Bool("Enable", false));
      break;
    case TZEBGridRuleType::grtClearCell:
      // The only switch among the rule values that is true when missing; WriteRule leaves it out
      // on true to match.
      static_cast<TZEBClearCellRule&>(*rule).SetAllowClear(v.Bool("AllowClear", true));
      break;
  }
}

void TReader::ReadExpandRows(const base::TXmlNode& node, TZEBTableSetting& table, bool header) {
  const base::TXmlNode list = node.FindChild(header ? "c:HeaderRows" : "c:TotalRows");
  // Before 2.2.2 the row element is itself the collection of its cells, while later the row holds
  // a c:FieldSettings list. The element names and the way a cell finds its column change along
  // with that.
  const bool oldForm = Before(kV2_2_2);
  const char* rowName = oldForm ? (header ? "c:HeaderRowFieldSettings" : "c:TotalRowFieldSettings")
                                : (header ? "o:HeaderRow" : "o:TotalRow");
  const char* cellName =
      oldForm ? (header ? "o:HeaderRowFieldSetting" : "o:TotalRowFieldSetting") : "o:FieldSetting";
  for (const base::TXmlNode& rowNode : ItemsOf(list, rowName, kMaxRows)) {
    TZEBExpandRowFieldSettings* row = header ? table.AddHeaderRow(-1) : table.AddTotalRow(-1);
    // The row's own height is read and checked first. For files before 1.0.18 the table's default
    // then takes its place, even where the row names a height.
    std::int32_t height = TValues::Elements(rowNode).Int("RowHeight", 0, 0, kMaxSize);
    if (Before(kV1_0_18)) height = header ? FDefHeaderRowHeight : FDefTotalRowHeight;
    row->SetRowHeight(height);
    const std::vector<base::TXmlNode> cells =
        ItemsOf(oldForm ? rowNode : rowNode.FindChild("c:FieldSettings"), cellName, kMaxColumns);
    for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
      const int col = ColumnIndex(cells[i], cellName, oldForm ? i : -1);
      ReadExpandCell(cells[i], *row->GetItem(col));
    }
  }
}

void TReader::ReadExpandCell(const base::TXmlNode& node, TZEBExpandRowFieldSetting& cell) {
  const TValues v = Props(node);
  cell.SetMergeID(v.Int("MergeID", 0));
  cell.SetValue(v.Str("Value", ""));
  // As for field cells, a missing format changes only a cell on a fixed column. WriteExpandRows
  // counts on that when it picks the alignment to compare with.
  const base::TXmlNode format = node.FindChild("o:CellFormat");
  if (!format.IsNull())
    ReadCellFormat(format, cell.CellFormat());
  else if (cell.IsOnFixedCol())
    cell.CellFormat().SetHorzAlignment(kTitleAlignment);
}

// ---- writing ---------------------------------------------------------------------------------

std::int32_t ColorValue(TZEBColor color) {
  // Colours go out as signed numbers, so 0xFFFFFFFF is written as -1. TValues::Color takes the
  // signed and the unsigned text back to the same bits.
  return static_cast<std::int32_t>(color);
}

// The argument def must be what the reader assumes for a missing attribute, or a value left out
// comes back as another one.
void AttrInt(base::TXmlNode& node, const char* name, std::int32_t value, std::int32_t def) {
  zeb::ZEBUtils::WriteAttrInteger(node, name, value, def);
}
// An empty text is left out, and the reader takes a missing one as empty.
void AttrStr(base::TXmlNode& node, const char* name, const std::string& value) {
  zeb::ZEBUtils::WriteAttrString(node, name, value, "");
}

void WriteExtPropDefs(base::TXmlNode& parent, const zeb::TZEBExtPropDefs& defs) {
  // With no properties there is no list, and ReadExtPropDefs then leaves the properties of its
  // target alone.
  if (defs.Count() == 0) return;
  base::TXmlNode list = parent.AddChild("c:ExtPropDefs");
  for (int i = 0; i < defs.Count(); ++i) {
    base::TXmlNode item = list.AddChild("o:ExtPropDef");
    AttrStr(item, "Code", defs.GetItem(i)->GetCode());
    AttrStr(item, "Value", defs.GetItem(i)->GetValue());
  }
}

// Written unless the reader would give the same format back without it; every attribute is
// written unless it equals the reader's default (so a horizontal alignment 0 is written).
void WriteCellFormat(base::TXmlNode& parent, const TZEBCellFormat& f, std::int32_t restored) {
  // The argument restored is the alignment a cell ends up with when the element is missing. If it
  // is 0 and the cell differs only by an alignment of 3, the element goes out without attributes,
  // since 3 is the attribute's default; reading the bare element gives 3 again.
  if (DBCellFormatIsDefault(f, restored)) return;
  base::TXmlNode n = parent.AddChild("o:CellFormat");
  zeb::ZEBUtils::WriteAttrString(n, "FontName", f.GetFontName(), "宋体");
  AttrInt(n, "FontSize", f.GetFontSize(), 9);
  AttrInt(n, "ForeColor", ColorValue(f.GetForeColor()), 0);
  AttrInt(n, "BackColor", ColorValue(f.GetBackColor()), kWindowColor);
  AttrInt(n, "FontStyle", f.GetFontStyle(), 0);
  AttrInt(n, "LeftLineWidth", f.GetLeftLineWidth(), 0);
  AttrInt(n, "TopLineWidth", f.GetTopLineWidth(), 0);
  AttrInt(n, "RightLineWidth", f.GetRightLineWidth(), 0);
  AttrInt(n, "BottomLineWidth", f.GetBottomLineWidth(), 0);
  AttrInt(n, "DiagonalWidth", f.GetDiagonalWidth(), 0);
  AttrInt(n, "AntiDiagonalWidth", f.GetAntiDiagonalWidth(), 0);
  AttrInt(n, "HorzAlignment", f.GetHorzAlignment(), kTitleAlignment);
  AttrInt(n, "VertAlignment", f.GetVertAlignment(), 0);
  AttrStr(n, "FormatStr", f.GetFormatStr());
  zeb::ZEBUtils::WriteAttrBoolean(n, "NullIsZero", f.GetNullIsZero(), false);
  AttrInt(n, "LeftMargin", f.GetLeftMargin(), 2);
  AttrInt(n, "RightMargin", f.GetRightMargin(), 2);
  AttrInt(n, "TopMargin", f.GetTopMargin(), 2);
  AttrInt(n, "BottomMargin", f.GetBottomMargin(), 2);
  AttrInt(n, "ImageIndex", f.GetImageIndex(), -1);
  AttrInt(n, "ImageLayout", f.GetImageLayout(), 0);
}

void WriteCaptionRows(base::TXmlNode& parent, const TZEBCaptionRows& rows, bool title) {
  base::TXmlNode list = parent.AddChild(title ? "c:TitleRows" : "c:FilterRows");
  // A new title cell aligns 3, a new filter cell 0; a cell read without a format aligns 3.
  const std::int32_t emptyAlignment = title ? kTitleAlignment : 0;
  for (int r = 0; r < rows.GetCount(); ++r) {
    const TZEBCaptionRow* row = rows.GetItem(r);
    base::TXmlNode rowNode = list.AddChild(title ? "o:TitleRow" : "o:FilterRow");
    // Every row is written, even one without filled cells, so that the number of rows and their
    // heights come back.
    zeb::ZEBUtils::AddIntegerNode(rowNode, "a:RowHeight", row->GetRowHeight(), 0);
    base::TXmlNode cells = rowNode.AddChild(title ? "c:TitleCells" : "c:FilterCells");
    for (int c = 0; c < row->GetCount(); ++c) {
      const TZEBCaptionCell* cell = row->GetCell(c);
      // A cell that equals a new one is skipped, and the reader leaves it as the row made it. The
      // gaps do no harm because each written cell carries its Index.
      if (cell->GetMergeID() == 0 && cell->GetCaption().empty() &&
          DBCellFormatIsDefault(cell->CellFormat(), emptyAlignment))
        continue;
      base::TXmlNode n = cells.AddChild(title ? "o:TitleCell" : "o:FilterCell");
      n.SetAttributeInt("Index", c);
      AttrStr(n, "Caption", cell->GetCaption());
      AttrInt(n, "MergeID", cell->GetMergeID(), 0);
      WriteCellFormat(n, cell->CellFormat(), kTitleAlignment);
    }
    if (cells.ChildCount() == 0) rowNode.RemoveChild(cells);
  }
}

void WriteFieldSettings(base::TXmlNode& parent, const TZEBTableSetting& table,
                        const TZEBDBGridLayout& setting) {
  base::TXmlNode list = parent.AddChild("c:FieldSettings");
  const TZEBFieldSettings& fields = table.FieldSettings();
  for (int c = 0; c < fields.GetCount(); ++c) {
    const TZEBFieldSetting* f = fields.GetItem(c);
    const bool fixed = c < setting.GetFixedCols();
    // An identity equal to the column's title caption, letter case ignored, is not written and
    // does not by itself cause the cell to be written.
    const std::string titleIdentity = setting.TitleRows().GetColumnCaption(c);
    const std::string& identity = f->GetCellIdentityText();
    const bool writeIdentity = !identity.empty() && !base::SameText(identity, titleIdentity);
    // Compared with alignment 0 on fixed columns too: a skipped cell never reaches
    // ReadFieldSetting, so nothing sets it to 3. A cell that is written for another reason does
    // reach it, hence the 3 passed to WriteCellFormat below.
    if (f->GetMergeID() == 0 && f->GetEditFieldName().empty() && f->GetDisplayExpr().empty() &&
        f->GetSaveFieldName().empty() && f->GetSaveRule().empty() &&
        f->GetNullValDisplayStr().empty() && f->GetExtData().empty() &&
        f->GetEditTextIsDisplayText() && !writeIdentity &&
        DBCellFormatIsDefault(f->CellFormat(), 0) && f->ExtPropDefs().Count() == 0)
      continue;
    base::TXmlNode n = list.AddChild("o:FieldSetting");
    n.SetAttributeInt("Index", c);
    AttrInt(n, "MergeID", f->GetMergeID(), 0);
    AttrStr(n, "EditFieldName", f->GetEditFieldName());
    AttrStr(n, "DisplayExpr", f->GetDisplayExpr());
    AttrStr(n, "SaveFieldName", f->GetSaveFieldName());
    AttrStr(n, "SaveRule", f->GetSaveRule());
    AttrStr(n, "NullValDisplayStr", f->GetNullValDisplayStr());
    AttrStr(n, "ExtData", f->GetExtData());
    zeb::ZEBUtils::WriteAttrBoolean(n, "EditTextIsDisplayText", f->GetEditTextIsDisplayText(),
                                    true);
    if (writeIdentity) n.SetAttribute("CellIdentity", identity);
    // Read without a format, a fixed column's cell aligns 3 and any other keeps its 0.
    WriteCellFormat(n, f->CellFormat(), fixed ? kTitleAlignment : 0);
    WriteExtPropDefs(n, f->ExtPropDefs());
  }
  // The reader takes a missing list as an empty one, so the bare element can go.
  if (list.ChildCount() == 0) parent.RemoveChild(list);
}

// The counterpart of ReadRule for the present form: type, name and switch as attributes, all else
// as value elements. A value equal to the reader's default is left out, so a default has to be
// changed in both places.
void WriteRule(base::TXmlNode& parent, const TZEBGridRule& rule) {
  base::TXmlNode n = parent.AddChild("o:GridRule");
  n.SetAttribute("RuleType", GridRuleTypeName(rule.RuleType()));
  AttrStr(n, "Name", rule.GetName());
  zeb::ZEBUtils::WriteAttrBoolean(n, "Enable", rule.GetEnable(), false);
  zeb::ZEBUtils::AddStringNode(n, "a:RecordCondition", rule.GetRecordCondition(), "");
  zeb::ZEBUtils::AddStringNode(n, "a:FieldCondition", rule.GetFieldCondition(), "");
  // These two helpers fix the defaults 0 and false that ReadRule uses for the values passed to
  // them. A value with another default needs a call of its own, as AllowClear has.
  auto integer = [&n](const char* name, std::int32_t value) {
    zeb::ZEBUtils::AddIntegerNode(n, name, value, 0);
  };
  auto boolean = [&n](const char* name, bool value) {
    zeb::ZEBUtils::AddBooleanNode(n, name, value, false);
  };
  switch (rule.RuleType()) {
    case TZEBGridRuleType::grtFont: {
      const auto& r = static_cast<const TZEBFontRule&>(rule);
      zeb::ZEBUtils::AddStringNode(n, "a:FontName", r.GetFontName(), "");
      integer("a:FontSize", r.GetFontSize());
      integer("a:FontColor", ColorValue(r.GetFontColor()));
      integer("a:FontStyles", r.GetFontStyles());
      break;
    }
    case TZEBGridRuleType::grtBackColor:
      integer("a:BackColor",
              ColorValue(static_cast<const TZEBBackColorRule&>(rule).GetBackColor()));
      break;
    case TZEBGridRuleType::grtEditStyle:
      integer("a:EditStyle", static_cast<const TZEBEditStyleRule&>(rule).GetEditStyle());
      break;
    case TZEBGridRuleType::grtBoundLine: {
      const auto& r = static_cast<const TZEBBoundLineRule&>(rule);
      integer("a:RightLine", r.GetRightLine());
      integer("a:BottomLine", r.GetBottomLine());
      integer("a:Diagonal", r.GetDiagonal());
      integer("a:AntiDiagonal", r.GetAntiDiagonal());
      break;
    }
    case TZEBGridRuleType::grtAlignment: {
      const auto& r = static_cast<const TZEBAlignRule&>(rule);
      integer("a:HorzAlignment", r.GetHorzAlignment());
      integer("a:VertAlignment", r.GetVertAlignment());
      break;
    }
    case TZEBGridRuleType::grtMargin: {
      const auto& r = static_cast<const TZEBMarginRule&>(rule);
      integer("a:LeftMargin", r.GetLeftMargin());
      integer("a:RightMargin", r.GetRightMargin());
      integer("a:TopMargin", r.GetTopMargin());
      integer("a:BottomMargin", r.GetBottomMargin());
      break;
    }
    case TZEBGridRuleType::grtReadonly:
      boolean("a:Readonly", static_cast<const TZEBReadonlyRule&>(rule).GetReadonly());
      break;
    case TZEBGridRuleType::grtCanFocus:
      boolean("a:CanFocus", static_cast<const TZEBCanFocusRule&>(rule).GetCanFocus());
      break;
    case TZEBGridRuleType::grtHandleSymbol:
      boolean("a:HandleSymbol", static_cast<const TZEBHandleSymbolRule&>(rule).GetHandleSymbol());
      break;
    case TZEBGridRuleType::grtImage: {
      const auto& r = static_cast<const TZEBImageRule&>(rule);
      integer("a:ImageIndex", r.GetImageIndex());
      integer("a:ImageLayout", r.GetImageLayout());
      break;
    }
    case TZEBGridRuleType::grtComment: {
      const auto& r = static_cast<const TZEBCommentRule&>(rule);
      boolean("a:ShowComment", r.GetShowComment());
      zeb::ZEBUtils::AddStringNode(n, "a:Comment", r.GetComment(), "");
      break;
    }
    case TZEBGridRuleType::grtVisible:
      zeb::ZEBUtils::AddStringNode(
          n, "a:InVisibleText", static_cast<const TZEBVisibleRule&>(rule).GetInVisibleText(), "");
      break;
    case TZEBGridRuleType::grtMerge:
      zeb::ZEBUtils::AddStringNode(n, "a:MergeExpr",
                                   static_cast<const TZEBMergeRule&>(rule).GetMergeExpr(), "");
      break;
    case TZEBGridRuleType::grtRejectDelete:
      integer("a:IsTree", static_cast<const TZEBRejectRule&>(rule).GetIsTree());
      break;
    case TZEBGridRuleType::grtRejectInsert:
    case TZEBGridRuleType::grtRejectInsertChild: {
      const auto& r = static_cast<const TZEBRejectInsertChildRule&>(rule);
      integer("a:IsTree", r.GetIsTree());
      integer("a:IsBefore", r.GetIsBefore());
      zeb::ZEBUtils::AddStringNode(n, "a:TableNames", r.GetTableNames(), "");
      if (rule.RuleType() == TZEBGridRuleType::grtRejectInsert)
        integer("a:Level", static_cast<const TZEBRejectInsertRule&>(rule).GetLevel());
      break;
    }
    case TZEBGridRuleType::grtRejectMove: {
      const auto& r = static_cast<const TZEBRejectMoveRule&>(rule);
      integer("a:IsTree", r.GetIsTree());
      integer("a:IsMoveUp", r.GetIsMoveUp());
      integer("a:IncludeChild", r.GetIncludeChild());
      break;
    }
    case TZEBGridRuleType::grtRejectLevel: {
      const auto& r = static_cast<const TZEBRejectLevelRule&>(rule);
      integer("a:IsTree", r.GetIsTree());
      integer("a:IsLevelUp", r.GetIsLevelUp());
      integer("a:IsFixPos", r.GetIsFixPos());
      break;
    }
    case TZEBGridRuleType::grtEditForm:
      // Goes out as an element beside the rule's Enable attribute; the two are separate values.
      boolean("a:Enable", static_cast<const TZEBEditFormRule&>(rule).GetEditFormEnable());
      break;
    case TZEBGridRuleType::grtClearCell:
      zeb::ZEBUtils::AddBooleanNode(
          n, "a:AllowClear", static_cast<const TZEBClearCellRule&>(rule).GetAllowClear(), true);
      break;
  }
}

void WriteExpandRows(base::TXmlNode& parent, const TZEBTableSetting& table,
                     const TZEBDBGridLayout& setting, bool header) {
  const int count = header ? table.GetHeaderRowCount() : table.GetTotalRowCount();
  if (count == 0) return;
  base::TXmlNode list = parent.AddChild(header ? "c:HeaderRows" : "c:TotalRows");
  // A row without filled cells is written all the same, because rows are known by their place in
  // the list.
  for (int r = 0; r < count; ++r) {
    TZEBExpandRowFieldSettings* row = header ? table.GetHeaderRow(r) : table.GetTotalRow(r);
    base::TXmlNode rowNode = list.AddChild(header ? "o:HeaderRow" : "o:TotalRow");
    zeb::ZEBUtils::AddIntegerNode(rowNode, "a:RowHeight", row->GetRowHeight(), 0);
    base::TXmlNode cells = rowNode.AddChild("c:FieldSettings");
    for (int c = 0; c < row->GetCount(); ++c) {
      TZEBExpandRowFieldSetting* cell = row->GetItem(c);
      // An untouched cell has alignment 0 on fixed columns too, so it can be left out. A cell that
      // is written is compared with what ReadExpandCell would give it, 3 on a fixed column.
      if (cell->GetMergeID() == 0 && cell->GetValue().empty() &&
          DBCellFormatIsDefault(cell->CellFormat(), 0))
        continue;
      base::TXmlNode n = cells.AddChild("o:FieldSetting");
      n.SetAttributeInt("Index", c);
      AttrInt(n, "MergeID", cell->GetMergeID(), 0);
      AttrStr(n, "Value", cell->GetValue());
      WriteCellFormat(n, cell->CellFormat(), c < setting.GetFixedCols() ? kTitleAlignment : 0);
    }
    if (cells.ChildCount() == 0) rowNode.RemoveChild(cells);
  }
}

void WriteTableSetting(base::TXmlNode& n, const TZEBTableSetting& t,
                       const TZEBDBGridLayout& setting) {
  // The default heights of header and total rows are not written: each row carries its own height,
  // and the reader turns to the defaults only before 1.0.18.
  zeb::ZEBUtils::AddBooleanNode(n, "a:CustomDataSource", t.GetCustomDataSource(), false);
  zeb::ZEBUtils::AddStringNode(n, "a:MasterViewName", t.GetMasterViewName(), "");
  zeb::ZEBUtils::AddStringNode(n, "a:SelfFieldName", t.GetSelfFieldName(), "");
  zeb::ZEBUtils::AddStringNode(n, "a:MasterFieldName", t.GetMasterFieldName(), "");
  zeb::ZEBUtils::AddStringNode(n, "a:PrimaryKeyFieldName", t.GetPrimaryKeyFieldName(), "");
  zeb::ZEBUtils::AddStringNode(n, "a:ParentKeyFieldName", t.GetParentKeyFieldName(), "");
  zeb::ZEBUtils::AddBooleanNode(n, "a:IsTree", t.GetIsTree(), false);
  zeb::ZEBUtils::AddBooleanNode(n, "a:IsTreeWithMasterView", t.GetIsTreeWithMasterView(), false);
  zeb::ZEBUtils::AddIntegerNode(n, "a:TotalStyle", t.GetTotalStyle(), 0);
  zeb::ZEBUtils::AddStringNode(n, "a:RefTableName", t.GetRefTableName(), "");
  zeb::ZEBUtils::AddStringNode(n, "a:RefDatabaseName", t.GetRefDatabaseName(), "");
  zeb::ZEBUtils::AddIntegerNode(n, "a:DefRowHeight", t.GetDefRowHeight(), 0);
  WriteFieldSettings(n, t, setting);
  // The cast is there only to reach Rules(); the rules are read here and not changed.
  auto& rules = const_cast<TZEBTableSetting&>(t).Rules();
  if (rules.GetRuleCount() > 0) {
    base::TXmlNode list = n.AddChild("c:Rules");
    for (int i = 0; i < rules.GetRuleCount(); ++i) WriteRule(list, *rules.GetRule(i));
  }
  WriteExpandRows(n, t, setting, true);
  WriteExpandRows(n, t, setting, false);
  WriteExtPropDefs(n, t.ExtPropDefs());
}

// A name part that needs no folder lookup, or the name found in folder without regard to case.
std::string MatchPart(const std::filesystem::path& folder, const std::string& part) {
  std::error_code error;
  // The name as written goes first, so where two entries differ only in letter case the exact one
  // is taken.
  if (std::filesystem::exists(folder / part, error)) return part;
  // A folder that cannot be opened yields no entries, and the part is returned as written. The
  // missing file then shows when the caller looks for it.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (base::SameText(name, part)) return name;
  }
  return part;
}

// ---- record-grid settings ------------------------------------------------------------------

constexpr int kV1_0_9 = Ver(1, 0, 9);
constexpr int kV1_0_10 = Ver(1, 0, 10);
constexpr int kV1_0_14 = Ver(1, 0, 14);
constexpr int kV1_0_16 = Ver(1, 0, 16);
constexpr int kV2_1_1 = Ver(2, 1, 1);
// A property sheet has a few hundred cells; a matrix beyond this is refused unallocated.
constexpr std::int64_t kMaxRecordGridCells = 1 << 16;

// Reads the setting of a record grid, which is a matrix of cells of fixed size instead of columns
// with tables. Formats, rules and properties come from the shared base class; the gates for
// options, column styles and sources are its own.
class TRecordReader : public TPartReader {
 public:
  explicit TRecordReader(TZEBRecordGridSetting& setting) : FSetting(setting) {}

  void Read(const base::TXmlNode& node) {
    // A database grid's file is refused here by the name of its root. No collection element is
    // accepted either.
    if (node.IsNull() || !base::SameText(node.Name(), "o:RecordGridSetting"))
      FailSetting("配置文件非法");
    TZEBRecordGridSetting& s = FSetting;
    s.SetDesigning(true);
    // A file without a version is read as the oldest layout.
    FVersion = GridSettingFileVersion(node.Attribute("Version"));
    if (node.HasAttribute("Name")) s.SetName(node.Attribute("Name"));
    if (node.HasAttribute("Identity")) s.SetIdentity(node.Attribute("Identity"));
    if (node.HasAttribute("Remark")) s.SetRemark(node.Attribute("Remark"));
    const TValues v = TValues::Elements(node);
    const std::int32_t rows = v.Int("RowCount", 0, 0, kMaxRows);
    const std::int32_t cols = v.Int("ColCount", 0, 0, kMaxColumns);
    // Both sides may be within their limits and the product still too large: 256 by 256 is 65536
    // and passes, 257 by 256 is 65792 and is refused. The check stands before the matrix is sized.
    if (static_cast<std::int64_t>(rows) * cols > kMaxRecordGridCells)
      FailValue("RowCount", std::to_string(rows) + "x" + std::to_string(cols));
    // The matrix is emptied before it gets its new size, so that no cell of a former setting stays
    // in it.
    s.SetRowCount(0);
    s.SetColCount(0);
    s.FieldSettings().Clear();
    s.SetInvalidValueLabel(v.Str("InvalidValueLabel", ""));
    s.SetRowCount(rows);
    s.SetColCount(cols);
    s.SetFixedRows(v.Word("FixedRows", 0));
    s.SetFixedCols(v.Word("FixedCols", 0));
    s.SetFixedEditRows(v.Word("FixedEditRows", 0));
    s.SetFixedEditCols(v.Word("FixedEditCols", 0));
    if (Before(kV2_1_2)) {
      const std::uint8_t horz = v.Byte("CellHorzMargin", 0), vert = v.Byte("CellVertMargin", 0);
      s.SetLeftMargin(horz);
      s.SetRightMargin(horz);
      s.SetTopMargin(vert);
      s.SetBottomMargin(vert);
    } else {
      s.SetLeftMargin(v.Byte("LeftMargin", 0));
      s.SetRightMargin(v.Byte("RightMargin", 0));
      s.SetTopMargin(v.Byte("TopMargin", 0));
      s.SetBottomMargin(v.Byte("BottomMargin", 0));
    }
    s.SetIgnoreInvalidCell(v.Bool("IgnoreInvalidCell", false));
    s.SetGridLineWidth(v.Byte("GridLineWidth", 1));
    s.SetGridLineColor(v.Color("GridLineColor", kDefaultGridLineColor));
    s.SetGridColor(v.Color("GridColor", kWindowColor));
    s.SetBoundLineColor(v.Color("BoundLineColor", 0));
    s.SetAllowLabelSelection(v.Bool("AllowLabelSelection", false));
    s.SetAllowCopyPaste(v.Bool("AllowCopyPaste", true));
    CheckList(v, "RowHeights", kMaxSize);
    s.SetRowHeightsText(v.Str("RowHeights", ""));
    CheckList(v, "ColWidths", kMaxSize);
    s.SetColWidthsText(v.Str("ColWidths", ""));
    CheckList(v, "MinColWidths", kMaxSize);
    s.SetMinColWidthsText(v.Str("MinColWidths", ""));
    // Before 1.0.9 a style text is passed over, yet the renumbering below still runs over the
    // styles the columns have.
    if (!Before(kV1_0_9)) {
      CheckList(v, "ColStyles", 127);
      s.SetColStylesText(v.Str("ColStyles", ""));
    }
    if (!Before(kV1_0_10)) s.SetColIdentitysText(v.Str("ColIdentitys", ""));
    // The two steps have to run in this order, so that an old value goes through both: in a 1.0.13
    // file style 1 becomes 2 and then 3. In a 2.0.2 file 1 stays and 2 becomes 3, and from 2.1.1
    // on nothing changes.
    for (int c = 0; c < s.GetColCount(); ++c) {
      std::int32_t style = s.GetColStyle(c);
      if (Before(kV1_0_14) && style == 1) style = 2;
      if (Before(kV2_1_1) && style == 2) style = 3;
      s.SetColStyle(c, style);
    }
    ReadOptions(v);
    ReadExtPropDefs(node, s.ExtPropDefs());
    const base::TXmlNode sources = node.FindChild("c:RecordSettings");
    if (!sources.IsNull()) {
      s.RecordSettings().Clear();
      for (const base::TXmlNode& child : ItemsOf(sources, "o:RecordSetting", kMaxRows))
        ReadRecordSource(child, *s.RecordSettings().Add());
    }
    const base::TXmlNode cells = node.FindChild("c:FieldSettings");
    if (!cells.IsNull()) {
      // Taken after the matrix has its new size, so an index is checked against the cells of this
      // file.
      const int count = s.FieldSettings().GetCount();
      int position = 0;
      for (const base::TXmlNode& child :
           ItemsOf(cells, "o:FieldSetting", static_cast<int>(kMaxRecordGridCells))) {
        // A missing Index gives -1 here and is refused, where TReader::ColumnIndex takes it as 0.
        const int index = Before(kV2_2_2) ? position : TValues(child, true).Int("Index", -1);
        ++position;
        if (index < 0 || index >= count)
          FailSetting(base::Format("网格设置文件中[%s]的序号[%d]超出范围[0,%d)",
                                   {std::string("o:FieldSetting"), index, count}));
        ReadCell(child, *s.FieldSettings().GetItem(index));
      }
    }
    // Files before 1.0.16 have a single source, whose names and rules stand on the grid's own
    // node. It replaces anything read from c:RecordSettings above, so it has to come after that.
    if (Before(kV1_0_16)) {
      s.RecordSettings().Clear();
      ReadRecordSource(node, *s.RecordSettings().Add());
    }
  }

 private:
  // Each entry of a ";" list must be an integer in range; the setters take the rest.
  static void CheckList(const TValues& v, const char* name, std::int64_t high) {
    // A missing list is fine, and so are empty entries: 20;;35 passes, 20;x is refused. The lowest
    // entry taken is -1.
    if (!v.Has(name)) return;
    for (const std::string& part : base::SplitString(v.Text(name), ';'))
      if (!base::Trim(part).empty()) TextToInt(name, part, -1, high);
  }

  void ReadOptions(const TValues& v) {
    TZEBRecordGridSetting& s = FSetting;
    if (!v.Has("Options")) {
      for (const TOptionItem& option : kOptions)
        (s.*option.Set)(v.Bool(option.Name, option.Default));
      return;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(v.Int("Options", 0, 0, 0xFFFFFFFFLL));
    // Uses the same table of bits as the database grid, but without the rearranging for 1.0.3 and
    // without switching on ShowFixedRow: here bit 15 counts as it stands in the file.
    if (Before(kV1_0_17)) bits |= 1u << 18;
    if (Before(kV1_0_20)) bits |= 1u << 20;
    if (Before(kV2_0_2)) bits |= 1u << 21;
    for (int i = 0; i < 23; ++i) (s.*kOptions[i].Set)((bits >> i & 1u) != 0);
  }

  void ReadRecordSource(const base::TXmlNode& node, TZEBRecordSetting& source) {
    const TValues v = TValues::Elements(node);
    source.SetRefDatabaseName(v.Str("RefDatabaseName", ""));
    source.SetRefTableName(v.Str("RefTableName", ""));
    const base::TXmlNode rules = node.FindChild("c:Rules");
    // A node without rules leaves the source's own in place. For files before 1.0.16 the node is
    // the grid's root, so the rules are looked for there.
    if (rules.IsNull()) return;
    source.Rules().Clear();
    for (const base::TXmlNode& child : ItemsOf(rules, "o:GridRule", kMaxRules))
      ReadRule(child, source.Rules());
  }

  void ReadCell(const base::TXmlNode& node, TZEBRecordFieldSetting& cell) {
    const TValues v = Props(node);
    cell.SetDataSourceID(v.Int("DataSourceID", 0));
    cell.SetMergeID(v.Int("MergeID", 0));
    cell.SetEditFieldName(v.Str("EditFieldName", ""));
    std::string display = v.Str("DisplayExpr", "");
    // The same step as for a database grid's fields: a non-blank expression from before 1.0.7 gets
    // its equals sign.
    if (Before(kV1_0_7) && !base::Trim(display).empty()) display = "=" + display;
    cell.SetDisplayExpr(display);
    cell.SetSaveFieldName(v.Str("SaveFieldName", ""));
    cell.SetSaveRule(v.Str("SaveRule", ""));
    cell.SetNullValDisplayStr(v.Str("NullValDisplayStr", ""));
    cell.SetExtData(v.Str("ExtData", ""));
    cell.SetEditTextIsDisplayText(v.Bool("EditTextIsDisplayText", true));
    cell.SetIsPasswordChar(v.Bool("IsPasswordChar", false));
    cell.SetCellIdentity(v.Str("CellIdentity", ""));
    cell.SetVisibleCondition(v.Str("VisibleCondition", ""));
    const base::TXmlNode format = node.FindChild("o:CellFormat");
    if (!format.IsNull()) {
      // For a missing alignment this gives 3 in the attribute form and leaves the old one in the
      // element form; the test below sets 0 in both cases. It goes through Props so that it looks
      // for the value in the form the file uses.
      ReadCellFormat(format, cell.CellFormat());
      // A record grid's cell without an alignment is left-aligned, not title-aligned.
      if (!Props(format).Has("HorzAlignment")) cell.CellFormat().SetHorzAlignment(0);
    }
    ReadExtPropDefs(node, cell.ExtPropDefs());
  }

  TZEBRecordGridSetting& FSetting;
};

}  // namespace

int GridSettingFileVersion(const std::string& text) {
  const std::string trimmed = base::Trim(text);
  // A file without a version gets 0, which lies below every gate.
  if (trimmed.empty()) return 0;
  // The platform's check and message; its value counts parts from the right.
  const std::int32_t value = zeb::ZEBUtils::VersionToInteger(trimmed);
  const int parts = 1 + static_cast<int>(std::count(trimmed.begin(), trimmed.end(), '.'));
  // Moves a version with fewer parts up to the three-part scale: 2.1 comes as 2 * 256 + 1 = 513
  // and is shifted by 8 to 131328, the same as Ver(2, 1, 0).
  return value << (8 * (3 - parts));
}

void TZEBDBGridSettingXMLReader::LoadFromFile(const std::string& fileName,
                                              TZEBDBGridLayout& setting) {
  if (!base::FileExists(fileName)) FailSetting(base::Format("文件%s不存在", {fileName}));
  // The whole file is read into memory: a size no layout reaches is refused first.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  // A size that cannot be found out is refused with the same message as one that is too large.
  if (error || size > kMaxFileSize) FailSetting(base::Format("网格设置文件[%s]过大", {fileName}));
  base::TXmlDocument document;
  zeb::ZEBEncrypt::LoadXMLFile(fileName, document);
  ReadDocument(document, setting);
}

void TZEBDBGridSettingXMLReader::ReadDocument(const base::TXmlDocument& document,
                                              TZEBDBGridLayout& setting) {
  base::TXmlNode root = document.DocumentElement();
  if (root.IsNull()) FailSetting("XML节点不能为空");
  // Only the first setting of a collection is read; others after it are ignored.
  if (base::SameText(root.Name(), "c:GridSettings")) {
    root = root.Child(0);
    if (root.IsNull()) FailSetting("配置文件非法");
  }
  ReadGridSetting(root, setting);
}

void TZEBDBGridSettingXMLReader::ReadGridSetting(const base::TXmlNode& node,
                                                 TZEBDBGridLayout& setting) {
  // The layout goes in twice, as the setting to fill and as the mark of a database grid. The
  // reader lives for this one call, so the version and default heights of one file cannot reach
  // the next.
  TReader(setting, &setting).ReadGridSetting(node);
}

void TZEBDBGridSettingXMLWriter::SaveToFile(const std::string& fileName,
                                            const TZEBDBGridLayout& setting, bool enciphered) {
  base::TXmlDocument document;
  // The whole document is built before the file is touched, so a failure while building it leaves
  // an existing file as it was.
  WriteDocument(document, setting);
  if (enciphered)
    zeb::ZEBEncrypt::SaveXMLFile(document, fileName);
  else
    document.SaveToFile(fileName);
}

void TZEBDBGridSettingXMLWriter::WriteDocument(base::TXmlDocument& document,
                                               const TZEBDBGridLayout& setting) {
  base::TXmlNode root = document.DocumentElement();
  // A root that is already there is written into under its own name; only an empty document gets
  // an o:GridSetting.
  if (root.IsNull()) root = document.CreateRoot("o:GridSetting");
  WriteGridSetting(root, setting);
}

void TZEBDBGridSettingXMLWriter::WriteGridSetting(base::TXmlNode& node, const TZEBDBGridLayout& s) {
  // Binds the three prefixes used throughout: a for single values, c for lists and o for the
  // things in them.
  node.SetAttribute("xmlns:a", "attribute");
  node.SetAttribute("xmlns:c", "collection");
  node.SetAttribute("xmlns:o", "object");
  // The reader chooses its branches by this text alone, so the forms written below have to be
  // those of the version named here.
  node.SetAttribute("Version", kGridSettingFileVersion);
  node.SetAttribute("Description", s.GetDescription());
  node.SetAttribute("Identity", s.GetIdentity());
  node.SetAttribute("Remark", s.GetRemark());

  // The grid's own values are written as elements, not attributes, because ReadGridSetting looks
  // for them as elements in every version.
  zeb::ZEBUtils::AddIntegerNode(node, "a:FixedCols", s.GetFixedCols(), 0);
  zeb::ZEBUtils::AddIntegerNode(node, "a:FixedEditRows", s.GetFixedEditRows(), 0);
  zeb::ZEBUtils::AddIntegerNode(node, "a:FixedEditCols", s.GetFixedEditCols(), 0);
  zeb::ZEBUtils::AddIntegerNode(node, "a:LeftMargin", s.GetLeftMargin(), 0);
  zeb::ZEBUtils::AddIntegerNode(node, "a:RightMargin", s.GetRightMargin(), 0);
  zeb::ZEBUtils::AddIntegerNode(node, "a:TopMargin", s.GetTopMargin(), 0);
  zeb::ZEBUtils::AddIntegerNode(node, "a:BottomMargin", s.GetBottomMargin(), 0);
  zeb::ZEBUtils::AddStringNode(node, "a:InvalidValueLabel", s.GetInvalidValueLabel(), "");
  // Left out only where the reader's default gives the same value back.
  zeb::ZEBUtils::AddIntegerNode(node, "a:GridLineWidth", s.GetGridLineWidth(), 1);
  zeb::ZEBUtils::AddIntegerNode(node, "a:GridLineColor", ColorValue(s.GetGridLineColor()),
                                kDefaultGridLineColor);
  zeb::ZEBUtils::AddIntegerNode(node, "a:GridColor", ColorValue(s.GetGridColor()), kWindowColor);
  zeb::ZEBUtils::AddIntegerNode(node, "a:BoundLineColor", ColorValue(s.GetBoundLineColor()), 0);
  zeb::ZEBUtils::AddBooleanNode(node, "a:AllowSort", s.GetAllowSort(), false);
  zeb::ZEBUtils::AddBooleanNode(node, "a:AllowCopyPaste", s.GetAllowCopyPaste(), true);
  zeb::ZEBUtils::AddStringNode(node, "a:SortFieldNames", s.GetSortFieldNames(), "");
  zeb::ZEBUtils::AddIntegerNode(node, "a:AscImageIndex", s.GetAscImageIndex(), -1);
  zeb::ZEBUtils::AddIntegerNode(node, "a:DescImageIndex", s.GetDescImageIndex(), -1);
  // One element is written per option and no mask. If there were an Options element, the reader
  // would take its bits and pass over these.
  for (const TOptionItem& option : kOptions)
    zeb::ZEBUtils::AddBooleanNode(node, std::string("a:") + option.Name, (s.*option.Get)(),
                                  option.Default);
  zeb::ZEBUtils::AddBooleanNode(node, "a:TotalRowAtFooter", s.GetTotalRowAtFooter(), true);

  WriteExtPropDefs(node, s.ExtPropDefs());

  base::TXmlNode columns = node.AddChild("c:ColSettings");
  // Every column gets a node, even one with nothing but defaults: the Index of each cell counts
  // these nodes, and a column left out would shift all that follow.
  for (int i = 0; i < s.ColSettings().GetCount(); ++i) {
    const TZEBColSetting* c = s.ColSettings().GetItem(i);
    base::TXmlNode n = columns.AddChild("o:ColSetting");
    AttrInt(n, "DisplayWidth", c->GetDisplayWidth(), 0);
    const int wrap = static_cast<int>(c->GetAutoWrapType());
    // The mask keeps the index within the four names. Type 0, cstFixed, is left out since a
    // missing attribute reads as that.
    if (wrap != 0) n.SetAttribute("AutoWrapType", kSuitTypeNames[wrap & 3]);
    AttrStr(n, "Identity", c->GetIdentity());
    AttrStr(n, "ExtData", c->GetExtData());
    AttrStr(n, "VisibleCondition", c->GetVisibleCondition());
    WriteExtPropDefs(n, c->ExtPropDefs());
  }

  WriteCaptionRows(node, s.TitleRows(), true);
  WriteCaptionRows(node, s.FilterRows(), false);

  base::TXmlNode tables = node.AddChild("c:TableSettings");
  // A table without any content still gets its node, so the tables keep their places.
  for (int i = 0; i < s.TableSettings().GetCount(); ++i) {
    base::TXmlNode n = tables.AddChild("o:TableSetting");
    WriteTableSetting(n, *s.TableSettings().GetItem(i), s);
  }
}

std::string ResolveGridSettingFileName(const std::string& name, const std::string& folder) {
  const std::string path = base::NormalizePath(base::Trim(name));
  auto refuse = [&name]() { FailSetting(base::Format("网格设置文件名[%s]非法", {name})); };
  // A leading slash or a drive letter, as in C:/X.GSF, is refused because the name has to be
  // relative. The empty test comes first, since front needs a character to look at.
  if (path.empty() || path.front() == '/' || (path.size() > 1 && path[1] == ':')) refuse();
  std::vector<std::string> parts;
  std::string part;
  // The added slash closes the last part, so Config/./X.GSF gives Config and X.GSF. Empty parts
  // and single dots drop out, while a double dot refuses the whole name, wherever it stands.
  for (const char ch : path + "/") {
    if (ch != '/') {
      part += ch;
      continue;
    }
    if (part == "..") refuse();
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  }
  // A name such as a single dot passes the loop but leaves no part to open.
  if (parts.empty()) refuse();
  std::filesystem::path result(folder);
  // Each part is looked up in the folder found so far, so a folder stored in other letter case is
  // corrected before the parts below it are matched.
  for (const std::string& p : parts) result /= MatchPart(result, p);
  return result.string();
}

void TZEBRecordGridSettingXMLReader::LoadFromFile(const std::string& fileName,
                                                  TZEBRecordGridSetting& setting) {
  // Existence is tested first, so a missing file gets a message of its own; otherwise the failing
  // size query would report it as too large.
  if (!base::FileExists(fileName)) FailSetting(base::Format("文件%s不存在", {fileName}));
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  if (error || size > kMaxFileSize) FailSetting(base::Format("网格设置文件[%s]过大", {fileName}));
  base::TXmlDocument document;
  zeb::ZEBEncrypt::LoadXMLFile(fileName, document);
  ReadDocument(document, setting);
}

void TZEBRecordGridSettingXMLReader::ReadDocument(const base::TXmlDocument& document,
                                                  TZEBRecordGridSetting& setting) {
  base::TXmlNode root = document.DocumentElement();
  if (root.IsNull()) FailSetting("XML节点不能为空");
  // The only place where a record grid's collection is stepped through, since TRecordReader
  // accepts nothing but the setting's own element.
  if (base::SameText(root.Name(), "c:RecordGridSettings")) {
    root = root.Child(0);
    if (root.IsNull()) FailSetting("配置文件非法");
  }
  ReadRecordGridSetting(root, setting);
}

void TZEBRecordGridSettingXMLReader::ReadRecordGridSetting(const base::TXmlNode& node,
                                                           TZEBRecordGridSetting& setting) {
  TRecordReader(setting).Read(node);
}

void TZEBGridSettingXMLReader::LoadFromFile(const std::string& fileName, TZEBGridSetting& setting) {
  if (!base::FileExists(fileName)) FailSetting(base::Format("文件%s不存在", {fileName}));
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  if (error || size > kMaxFileSize) FailSetting(base::Format("网格设置文件[%s]过大", {fileName}));
  base::TXmlDocument document;
  zeb::ZEBEncrypt::LoadXMLFile(fileName, document);
  ReadDocument(document, setting);
}

void TZEBGridSettingXMLReader::ReadDocument(const base::TXmlDocument& document,
                                            TZEBGridSetting& setting) {
  base::TXmlNode root = document.DocumentElement();
  if (root.IsNull()) FailSetting("XML节点不能为空");
  // Bound grids share the element names of database grids, so the root does not tell which of the
  // two kinds a file was made for.
  if (base::SameText(root.Name(), "c:GridSettings")) {
    root = root.Child(0);
    if (root.IsNull()) FailSetting("配置文件非法");
  }
  ReadGridSetting(root, setting);
}

void TZEBGridSettingXMLReader::ReadGridSetting(const base::TXmlNode& node,
                                               TZEBGridSetting& setting) {
  // The nil layout makes the reader take Name as the setting's name, pass over Description, and
  // read the reference names of the column, title and filter lists.
  TReader(setting, nullptr).ReadGridSetting(node);
}

}  // namespace grids
