/*
 * Turns the quantities of picked drawn elements into cross-table pages and workbook sheets, with
 * one pass for bills and one for norms. SetEDOs stores the picks, Build runs BuildKind for the
 * enabled kinds, and BuildKind fills the shared FTable, writes a cell template over it and lets
 * the report engine expand that into pages. FTable is refilled on each pass, so the kinds are
 * built one after the other and Export builds again before each sheet. The free functions lay out
 * the template, either plain or with three-row bands for types that list members.
 */
#include "report/classified_qty_report.h"

#include <algorithm>
#include <limits>

#include "base/format.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/element_draw_obj.h"
#include "report/lur_engine.h"
#include "report/lur_expr.h"
#include "report/lur_template.h"
#include "report/lur_zeb_data_source.h"

namespace lur {

namespace {

// Background colours (0x00BBGGRR) of the total and of the alternating subtotal bands.
constexpr std::uint32_t kClassifiedTotalColor = 16514935;
constexpr std::uint32_t kClassifiedEvenColor = 15781028;
// An example of the byte order: 14745343 is 0x00E0FEFF, so blue 224, green 254 and red 255, a pale
// yellow.
constexpr std::uint32_t kClassifiedOddColor = 14745343;
// Numbered format properties of a design cell: its background colour and its alignment code
// ("3" centred, "2" right).
constexpr std::size_t kClassifiedColorProperty = 3;
constexpr std::size_t kClassifiedAlignProperty = 19;

class TClassifiedCells {
 public:
  explicit TClassifiedCells(TLURMetaData& meta) : FMeta(meta) {}

  // The result refers into the cell list. Callers finish with one cell before putting the next,
  // because growth of the list could invalidate an earlier reference.
  TLURDesignCell& Put(int col, int row, const std::string& text) {
    TLURDesignCell& cell = FMeta.Cells().emplace_back();
    cell.Col = col;
    cell.Row = row;
    cell.Text = text;
    cell.Style.Borders = 15;
    return cell;
  }
  // A string constant.
  TLURDesignCell& Quoted(int col, int row, const std::string& text) {
    std::string quoted;
    // Doubling the quote keeps a caption such as a'b inside one constant: the cell text becomes
    // ='a''b'.
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return Put(col, row, "='" + quoted + "'");
  }
  // Alignment is held twice, as a code in the format properties and as a style value, and both are
  // set here so that they agree. Codes other than "3" and "2" give left in the style.
  static void Align(TLURDesignCell& cell, const char* code) {
    Property(cell, kClassifiedAlignProperty) = code;
    cell.Style.Align = std::string(code) == "3"   ? TLURAlign::Center
                       : std::string(code) == "2" ? TLURAlign::Right
                                                  : TLURAlign::Left;
  }
  static void Colour(TLURDesignCell& cell, std::uint32_t colour) {
    Property(cell, kClassifiedColorProperty) = std::to_string(colour);
    cell.Style.BackColor = colour;
  }
  // The parent is given by its template position, so it may be put later: the subtotal bands point
  // at cell (n + 2, 3) before FillClassifiedTemplate puts it.
  static void ColParent(TLURDesignCell& cell, int col, int row) {
    cell.ColParentCol = col;
    cell.ColParentRow = row;
  }
  static void RowParent(TLURDesignCell& cell, int col, int row) {
    cell.RowParentCol = col;
    cell.RowParentRow = row;
  }

