/*
 * Turns picked drawn elements into a paged report of work quantities and passes the last build to
 * an exporter. WorkQtyDrawnElementsOf copies what is needed from the drawn elements into plain
 * records; SetEntType gathers these into FData and calls Rebuild, which fills the temporary
 * tables, lays a template over them and builds the pages. Bid mode and detail switch decide both
 * which tables enter the store and which rows the template has, so the two must change together.
 */
#include "report/query_work_qty_report.h"

#include <limits>

#include "base/format.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/room_element.h"
#include "report/classified_qty_report.h"
#include "report/lur_engine.h"
#include "report/lur_template.h"
#include "report/lur_zeb_data_source.h"

namespace lur {

namespace {

constexpr std::int32_t kWorkQtyRoomType = 32;

TWorkQtyDrawnElement WorkQtyDrawnElementOf(mxt::TMXTElementDrawObj& edo) {
  TWorkQtyDrawnElement out;
  out.EDOID = edo.GetEDOID();
  out.ElementType = edo.GetElementTypeID();
  const auto& props = edo.GetPropValues();
  out.HasProps = props != nullptr;
  out.ElementID = mxt::MXTElementDrawObj::GetElementID(edo);
  // FloorID keeps its default when the element has no properties or no such field.
  if (props && props->HasField("FloorID")) out.FloorID = props->GetInteger("FloorID");
  return out;
}

// The members of a drawn element that book under it.
std::vector<mxt::TMXTElementDrawObj*> WorkQtyChildrenOf(mxt::TMXTElementDrawObj& edo,
                                                        mxt::TMXTEDOContainer* container) {
  std::vector<mxt::TMXTElementDrawObj*> children;
  const std::int32_t type = edo.GetElementTypeID();
  if (type == kWorkQtyRoomType) {
    if (auto* room = dynamic_cast<mxt::TMXTRoomEDO*>(&edo))
      room->GetFinishesOfTypes(children, mxt::TMXTElementTypeSet{255});
    return children;
  }
  const bool unit = mxt::MXTCommonUtils::IsUnitBuiltElementType(type);
  // Elements that are neither unit-built nor composite get no children, and without a container or
  // a stored row none can be looked up.
  if ((!unit && !mxt::MXTCommonUtils::IsCompositeElementType(type)) || !container || !edo.EDORow())
    return children;
  auto table = edo.EDORow()->Table();
  const char* link = unit ? "EDOPID" : "CompositeEDOPID";
  if (!table || !table->Schema()->Fields().Find(link)) return children;
  const std::int32_t rowID = edo.EDORow()->ID();
  // The whole table is scanned for each picked element: for a unit-built element with row ID 7,
  // the rows whose EDOPID is 7 are its children. The null test comes first so that an unset link
  // is not read as a number.
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    if (row->IsNull(link) || row->GetAsInteger(link) != rowID) continue;
    // An element whose own row links to itself must not become its own child.
    if (auto* child = container->LoadEDOByID(row->ID()); child && child != &edo)
      children.push_back(child);
  }
  return children;
}

// Makes a cell expression of a literal: 单位 becomes ='单位'. The text is not escaped, so it must hold
// no single quote.
std::string WorkQtyQuoted(const char* text) {
  return std::string("='") + text + "'";
}

}  // namespace

std::vector<TWorkQtyDrawnElement> WorkQtyDrawnElementsOf(
    const std::vector<mxt::TMXTElementDrawObj*>& edos, mxt::TMXTEDOContainer* container) {
  std::vector<TWorkQtyDrawnElement> out;
  for (auto* edo : edos) {
    // Null entries are dropped, so the result can be shorter than the input and positions need not
    // match.
    if (!edo) continue;
    TWorkQtyDrawnElement element = WorkQtyDrawnElementOf(*edo);
    for (auto* child : WorkQtyChildrenOf(*edo, container))
      if (child) element.Children.push_back(WorkQtyDrawnElementOf(*child));
    out.push_back(std::move(element));
  }
  return out;
}

bool WorkQtyBillLayout(std::int32_t bidMode) {
  return bidMode == 0 || bidMode == 1 || bidMode == 3;
}

