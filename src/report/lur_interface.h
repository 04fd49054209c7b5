#pragma once

// The report engine's interfaces: data sources and their records and fields, the data store,
// parameters, templates, the page builder and its page container, the exporter, the designer
// and the preview. The engine itself lives in report/lur_engine.h.
//
// Report data type codes: 1 other, 2 integer, 3 float, 4 text, 5 boolean, 6 date-time.
// Field kinds: 0 plain stored field, 1 reference field, 2 calculated or added field.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/variant.h"

namespace lur {

inline constexpr std::uint8_t kLURTypeOther = 1;
inline constexpr std::uint8_t kLURTypeInteger = 2;
inline constexpr std::uint8_t kLURTypeFloat = 3;
inline constexpr std::uint8_t kLURTypeText = 4;
inline constexpr std::uint8_t kLURTypeBoolean = 5;
inline constexpr std::uint8_t kLURTypeDateTime = 6;

// Errors of the engine and its loader (message only).
class ELUREngine : public base::Exception {
 public:
  using base::Exception::Exception;
};

class ILURRecord;
class ILURDataFieldSchema;

class ILURFieldSchema {
 public:
  virtual ~ILURFieldSchema() = default;
  virtual std::uint8_t FieldOption() const = 0;
  virtual std::uint8_t DataType() const = 0;
  virtual std::string DisplayName() const = 0;
  virtual std::int32_t GetTag() const = 0;
  virtual std::uint8_t Kind() const = 0;
  virtual std::string FieldName() const = 0;
  virtual int Index() const = 0;
  virtual std::string ReferenceTableName() const = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetTag(std::int32_t tag) = 0;
};

// The value side of a field; Record is a record of the same data source.
class ILURDataFieldSchema : public ILURFieldSchema {
 public:
  virtual std::string AsString(ILURRecord& record) = 0;
  virtual double AsFloat(ILURRecord& record) = 0;
  virtual std::int32_t AsInteger(ILURRecord& record) = 0;
  virtual bool AsBoolean(ILURRecord& record) = 0;
  virtual base::Variant AsVariant(ILURRecord& record) = 0;
  virtual bool IsNull(ILURRecord& record) = 0;
  virtual void SetAsBoolean(ILURRecord& record, bool value) = 0;
  virtual void SetAsFloat(ILURRecord& record, double value) = 0;
  virtual void SetAsInteger(ILURRecord& record, std::int32_t value) = 0;
  virtual void SetAsString(ILURRecord& record, const std::string& value) = 0;
  virtual void SetAsVariant(ILURRecord& record, const base::Variant& value) = 0;
};

// A record asks the given field for its value on this record.
class ILURRecord {
 public:
  virtual ~ILURRecord() = default;
  virtual bool AsBoolean(ILURFieldSchema& field) = 0;
  virtual double AsFloat(ILURFieldSchema& field) = 0;
  virtual std::int32_t AsInteger(ILURFieldSchema& field) = 0;
  virtual std::string AsString(ILURFieldSchema& field) = 0;
  virtual base::Variant AsVariant(ILURFieldSchema& field) = 0;
  virtual bool IsNull(ILURFieldSchema& field) = 0;
  virtual int RecordNo() const = 0;
  virtual void SetAsBoolean(ILURFieldSchema& field, bool value) = 0;
  virtual void SetAsFloat(ILURFieldSchema& field, double value) = 0;
  virtual void SetAsInteger(ILURFieldSchema& field, std::int32_t value) = 0;
  virtual void SetAsString(ILURFieldSchema& field, const std::string& value) = 0;
  virtual void SetAsVariant(ILURFieldSchema& field, const base::Variant& value) = 0;
};

// Records and fields live exactly as long as their data source (non-owning pointers).
class ILURDataSource {
 public:
  virtual ~ILURDataSource() = default;
  virtual std::string Name() const = 0;
  virtual ILURRecord* GetRecord(int index) const = 0;
  virtual int RecordCount() const = 0;
  virtual ILURFieldSchema* GetField(int index) const = 0;
  virtual ILURFieldSchema* FieldByName(const std::string& name) const = 0;
  virtual int FieldCount() const = 0;
  virtual ILURFieldSchema* KeyField() const = 0;
  virtual ILURFieldSchema* ParentField() const = 0;
  virtual std::string DisplayName() const = 0;
};

class ILURRefreshableDataSource : public virtual ILURDataSource {
 public:
  virtual void Refresh() = 0;
};

// Templates and parameters can write themselves into an XML node.
class ILURXMLStorable {
 public:
  virtual ~ILURXMLStorable() = default;
  virtual std::string SaveToXml() const = 0;
};

struct TLURRelation {
  std::string ChildTable, ChildKey, ParentTable, ParentKey;
};

class ILURDataStore {
 public:
  virtual ~ILURDataStore() = default;
  virtual int Count() const = 0;
  // The data source and the name it was added under.
  virtual std::pair<std::shared_ptr<ILURDataSource>, std::string> Item(int index) const = 0;
  // The third argument is reserved (0).
  virtual void Add(std::shared_ptr<ILURDataSource> source, const std::string& name,
                   int reserved = 0) = 0;
  // Finds the relations between the added sources (a field referring to another added table).
  virtual void Prepare() = 0;
  virtual int RelationCount() const = 0;
  virtual TLURRelation Relation(int index) const = 0;
  // nil when no source was added under that name (case-insensitive).
  virtual std::shared_ptr<ILURDataSource> Find(const std::string& name) const = 0;
};

class ILURParameter {
 public:
  virtual ~ILURParameter() = default;
  virtual const std::string& Name() const = 0;
  virtual std::uint8_t DataType() const = 0;
  virtual const base::Variant& Value() const = 0;
  virtual void SetAsBoolean(bool value) = 0;
  virtual void SetAsInteger(std::int32_t value) = 0;
  virtual void SetAsString(const std::string& value) = 0;
};

class ILURParameters : public ILURXMLStorable {
 public:
  virtual void Clear() = 0;
  virtual ILURParameter& Add(const std::string& name, std::uint8_t dataType) = 0;
  virtual int Count() const = 0;
  virtual ILURParameter& Item(int index) const = 0;
  // nil when absent (case-insensitive).
  virtual ILURParameter* Find(const std::string& name) const = 0;
};

// ---- templates ------------------------------------------------------------------------------

enum class TLURExpandMode : std::uint8_t {
  None = 0,   // printed once per instance of its row parent
  Group = 1,  // expands downward over the distinct values within its row parent
  List = 2,   // expands downward over every record within its row parent
  Right = 3   // expands to the right within its column parent (cross tables)
};

enum class TLURAlign : std::uint8_t { Left = 0, Center = 1, Right = 2 };

struct TLURCellStyle {
  TLURAlign Align = TLURAlign::Left;
  std::string FontName = "SimSun";
  double FontSize = 9;
  bool Bold = false;
  std::uint32_t Color = 0;  // 0x00BBGGRR
  std::uint32_t BackColor = 0xFFFFFF;
  std::uint8_t Borders = 0;  // bits: 1 left, 2 top, 4 right, 8 bottom
  bool operator==(const TLURCellStyle&) const = default;
};

// One cell of the design matrix. Parents are given as design cell positions (-1: none).
struct TLURDesignCell {
  int Row = 0, Col = 0;
  std::string Text;  // literal text, or an expression after "="
  int RowSpan = 1, ColSpan = 1;
  TLURExpandMode Expand = TLURExpandMode::None;
  int RowParentRow = -1, RowParentCol = -1;
  int ColParentRow = -1, ColParentCol = -1;
  std::string DisplayExpr;           // shown instead of the value when set ("=" optional)
  std::vector<std::string> Formats;  // numbered format properties; 0 = number format
  std::string Condition;             // the cell prints empty when this is false
  std::string Filter;                // expanding cells: the records expanded (all when empty)
  bool PageBreakAfter = false;       // expanding cells: a new page after each instance
  TLURCellStyle Style;
};

struct TLURPageSettings {
  int MaxRowsPerPage = 50;    // rows per page (vertical limit)
  double MaxPageWidth = 190;  // printable width in the units of the column widths
};

class ILURMetaData : public ILURXMLStorable {
 public:
  virtual void LoadFromFile(const std::string& fileName) = 0;
  virtual void LoadFromString(const std::string& text, const std::string& fileName) = 0;
  // Entry 18 holds the fit-to-pages count as text.
  virtual std::vector<std::string>& Properties() = 0;
  virtual TLURPageSettings& PageSettings() = 0;
  virtual int RowCount() const = 0;
  virtual int ColCount() const = 0;
  virtual std::vector<double>& ColWidths() = 0;
  // Per column: an expression over the report's parameters; the column is left out of the
  // pages when it gives false (empty: always shown).
  virtual std::vector<std::string>& ColConditions() = 0;
  virtual std::vector<TLURDesignCell>& Cells() = 0;
  // The data source cell expressions read when they name no source.
  virtual std::string& DefaultDataSource() = 0;
};

// ---- pages ----------------------------------------------------------------------------------

// What a page cell's text stands for, so that an export keeps the value rather than the text.
enum class TLURCellValue : std::uint8_t {
  Shown = 0,   // only the text (literals, display expressions)
  Number = 1,  // a number: Number holds it unrounded, Decimals how the text shows it
  Text = 2     // a text value (codes stay texts even when they look like numbers)
};

// One cell on a page. Its box and style live on the page (TLURPage::Box, TLURPage::StyleOf):
// a report has hundreds of thousands of cells and a handful of styles and column edges, so a
// cell keeps only what is its own.
struct TLURPageCell {
  int Row = 0, Col = 0;  // grid position on its page
  int RowSpan = 1, ColSpan = 1;
  std::string Text;
  double Number = 0;
  std::uint32_t Style = 0;  // index into the page's Styles
  TLURCellValue Value = TLURCellValue::Shown;
  std::int8_t Decimals = -1;  // the decimals the text is rounded to; -1: as computed
};

// A cell's place on its page, in the units of the column widths, from the page's top left.
struct TLURCellBox {
  double Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TLURPage {
  int PageRow = 0, PageCol = 0;  // position among the pages (down, across)
  int RowCount = 0, ColCount = 0;
  double Width = 0, Height = 0;
  std::vector<double> ColLefts;  // ColCount + 1 column edges, the first 0
  std::vector<double> RowTops;   // RowCount + 1 row edges, the first 0
  // The report's cell styles, shared by its pages.
  std::shared_ptr<const std::vector<TLURCellStyle>> Styles;
  std::vector<TLURPageCell> Cells;

  TLURCellBox Box(const TLURPageCell& cell) const {
    const double left = ColLefts[static_cast<std::size_t>(cell.Col)];
    const double top = RowTops[static_cast<std::size_t>(cell.Row)];
    return {left, top, ColLefts[static_cast<std::size_t>(cell.Col + cell.ColSpan)] - left,
            RowTops[static_cast<std::size_t>(cell.Row + cell.RowSpan)] - top};
  }
  const TLURCellStyle& StyleOf(const TLURPageCell& cell) const { return (*Styles)[cell.Style]; }
};

class ILURPageContainer {
 public:
  virtual ~ILURPageContainer() = default;
  virtual int PageCount() const = 0;
  virtual const TLURPage& Page(int index) const = 0;
  virtual std::vector<TLURPage>& Pages() = 0;
};

// Report name, and the sheet name of a workbook export.
class ILURContext {
 public:
  virtual ~ILURContext() = default;
  virtual std::string& ReportName() = 0;
  virtual std::string& SheetName() = 0;
};

// (text, finished)
using TLURProgressHandler = std::function<void(const std::string&, bool)>;

class ILURPageBuilder {
 public:
  virtual ~ILURPageBuilder() = default;
  virtual void SetDataStore(std::shared_ptr<ILURDataStore> store) = 0;
  virtual void SetTemplate(std::shared_ptr<ILURMetaData> meta) = 0;
  virtual void SetProgressHandler(TLURProgressHandler handler) = 0;
  virtual void SetContext(std::shared_ptr<ILURContext> context) = 0;
  virtual void SetParameters(std::shared_ptr<ILURParameters> params) = 0;
  // Raises ELUREngine on a template that cannot be built (bad expression, unknown source).
  virtual bool Build(ILURPageContainer& pages) = 0;
  virtual std::shared_ptr<ILURPageContainer> CreatePageContainer() const = 0;
};

class ILURExporter {
 public:
  virtual ~ILURExporter() = default;
  // provider text: "provider=excelwriter; path=...; type=new|append|open"
  virtual bool Export(const std::string& provider) = 0;
  virtual void SetContext(std::shared_ptr<ILURContext> context) = 0;
  virtual void SetDataStore(std::shared_ptr<ILURDataStore> store) = 0;
  virtual void SetTemplate(std::shared_ptr<ILURMetaData> meta) = 0;
  virtual void SetParameters(std::shared_ptr<ILURParameters> params) = 0;
};

class ILURDesigner {
 public:
  virtual ~ILURDesigner() = default;
  virtual void SetDataStore(std::shared_ptr<ILURDataStore> store) = 0;
  virtual void SetTemplate(std::shared_ptr<ILURMetaData> meta) = 0;
  virtual void SetParameters(std::shared_ptr<ILURParameters> params) = 0;
  virtual void SetThemeName(const std::string& name) = 0;
  virtual bool Execute() = 0;
};

// The preview is a window; it is built with the report space's GUI.
class ILURPreview;

class ILUREngine {
 public:
  virtual ~ILUREngine() = default;
  virtual std::shared_ptr<ILURDataStore> CreateDataStore() = 0;
  virtual std::shared_ptr<ILURDesigner> CreateDesigner() = 0;
  virtual std::shared_ptr<ILURMetaData> CreateMetaData(int reserved = 0) = 0;
  virtual std::shared_ptr<ILURPageBuilder> CreatePageBuilder() = 0;
  virtual std::shared_ptr<ILURContext> CreateContext() = 0;
  virtual std::shared_ptr<ILURExporter> CreateExporter() = 0;
  virtual std::shared_ptr<ILURParameters> CreateParameters() = 0;
  // nil here: the preview window belongs to the GUI part.
  virtual std::shared_ptr<ILURPreview> CreatePreview(void* parentWindow) = 0;
};

}  // namespace lur