 private:
  // Grows the list on demand: writing property 19 to a cell with fewer entries leaves it with 20.
  static std::string& Property(TLURDesignCell& cell, std::size_t index) {
    if (cell.Formats.size() <= index) cell.Formats.resize(index + 1);
    return cell.Formats[index];
  }
  TLURMetaData& FMeta;
};

// b is the 1-based position of a term, so the subtotal of term 2 gets the even colour and that of
// term 3 the odd one.
std::uint32_t ClassifiedBandColor(int b) {
  return b % 2 == 1 ? kClassifiedOddColor : kClassifiedEvenColor;
}

// One band of member rows at (a, r): the member type, each member, and the type's subtotal,
// with the type's own quantity codes over the numbered columns of cell (a + 1, 3).
void ClassifiedBand(TClassifiedCells& cells, const std::string& t, int a, int r, int maxQty) {
  // This cell holds the quantity number. The code and value cells filter QtyIndex by it and take
  // it as column parent, so each expanded column shows one quantity of the type.
  const std::string c = LURCellName(a + 1, 3);
  auto& type = cells.Put(
      a, r,
      base::Format("=Group(%s.%s[|%s;%s])", {t, "ElementTypeName", "IsChild", "ElementTypeName"}));
  TClassifiedCells::Colour(type, kClassifiedOddColor);
  TClassifiedCells::Align(type, "3");
  auto& member = cells.Put(
      a, r + 1,
      base::Format("=Group(%s.%s[|%s])", {t, "ElementDescription", "ElementDescription"}));
  TClassifiedCells::RowParent(member, a, r);
  TClassifiedCells::Align(member, "3");
  auto& subtotal = cells.Quoted(a, r + 2, "小计");
  TClassifiedCells::RowParent(subtotal, a, r);
  TClassifiedCells::Colour(subtotal, kClassifiedEvenColor);
  TClassifiedCells::Align(subtotal, "3");

  auto& code = cells.Put(
      a + 1, r,
      maxQty > 0 ? "=Group(" + t + ".QtyCode[" + t + ".QtyIndex=" + c + "])" : std::string());
  code.Expand = TLURExpandMode::Right;
  TClassifiedCells::ColParent(code, a + 1, 3);
  TClassifiedCells::Colour(code, kClassifiedOddColor);
  TClassifiedCells::Align(code, "3");
  // The numbered columns run up to the largest quantity count, so a type with fewer has columns
  // whose code cell is null, and these show blank. With five columns and a type using indexes 1 to
  // 3, columns 4 and 5 are blank.
  const std::string display = "IIF(IsNull(" + LURCellName(a + 1, r) + "), '', FloatToStr(@Value))";
  // QtyNeedSum 1 adds the values; otherwise the smallest is taken. Values 2 and 3 give 5 in the
  // first case and 2 in the second.
  auto& value = cells.Put(a + 1, r + 1,
                          maxQty > 0 ? "=IIF(Max(" + t + ".QtyNeedSum[" + t + ".QtyIndex=" + c +
                                           "]) = 1, FRound(Sum(" + t + ".QtyValue[" + t +
                                           ".QtyIndex=" + c + "]), 4), FRound(Min(" + t +
                                           ".QtyValue[" + t + ".QtyIndex=" + c + "]), 4))"
                                     : std::string());
  TClassifiedCells::ColParent(value, a + 1, 3);
  value.DisplayExpr = display;
  TClassifiedCells::Align(value, "2");
  auto& sum = cells.Put(
      a + 1, r + 2,
      maxQty > 0 ? "=FRound(Sum(" + LURCellName(a + 1, r + 1) + "[]), 4)" : std::string());
  TClassifiedCells::Colour(sum, kClassifiedEvenColor);
  sum.DisplayExpr = display;
  TClassifiedCells::Align(sum, "2");
}

// The column after the bar is the term's own field, except that FloorID uses FloorIndex: for table
// T the text is =Group(T.FloorID[|FloorIndex]).
std::string ClassifiedGroupExpr(const std::string& t, const TClassifiedTerm& term) {
  return base::Format(
      "=Group(%s.%s[|%s])",
      {t, term.FieldName, term.FieldName == "FloorID" ? "FloorIndex" : term.FieldName});
}

}  // namespace

bool IsClassifiedCompositeLayout(std::int32_t elementType) {
  switch (elementType) {
    case 1:
    case 43:
    case 44:
    case 45:
    case 51:
    case 52:
    case 53:
    case 80:  // units
    case 10:
    case 11:
    case 29:
    case 66:  // composites
    case 32:  // rooms
      return true;
    default:
      return false;
  }
}

// Rows and columns count from 0, and row 0 and column 0 get no cells. Row 1 holds the headings,
// row 2 the placeholder, row 3 the captions, and data start in row 4. With two terms the plain
// layout has 7 rows: values in 4, a subtotal in 5, the total in 6. The composite layout has 13:
// the member band in 4 to 6, a subtotal band in 7 to 9, the total band in 10 to 12.
void FillClassifiedTemplate(TLURMetaData& meta, const std::string& t,
                            const std::vector<TClassifiedTerm>& terms, int maxQtyCount,
                            bool composite, bool emptyTable) {
  meta.Cells().clear();
  if (emptyTable) {
    meta.SetSize(1, 2);
    return;
  }
  const int n = static_cast<int>(terms.size());
  meta.SetSize(composite ? 3 * n + 7 : n + 5, composite ? n + 3 : n + 2);
  for (int c = 1; c < meta.ColCount(); ++c) meta.ColWidths()[c] = c <= n ? 28 : 24;
  TClassifiedCells cells(meta);
  auto& placeholder = cells.Quoted(1, 2, "-");
  placeholder.Condition = "False";  // holds the layout's first column and row, shows nothing
  if (n > 0) {
    // Inside this block the name hides the parameter terms; the loop below uses the parameter
    // again.
    auto& terms = cells.Quoted(1, 1, "分类条件");
    terms.ColSpan = n;
    TClassifiedCells::Align(terms, "3");
    auto& qty = cells.Quoted(n + 1, 1, "工程量");
    if (composite) qty.ColSpan = 2;
    TClassifiedCells::Align(qty, "3");
  }
  for (int b = 1; b <= n; ++b) {
    const TClassifiedTerm& term = terms[static_cast<std::size_t>(b - 1)];
    TClassifiedCells::Align(cells.Quoted(b, 3, term.Caption), "3");
    auto& group = cells.Put(b, 4, ClassifiedGroupExpr(t, term));
    // An outer group has to cover the subtotals of the terms inside it. With three terms the plain
    // spans are 3, 2 and 1 rows, the composite ones 9, 6 and 3.
    group.RowSpan = composite ? 3 * (n - b + 1) : n - b + 1;
    TClassifiedCells::Align(group, "3");
  }
  if (!composite) {
    // Starts at term 2 because term 1 would land in row n + 4, which is the total's. With three
    // terms, term 3 gets row 5, term 2 row 6 and the total row 7.
    for (int b = 2; b <= n; ++b) {
      auto& subtotal = cells.Quoted(b, n + 5 - b, "小计");
      subtotal.ColSpan = n - b + 1;
      TClassifiedCells::Colour(subtotal, ClassifiedBandColor(b));
      TClassifiedCells::Align(subtotal, "3");
    }
    if (n > 0) {
      auto& total = cells.Quoted(1, n + 4, "总计");
      total.ColSpan = n;
      TClassifiedCells::Align(total, "3");
      TClassifiedCells::Colour(total, kClassifiedTotalColor);
    }
    auto& code =
        cells.Put(n + 1, 3, base::Format("=Group(%s.%s[|%s])", {t, "QtyCode", "QtyIndex"}));
    code.Expand = TLURExpandMode::Right;
    cells.Put(n + 1, 4,
              "=IIF(" + t + ".QtyNeedSum = 1, FRound(Sum(" + t +
                  ".QtyValue[|QtyIndex]), 4), FRound(Min(" + t + ".QtyValue[|QtyIndex]), 4))");
    // Each row sums the cells of the row above it, so the total adds subtotals already rounded to
    // 4 decimals, not the table's values. The order of the rows is therefore part of the
    // calculation.
    for (int r = 5; r <= n + 4; ++r) {
      auto& sum = cells.Put(n + 1, r, "=FRound(Sum(" + LURCellName(n + 1, r - 1) + "[]), 4)");
      TClassifiedCells::Align(sum, "2");
      TClassifiedCells::Colour(sum, r == n + 4   ? kClassifiedTotalColor
                                    : r % 2 == 0 ? kClassifiedEvenColor
                                                 : kClassifiedOddColor);
    }
    return;
  }
  // Unlike the plain layout, each subtotal band groups the member types from the table again,
  // since every type has its own quantity codes. With three terms, term 3 starts in row 7, term 2
  // in row 10 and the total in row 13.
  for (int b = 2; b <= n; ++b) {
    const int r = 3 * (n - b) + 7;
    auto& subtotal = cells.Quoted(b, r, "小计");
    subtotal.RowSpan = 3;
    subtotal.ColSpan = n - b + 1;
    TClassifiedCells::Colour(subtotal, ClassifiedBandColor(b));
    TClassifiedCells::Align(subtotal, "3");
    ClassifiedBand(cells, t, n + 1, r, maxQtyCount);
  }
  if (n > 0) {
    auto& total = cells.Quoted(1, 3 * n + 4, "总计");
    total.RowSpan = 3;
    total.ColSpan = n;
    TClassifiedCells::Align(total, "3");
    TClassifiedCells::Colour(total, kClassifiedTotalColor);
    ClassifiedBand(cells, t, n + 1, 3 * n + 4, maxQtyCount);
  }
  // Without quantities a constant 1 keeps a single column, over which the bands put empty cells; a
  // count of 5 gives "=1 to 5".
  auto& numbers = maxQtyCount < 1 ? cells.Quoted(n + 2, 3, "1")
                                  : cells.Put(n + 2, 3, "=1 to " + std::to_string(maxQtyCount));
  numbers.Expand = TLURExpandMode::Right;
  TClassifiedCells::Align(numbers, "2");
  ClassifiedBand(cells, t, n + 1, 4, maxQtyCount);
}

// For firstDataRow 4, a template with terms gives 3 (rows 1 to 3), one without terms gives 2, and
// the template of an empty table gives 0.
int ClassifiedHeaderRows(ILURMetaData& meta, int firstDataRow) {
  int rows = 0;
  for (int r = 0; r < firstDataRow; ++r)
    if (std::any_of(meta.Cells().begin(), meta.Cells().end(),
                    [r](const TLURDesignCell& cell) { return cell.Row == r; }))
      ++rows;
  return rows;
}

// The result 0 enables neither bills nor norms, so a project without a mode builds no tables.
std::int32_t ClassifiedBidMode(zeb::IZEBDatabase& business) {
  auto info = business.TableByName("ProjInfo");
  if (!info || info->Count() == 0 || !info->HasField("BidMode")) return 0;
  return info->Item(0)->GetAsInteger("BidMode");
}

// The first matching row wins. An unknown type gives an empty text, which leaves the brackets in
// the exported sheet name empty.
std::string ClassifiedTypeName(zeb::IZEBDatabase& business, std::int32_t elementType) {
  auto dict = business.TableByName("ElementTypeDict");
  if (!dict) return {};
  for (int i = 0; i < dict->Count(); ++i) {
    auto row = dict->Item(i);
    if (row->GetAsInteger("ElementTypeID") == elementType) return row->GetAsString("Description");
  }
  return {};
}

std::string ClassifiedExportProvider(bool append, const std::string& fileName) {
  return base::Format(append ? "provider=excelwriter; option=ignore; type=append; path=%s"
                             : "provider=excelwriter; option=ignore; type=new; path=%s",
                      {fileName});
}

// FTable is built from FSettings, so FSettings must stay declared before it. The bid mode is read
// once here; a later change in the project does not reach this report.
TClassifiedQtyReport::TClassifiedQtyReport(std::uint8_t showQtyMode,
                                           std::shared_ptr<zeb::IZEBDatabase> business,
                                           TClassifiedQtyReader qty)
    : FBusiness(business),
      FSettings(business, showQtyMode),
      FTable(FSettings, business, std::move(qty)),
      FBidMode(business ? ClassifiedBidMode(*business) : 0) {}

// The pointers are kept but not owned, so the elements must outlive their use here. Nothing is
// rebuilt: Kind goes on returning the earlier pages until Build or Export runs.
void TClassifiedQtyReport::SetEDOs(std::int32_t elementType,
                                   std::vector<mxt::TMXTElementDrawObj*> edos,
                                   mxt::TMXTEDOContainer* container) {
  FType = elementType;
  FEDOs.clear();
  for (auto* edo : edos)
    if (edo && !edo->ParentIsParamElement()) FEDOs.push_back(edo);
  FContainer = container;
  FTable.SetEDOList(FEDOs, container);
}

void TClassifiedQtyReport::Build(bool showChildren) {
  FShowChildren = showChildren;
  // A disabled kind is reset to an empty one, so Kind returns null for it rather than old pages.
  FBill = BillEnabled() ? BuildKind(true) : TKind{};
  FNorm = NormEnabled() ? BuildKind(false) : TKind{};
}

// The pointer is to a member whose contents the next Build or Export replaces.
const TClassifiedQtyReport::TKind* TClassifiedQtyReport::Kind(bool bill) const {
  const TKind& kind = bill ? FBill : FNorm;
  return kind.Builder ? &kind : nullptr;
}

TClassifiedQtyReport::TKind TClassifiedQtyReport::BuildKind(bool bill) {
  // Must come first: the template below needs the filled table's name, row count and largest
  // quantity count.
  FTable.Build(FType, bill, FShowChildren);
  auto engine = LUREngineUtils::GetEngine("");
  TKind kind;
  kind.Builder = engine->CreatePageBuilder();
  kind.Store = engine->CreateDataStore();
  const auto& table = FTable.Table();
  kind.Store->Add(std::make_shared<TLURZEBDataSource>(table->View("")), "", 0);
  kind.Meta = engine->CreateMetaData(0);
  // The cast throws std::bad_cast if the engine supplies another metadata class.
  auto& meta = dynamic_cast<TLURMetaData&>(*kind.Meta);
  std::vector<TClassifiedTerm> terms;
  for (const auto& term : FSettings.GetGroupSettings(FType)) {
    TClassifiedTerm t{term->GetAsString("GroupTerm"), term->GetAsString("GroupFieldName")};
    // A term without a column has nothing to group by (the table leaves it out too).
    if (!t.FieldName.empty()) terms.push_back(std::move(t));
  }
  FillClassifiedTemplate(meta, table->Name(), terms, FTable.MaxQtyCount(),
                         IsClassifiedCompositeLayout(FType), table->Count() == 0);
  // The grid shows the whole table at once: one page, however long or wide.
  meta.PageSettings().MaxRowsPerPage = std::numeric_limits<std::int32_t>::max();
  meta.PageSettings().MaxPageWidth = std::numeric_limits<std::int32_t>::max();
  kind.Params = engine->CreateParameters();
  // The builder needs its store, template and parameters before it builds the pages. The kind
  // keeps them all because Export hands the same objects to the exporter.
  kind.Builder->SetDataStore(kind.Store);
  kind.Builder->SetTemplate(kind.Meta);
  kind.Builder->SetParameters(kind.Params);
  kind.Pages = kind.Builder->CreatePageContainer();
  kind.Builder->Build(*kind.Pages);
  kind.HeaderRows = ClassifiedHeaderRows(meta, 4);
  return kind;
}

// Writes the kinds that the last Build produced, so before any Build it writes nothing and returns
// false. A bill sheet written without a norm sheet also returns false.
bool TClassifiedQtyReport::Export(ILURExporter& exporter, bool append,
                                  const std::string& fileName) {
  const std::string typeName = FBusiness ? ClassifiedTypeName(*FBusiness, FType) : std::string();
  auto engine = LUREngineUtils::GetEngine("");
  auto write = [&](TKind& kind, bool bill) {
    // Replaces the stored kind too, so Kind shows the freshly built pages after an export. If the
    // build throws, the old kind stays.
    kind = BuildKind(bill);
    auto context = engine->CreateContext();
    context->SheetName() = base::Format(bill ? "(%s)清单工程量" : "(%s)定额工程量", {typeName});
    kind.Builder->SetContext(context);
    exporter.SetContext(context);
    exporter.SetTemplate(kind.Meta);
    exporter.SetDataStore(kind.Store);
    exporter.SetParameters(kind.Params);
    exporter.Export(ClassifiedExportProvider(append, fileName));
    // Captured by reference, so the norm sheet joins the workbook the bill sheet has just started
    // instead of beginning a new one.
    append = true;
  };
  if (FBill.Builder) write(FBill, true);
  if (!FNorm.Builder) return false;
  write(FNorm, false);
  return true;
}

}  // namespace lur