void FillWorkQtyTemplate(TLURMetaData& meta, std::int32_t bidMode, bool details) {
  const bool bill = WorkQtyBillLayout(bidMode);
  // Cells are placed from row 1 and column 1, and the size counts the unused row 0 and column 0 as
  // well: mode 3 with details fills rows 1 to 5 and therefore needs 6.
  const int rows = bill ? (details ? (bidMode == 3 ? 6 : 5) : 4) : (details ? 4 : 3);
  meta.Cells().clear();
  meta.SetSize(rows, 5);
  const double widths[] = {0, 30, 60, 14, 22};
  for (int c = 0; c < 5; ++c) meta.ColWidths()[static_cast<std::size_t>(c)] = widths[c];
  auto put = [&meta](int col, int row, const std::string& text) -> TLURDesignCell& {
    TLURDesignCell& cell = meta.Cells().emplace_back();
    cell.Col = col;
    cell.Row = row;
    cell.Text = text;
    cell.Style.Borders = 15;
    return cell;
  };
  auto centre = [](TLURDesignCell& cell) {
    if (cell.Formats.size() < 20) cell.Formats.resize(20);
    cell.Formats[19] = "3";
    cell.Style.Align = TLURAlign::Center;
  };
  // The cells live in a vector that grows: a cell is named by its index.
  auto parent = [&meta](std::size_t cell, int col, int row) {
    // The first cell of a row carries the link for the row: parent(cell, 1, 2) hangs it under the
    // cell in column 1, row 2.
    meta.Cells()[cell].RowParentCol = col;
    meta.Cells()[cell].RowParentRow = row;
  };
  const char* captions[] = {"编码", "项目名称", "单位", "工程量"};
  for (int c = 1; c <= 4; ++c) centre(put(c, 1, WorkQtyQuoted(captions[c - 1])));
  // One item row: its code (expanding), name, unit and quantity.
  auto itemRow = [&](int row, const std::string& table, const std::string& code) {
    const std::size_t first = meta.Cells().size();
    // The code argument is appended to the field: for norm items under a bill item it gives
    // =NormTempTable.Code[BQID = BQTempTable.BQID], which ties them to the current bill item.
    put(1, row, "=" + table + ".Code" + code).Condition = "not IsNull(@Value)";
    put(2, row, "=" + table + ".Description");
    centre(put(3, row, "=" + table + ".EntUnit"));
    put(4, row, "=FloatToStr(FRound(" + table + ".Qty, 4))");
    return first;
  };
  // The elements behind an item: their name over two columns, unit and quantity.
  auto detailRow = [&](int row, const std::string& filter, const char* condition) {
    const std::size_t first = meta.Cells().size();
    // The reference is last used before the next put, which may move the cells. The span of 2
    // covers column 2, so no cell is put there.
    auto& name = put(1, row, "=EntTempTable.Description[" + filter + "]");
    name.Condition = condition;
    name.ColSpan = 2;
    centre(put(3, row, "=EntTempTable.EntUnit"));
    put(4, row, "=FloatToStr(FRound(EntTempTable.Qty, 4))");
    return first;
  };
  if (!bill) {
    itemRow(2, "NormTempTable", "[|SortIndex]");
    if (details) parent(detailRow(3, "NormID = NormTempTable.NormID", "not IsNull(@Value)"), 1, 2);
    return;
  }
  itemRow(2, "BQTempTable", "[|SortIndex]");
  parent(itemRow(3, "NormTempTable", "[BQID = BQTempTable.BQID]"), 1, 2);
  if (!details) return;
  // Fill sets either NormID or BQID on an element row, never both, so the two filters pick
  // different rows: shares of norm items go under row 3, shares of bill items under row 2.
  if (bidMode == 3) {
    parent(detailRow(4, "NormID = NormTempTable.NormID", "not IsNull(EntTempTable.NormID)"), 1, 3);
    parent(detailRow(5, "BQID = BQTempTable.BQID", "not IsNull(@Value)"), 1, 2);
    return;
  }
  // A bill item's own elements hang under the bill item itself: under its norm rows they
  // would repeat per norm item and vanish where it has none (bill-only projects).
  parent(detailRow(4, "BQID = BQTempTable.BQID", "not IsNull(@Value)"), 1, 2);
}

// FBusiness must stay declared before FData and FBidMode: members are initialised in declaration
// order, and both read it after the parameter has been moved from.
TQueryWorkQtyReport::TQueryWorkQtyReport(TWorkQtyStoreReader store,
                                         std::shared_ptr<zeb::IZEBDatabase> business)
    : FBusiness(std::move(business)),
      FData(std::move(store),
            [this] {
              // True only when the first ProjInfo row has WorkMode 1; a missing database, table,
              // row or field gives false.
              auto info = FBusiness ? FBusiness->TableByName("ProjInfo") : nullptr;
              return info && info->Count() > 0 && info->HasField("WorkMode") &&
                     info->Item(0)->GetAsInteger("WorkMode") == 1;
            }()),
      FBidMode(FBusiness ? ClassifiedBidMode(*FBusiness) : 0) {}

void TQueryWorkQtyReport::SetEntType(std::int32_t entType,
                                     const std::vector<TWorkQtyDrawnElement>& elements) {
  FEntType = entType;
  // Without a business database nothing is gathered, but the report is still rebuilt.
  if (FBusiness) FData.Gather(entType, elements, *FBusiness);
  Rebuild();
}

void TQueryWorkQtyReport::Rebuild() {
  auto engine = LUREngineUtils::GetEngine("");
  const bool bill = WorkQtyBillLayout(FBidMode);
  // Fill has to come first: it creates the tables on the first call, and until then the members
  // are null and add would skip them.
  FTables.Fill(FData, FShowDetail, FBusiness ? FBusiness->Model() : nullptr);
  FStore = engine->CreateDataStore();
  auto add = [this](const std::shared_ptr<zeb::IZEBTable>& table) {
    if (table) FStore->Add(std::make_shared<TLURZEBDataSource>(table->View("")), "", 0);
  };
  // The store gets just the tables the template names: BQTempTable in a bill layout, EntTempTable
  // with details.
  if (bill) add(FTables.BQ);
  add(FTables.Norm);
  if (FShowDetail) add(FTables.Ent);
  FParams = engine->CreateParameters();
  FParams->Add("ShowDetail", kLURTypeBoolean).SetAsBoolean(FShowDetail);
  FMeta = engine->CreateMetaData(0);
  auto& meta = dynamic_cast<TLURMetaData&>(*FMeta);
  FillWorkQtyTemplate(meta, FBidMode, FShowDetail);
  // The grid shows the whole report at once: one page, however long.
  meta.PageSettings().MaxRowsPerPage = std::numeric_limits<std::int32_t>::max();
  meta.PageSettings().MaxPageWidth = std::numeric_limits<std::int32_t>::max();
  // The builder is kept after the build: Export takes its presence as the sign that there is a
  // report and gives it the export context.
  FBuilder = engine->CreatePageBuilder();
  FBuilder->SetDataStore(FStore);
  FBuilder->SetTemplate(FMeta);
  FBuilder->SetParameters(FParams);
  FPages = FBuilder->CreatePageContainer();
  FBuilder->Build(*FPages);
  FHeaderRows = ClassifiedHeaderRows(meta, 2);
}

bool TQueryWorkQtyReport::Export(ILURExporter& exporter, bool append, const std::string& fileName) {
  if (!FBuilder) return false;
  auto engine = LUREngineUtils::GetEngine("");
  auto context = engine->CreateContext();
  const std::string typeName = FBusiness ? ClassifiedTypeName(*FBusiness, FEntType) : std::string();
  // The type name fills the brackets; without a business database they stay empty, giving
  // "()做法工程量".
  context->SheetName() = base::Format("(%s)做法工程量", {typeName});
  FBuilder->SetContext(context);
  exporter.SetContext(context);
  // Template, store and parameters are those of the last Rebuild, so a SetShowDetail without a
  // Rebuild does not change what is exported.
  exporter.SetTemplate(FMeta);
  exporter.SetDataStore(FStore);
  exporter.SetParameters(FParams);
  exporter.Export(ClassifiedExportProvider(append, fileName));
  return true;
}

}  // namespace lur
