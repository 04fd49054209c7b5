#include "report/lur_page_builder.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>
#include <utility>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "report/lur_cross_layout.h"
#include "report/lur_expr.h"
#include "report/lur_template.h"

namespace lur {

namespace {

// The value side of a field, or an error naming it.
ILURDataFieldSchema* DataField(ILURFieldSchema* field, const std::string& name) {
  auto* data = dynamic_cast<ILURDataFieldSchema*>(field);
  if (!data) throw ELUREngine("报表字段 " + name + " 不存在");
  return data;
}

class TScope : public ILURExprScope {
 public:
  TScope(ILURDataStore& store, std::shared_ptr<ILURDataSource> source, ILURParameters* params)
      : FStore(store), FSource(std::move(source)), FParams(params) {}

  int ResolveField(const std::string& source, const std::string& field) override {
    std::shared_ptr<ILURDataSource> ds = FSource;
    if (!source.empty() && !(FSource && base::SameText(source, FSource->Name()))) {
      ds = FStore.Find(source);
      if (!ds) throw ELUREngine("报表数据源 " + source + " 不存在");
    }
    if (!ds) throw ELUREngine("报表没有数据源: " + field);
    auto* data = DataField(ds->FieldByName(field), field);
    const bool other = ds != FSource;
    for (std::size_t i = 0; i < FHandles.size(); ++i)
      if (FHandles[i].Source == ds.get() && FHandles[i].Field == data) {
        ++FHandles[i].Uses;
        return static_cast<int>(i);
      }
    FHandles.push_back({ds.get(), data, other, 1, {}, {}});
    return static_cast<int>(FHandles.size()) - 1;
  }
  base::Variant FieldValue(int handle) override {
    auto& h = FHandles[handle];
    ILURRecord* record = nullptr;
    // A number field that several cells read (a quantity and its subtotals) is read from its
    // source once per record: the report reads the same rows over and over. Such a field is
    // mostly read on every record (a list and its sums), so the whole source is read at once,
    // front to back, rather than record by record in the scattered order of the groups.
    const bool cached = !h.Other && h.Uses > 1 && FCurrent >= 0;
    if (cached) {
      if (h.Known.empty()) ReadNumbers(h);
      if (static_cast<std::size_t>(FCurrent) < h.Known.size() && h.Known[FCurrent] == 1)
        return base::Variant(h.Numbers[FCurrent]);
    }
    if (h.Other)
      record = h.Source->RecordCount() > 0 ? h.Source->GetRecord(0) : nullptr;
    else if (FCurrent >= 0)
      record = FSource->GetRecord(FCurrent);
    if (!record) return base::Variant::Null();
    // Sources answer a null value as a null variant, so no separate null test is needed.
    auto value = h.Field->AsVariant(*record);
    return value.IsEmpty() ? base::Variant::Null() : value;
  }
  base::Variant ParamValue(const std::string& name) override {
    auto* param = FParams ? FParams->Find(name) : nullptr;
    if (!param) throw ELUREngine("报表参数 " + name + " 不存在");
    return param->Value();
  }
  void ForEachInGroup(const std::function<void()>& visit) override {
    int saved = FCurrent;
    for (int record : FGroup) {
      FCurrent = record;
      visit();
    }
    FCurrent = saved;
  }
  void Enter(std::span<const int> group) {
    FGroup = group;
    FCurrent = group.empty() ? -1 : group.front();
  }
  std::span<const int> Group() const { return FGroup; }

 private:
  struct THandle {
    ILURDataSource* Source;
    ILURDataFieldSchema* Field;
    bool Other;
    int Uses = 1;                     // expression nodes reading this field
    std::vector<std::uint8_t> Known;  // per record: 1 when Numbers holds its value
    std::vector<double> Numbers;
  };
  // The numbers of a field on every record of the source; other values are read when asked.
  void ReadNumbers(THandle& h) {
    const int count = FSource->RecordCount();
    h.Known.assign(static_cast<std::size_t>(count), 0);
    h.Numbers.assign(h.Known.size(), 0);
    for (int i = 0; i < count; ++i) {
      const auto value = h.Field->AsVariant(*FSource->GetRecord(i));
      if (value.Type() != base::VarType::Double) continue;
      h.Known[static_cast<std::size_t>(i)] = 1;
      h.Numbers[static_cast<std::size_t>(i)] = value.AsDouble();
    }
  }
  ILURDataStore& FStore;
  std::shared_ptr<ILURDataSource> FSource;
  ILURParameters* FParams;
  std::vector<THandle> FHandles;
  std::span<const int> FGroup;
  int FCurrent = -1;
};

struct TCellPlan {
  const TLURDesignCell* Design;
  std::shared_ptr<TLURExpr> Value, Display, Condition, Filter;
  int Node = 0;             // the expansion node this cell belongs to (0 = the report)
  std::uint32_t Style = 0;  // index of the design cell's style among the report's styles
};

// The distinct styles of a template's cells, and the index of each design cell's style.
struct TStyleTable {
  std::shared_ptr<std::vector<TLURCellStyle>> Styles =
      std::make_shared<std::vector<TLURCellStyle>>();
  std::vector<std::uint32_t> OfCell;
};

TStyleTable StylesOf(const std::vector<TLURDesignCell>& cells) {
  TStyleTable table;
  auto& styles = *table.Styles;
  table.OfCell.reserve(cells.size());
  for (const auto& cell : cells) {
    auto it = std::find(styles.begin(), styles.end(), cell.Style);
    if (it == styles.end()) it = styles.insert(styles.end(), cell.Style);
    table.OfCell.push_back(static_cast<std::uint32_t>(it - styles.begin()));
  }
  // Style 0 always exists: a page cell's default style.
  if (styles.empty()) styles.emplace_back();
  return table;
}

struct TNodePlan {
  int Parent = -1;
  const TCellPlan* Cell = nullptr;  // the expanding cell (nil for the report)
  int FirstRow = 1 << 30, LastRow = -1;
  int Depth = 0;
};

// Receives the laid out rows one at a time and cuts them into pages as they come, so that a
// report's cells are made once, straight on their pages.
class IRowSink {
 public:
  virtual ~IRowSink() = default;
  // The cells of the next row (taken over; the vector is left for reuse).
  virtual void AddRow(std::vector<TLURPageCell>& cells) = 0;
  // The row just added ends an instance that starts a new page.
  virtual void BreakAfterLastRow() = 0;
  virtual std::size_t RowCount() const = 0;
};

std::shared_ptr<TLURExpr> CompileText(const std::string& text) {
  if (text.empty()) return nullptr;
  return TLURExpr::Compile(text[0] == '=' ? text.substr(1) : text);
}

class TLayout {
 public:
  TLayout(ILURMetaData& meta, const TStyleTable& styles, TScope& scope,
          const TLURProgressHandler& progress, IRowSink& sink)
      : FMeta(meta), FStyles(styles), FScope(scope), FProgress(progress), FSink(sink) {}

  void Run(int recordCount) {
    Plan();
    FRecordCount = recordCount;
    std::vector<int> all(recordCount);
    for (int i = 0; i < recordCount; ++i) all[i] = i;
    FScope.Enter(all);
    FInstances.assign(FNodes.size(), -1);
    FPrinted.assign(FNodes.size(), -1);
    FKeys.assign(FNodes.size(), {});
    Emit(0, all);
  }

 private:
  void Plan() {
    auto& cells = FMeta.Cells();
    FCells.reserve(cells.size());
    for (auto& design : cells) {
      TCellPlan plan{&design, nullptr, nullptr, nullptr, nullptr, 0, 0};
      plan.Style = FStyles.OfCell[static_cast<std::size_t>(&design - cells.data())];
      if (!design.Text.empty() && design.Text[0] == '=')
        plan.Value = TLURExpr::Compile(design.Text.substr(1));
      plan.Display = CompileText(design.DisplayExpr);
      plan.Condition = CompileText(design.Condition);
      if (design.Expand != TLURExpandMode::None) plan.Filter = CompileText(design.Filter);
      if (design.Expand != TLURExpandMode::None && !plan.Value)
        throw ELUREngine("扩展单元格 " + std::to_string(design.Row) + "," +
                         std::to_string(design.Col) + " 没有表达式");
      FCells.push_back(std::move(plan));
    }
    FNodes.push_back({});
    std::unordered_map<long long, int> nodeOfCell;
    auto key = [](int r, int c) { return (static_cast<long long>(r) << 32) | c; };
    for (auto& plan : FCells) {
      if (plan.Design->Expand == TLURExpandMode::None) continue;
      plan.Node = static_cast<int>(FNodes.size());
      nodeOfCell[key(plan.Design->Row, plan.Design->Col)] = plan.Node;
      TNodePlan node;
      node.Cell = &plan;
      FNodes.push_back(node);
    }
    // Parents of the expansion nodes; a cycle or a too deep chain is a broken template.
    for (std::size_t n = 1; n < FNodes.size(); ++n) {
      auto* d = FNodes[n].Cell->Design;
      FNodes[n].Parent =
          d->RowParentRow >= 0 ? nodeOfCell.at(key(d->RowParentRow, d->RowParentCol)) : 0;
    }
    for (std::size_t n = 1; n < FNodes.size(); ++n) {
      int depth = 0;
      for (int p = static_cast<int>(n); p != 0; p = FNodes[p].Parent)
        if (++depth > static_cast<int>(FNodes.size())) throw ELUREngine("报表模板的父单元格循环");
      FNodes[n].Depth = depth;
    }
    // The owner of each row: its deepest expanding cell, else the row parent of its cells.
    FRowOwner.assign(FMeta.RowCount(), 0);
    std::vector<bool> ownedByExpansion(FMeta.RowCount(), false);
    for (auto& plan : FCells) {
      int row = plan.Design->Row;
      int owner = plan.Node;
      if (owner == 0) {
        if (plan.Design->RowParentRow < 0) continue;
        owner = nodeOfCell.at(key(plan.Design->RowParentRow, plan.Design->RowParentCol));
        if (ownedByExpansion[row] || FRowOwner[row] != 0) continue;
        FRowOwner[row] = owner;
        continue;
      }
      if (!ownedByExpansion[row] || FNodes[owner].Depth > FNodes[FRowOwner[row]].Depth) {
        FRowOwner[row] = owner;
        ownedByExpansion[row] = true;
      }
    }
    FRowCells.assign(FMeta.RowCount(), {});
    for (auto& plan : FCells) FRowCells[plan.Design->Row].push_back(&plan);
    for (auto& row : FRowCells)
      std::sort(row.begin(), row.end(),
                [](auto* a, auto* b) { return a->Design->Col < b->Design->Col; });
    for (int r = 0; r < FMeta.RowCount(); ++r)
      for (int n = FRowOwner[r]; n >= 0; n = FNodes[n].Parent) {
        FNodes[n].FirstRow = std::min(FNodes[n].FirstRow, r);
        FNodes[n].LastRow = std::max(FNodes[n].LastRow, r);
        if (n == 0) break;
      }
    CheckBlocks();
  }

  // Each expansion's rows must form one block: a row of another branch inside it has no place.
  void CheckBlocks() const {
    for (std::size_t n = 1; n < FNodes.size(); ++n)
      for (int r = FNodes[n].FirstRow; r <= FNodes[n].LastRow; ++r)
        if (FRowOwner[r] != static_cast<int>(n) &&
            ChildOnPath(static_cast<int>(n), FRowOwner[r]) < 0)
          throw ELUREngine("报表模板第 " + std::to_string(r + 1) + " 行不属于它所在的扩展区域");
  }

  // The child of node on the way up from owner; -1 when owner is not below node.
  int ChildOnPath(int node, int owner) const {
    for (int n = owner; n > 0; n = FNodes[n].Parent)
      if (FNodes[n].Parent == node) return n;
    return -1;
  }

  void Emit(int node, std::span<const int> records) {
    auto& plan = FNodes[node];
    // The rows of one child expansion are contiguous, so a child differing from the last one
    // expanded starts its block.
    int lastChild = -1;
    for (int r = plan.FirstRow; r <= plan.LastRow; ++r) {
      int owner = FRowOwner[r];
      if (owner == node) {
        EmitRow(r, records);
        continue;
      }
      int child = ChildOnPath(node, owner);
      if (child < 0 || child == lastChild) continue;
      lastChild = child;
      Expand(child, records);
      r = FNodes[child].LastRow;
    }
  }

  void Expand(int node, std::span<const int> records) {
    auto& cell = *FNodes[node].Cell;
    bool breakEach = cell.Design->PageBreakAfter;
    std::vector<int> kept;
    if (cell.Filter) {
      const auto saved = FScope.Group();
      for (int record : records) {
        FScope.Enter(std::span<const int>(&record, 1));
        if (LURValueTrue(cell.Filter->Evaluate(FScope))) kept.push_back(record);
      }
      FScope.Enter(saved);
      records = kept;
    }
    if (cell.Design->Expand == TLURExpandMode::List) {
      for (std::size_t i = 0; i < records.size(); ++i) {
        ++FInstances[node];
        Emit(node, records.subspan(i, 1));
        if (breakEach && i + 1 < records.size() && FSink.RowCount() > 0) FSink.BreakAfterLastRow();
      }
      return;
    }
    // The instances in the order their values first come, each with its records in the
    // order given, laid end to end.
    TKeys& keys = KeysOf(node);
    std::vector<std::uint32_t> firstOf;  // per instance: its key
    for (int record : records) {
      std::uint32_t& slot = keys.Slot[keys.Ids[static_cast<std::size_t>(record)]];
      if (slot == kNoSlot) {
        slot = static_cast<std::uint32_t>(firstOf.size());
        firstOf.push_back(keys.Ids[static_cast<std::size_t>(record)]);
        keys.Count.push_back(0);
      }
      ++keys.Count[slot];
    }
    std::vector<std::size_t> starts(firstOf.size() + 1, 0);
    for (std::size_t i = 0; i < firstOf.size(); ++i) starts[i + 1] = starts[i] + keys.Count[i];
    std::vector<int> grouped(records.size());
    {
      std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
      for (int record : records)
        grouped[next[keys.Slot[keys.Ids[static_cast<std::size_t>(record)]]]++] = record;
    }
    // The slots are free again before the instances expand their own children.
    for (std::uint32_t key : firstOf) keys.Slot[key] = kNoSlot;
    keys.Count.clear();
    const std::span<const int> all(grouped);
    for (std::size_t i = 0; i < firstOf.size(); ++i) {
      ++FInstances[node];
      Emit(node, all.subspan(starts[i], starts[i + 1] - starts[i]));
      if (breakEach && i + 1 < firstOf.size() && FSink.RowCount() > 0) FSink.BreakAfterLastRow();
    }
  }

  // The group value of every record as a number per distinct shown text, worked out once for
  // the whole source in record order: a record's value depends on the record alone, and every
  // record passes through each grouping cell exactly once, so no value is computed in vain and
  // the source is read front to back rather than in the scattered order of the groups above.
  struct TKeys {
    bool Ready = false;
    std::vector<std::uint32_t> Ids;    // per record
    std::vector<std::uint32_t> Slot;   // per key: its instance while grouping, else kNoSlot
    std::vector<std::uint32_t> Count;  // per instance while grouping: its records
  };
  static constexpr std::uint32_t kNoSlot = ~std::uint32_t{0};

  TKeys& KeysOf(int node) {
    TKeys& keys = FKeys[static_cast<std::size_t>(node)];
    if (keys.Ready) return keys;
    const TLURExpr& value = *FNodes[node].Cell->Value;
    std::unordered_map<std::string, std::uint32_t> index;
    keys.Ids.resize(static_cast<std::size_t>(FRecordCount));
    const auto saved = FScope.Group();
    for (int record = 0; record < FRecordCount; ++record) {
      FScope.Enter(std::span<const int>(&record, 1));
      auto [it, added] = index.try_emplace(LURValueText(value.Evaluate(FScope)),
                                           static_cast<std::uint32_t>(index.size()));
      keys.Ids[static_cast<std::size_t>(record)] = it->second;
    }
    FScope.Enter(saved);
    keys.Slot.assign(index.size(), kNoSlot);
    keys.Ready = true;
    return keys;
  }

  void EmitRow(int r, std::span<const int> records) {
    FScope.Enter(records);
    FRow.clear();
    for (auto* plan : FRowCells[r]) {
      TLURPageCell& cell = FRow.emplace_back();
      cell.Col = plan->Design->Col;
      cell.RowSpan = plan->Design->RowSpan;
      cell.ColSpan = plan->Design->ColSpan;
      cell.Style = plan->Style;
      // An outer group's cell prints on the first row of its instance only.
      bool show = true;
      if (plan->Node != 0 && plan->Node != FRowOwner[r]) {
        show = FPrinted[plan->Node] != FInstances[plan->Node];
        FPrinted[plan->Node] = FInstances[plan->Node];
      }
      if (show && (!plan->Condition || LURValueTrue(plan->Condition->Evaluate(FScope))))
        FillCell(*plan, cell);
    }
    FSink.AddRow(FRow);
    if (FProgress && FSink.RowCount() % 10000 == 0)
      FProgress("已生成 " + std::to_string(FSink.RowCount()) + " 行", false);
  }

  // The cell's text, and the value behind it for exports: numbers unrounded with the number
  // format their text was made with.
  void FillCell(const TCellPlan& plan, TLURPageCell& cell) {
    if (plan.Display) {
      cell.Text = LURValueText(plan.Display->Evaluate(FScope));
      return;
    }
    if (!plan.Value) {
      cell.Text = plan.Design->Text;
      return;
    }
    LURFillCellValue(*plan.Design, plan.Value->Evaluate(FScope), cell);
  }

  ILURMetaData& FMeta;
  const TStyleTable& FStyles;
  TScope& FScope;
  const TLURProgressHandler& FProgress;
  std::vector<TCellPlan> FCells;
  std::vector<TNodePlan> FNodes;
  std::vector<int> FRowOwner;
  std::vector<std::vector<TCellPlan*>> FRowCells;
  std::vector<int> FInstances, FPrinted;
  int FRecordCount = 0;
  std::vector<TKeys> FKeys;  // per expansion node
  IRowSink& FSink;
  std::vector<TLURPageCell> FRow;  // the row being made (kept for its room)
};

// Millimetres per point.
constexpr double kMmPerPoint = 25.4 / 72;
// Line spacing of the fonts reports use (CJK fonts set their lines wide), in ems.
constexpr double kLineSpacing = 1.45;

// Code points of a UTF-8 text; a broken byte counts as one character.
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    std::size_t k = 1;
    for (; k <= static_cast<std::size_t>(extra) && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += k;
  }
  return out;
}

bool IsWide(char32_t cp) {
  return cp >= 0x2E80 && !(cp >= 0xFF61 && cp <= 0xFFDC);
}

// Column strips of at most one page width after fitting to fitPages pages.
std::vector<std::vector<int>> Strips(const std::vector<double>& widths, double pageWidth,
                                     int fitPages, double& scale) {
  double total = 0;
  for (double w : widths) total += w;
  scale = total > fitPages * pageWidth ? fitPages * pageWidth / total : 1;
  for (int attempt = 0;; ++attempt) {
    std::vector<std::vector<int>> strips(1);
    double used = 0;
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
      double w = widths[c] * scale;
      if (!strips.back().empty() && used + w > pageWidth * (1 + 1e-9)) {
        strips.emplace_back();
        used = 0;
      }
      strips.back().push_back(c);
      used += w;
    }
    if (static_cast<int>(strips.size()) <= fitPages || attempt > 200) return strips;
    scale *= 0.98;  // the cuts wasted room: shrink a little more
  }
}

}  // namespace

double LURTextHeight(const std::string& text, double width, double fontSize) {
  if (text.empty()) return kLURRowHeight;
  const double em = std::max(fontSize, 1.0) * kMmPerPoint;
  const double room = std::max(width - 2 * kLURCellPadding, em);
  // No character is wider than 0.6 em per byte of its UTF-8 form: a text short enough by
  // that measure fits on one line without being read character by character.
  if (text.size() * 0.6 * em <= room && text.find('\n') == std::string::npos)
    return std::max(kLURRowHeight, kLineSpacing * em + kLURCellPadding);
  int lines = 0;
  double used = 0;
  double word = 0;              // width of the word being read
  auto place = [&](double w) {  // a word or a wide character that cannot be split
    if (w <= 0) return;
    if (used > 0 && used + w > room) {
      ++lines;
      used = 0;
    }
    if (w > room) {  // a word wider than the cell spans lines of its own
      lines += static_cast<int>(std::ceil(w / room)) - 1;
      used = w - std::floor(w / room) * room;
      return;
    }
    used += w;
  };
  auto endLine = [&] {
    place(std::exchange(word, 0.0));
    ++lines;
    used = 0;
  };
  for (char32_t cp : CodePoints(text)) {
    if (cp == U'\r') continue;
    if (cp == U'\n') {
      endLine();
      continue;
    }
    if (cp == U' ' || cp == U'\t') {
      place(std::exchange(word, 0.0));
      if (used > 0) used += 0.6 * em;  // a space at the end of a line costs nothing
      continue;
    }
    if (IsWide(cp)) {
      place(std::exchange(word, 0.0));
      place(em);
      continue;
    }
    word += 0.6 * em;
  }
  endLine();
  return std::max(kLURRowHeight, lines * kLineSpacing * em + kLURCellPadding);
}

namespace {

// Cuts rows into pages as they come: a page row ends after rowsPerPage rows, before a row
// that would make it taller than rowsPerPage plain rows, and after a row that ends an
// instance breaking pages; each page row has one page per column strip.
class TPager : public IRowSink {
 public:
  TPager(ILURMetaData& meta, std::shared_ptr<const std::vector<TLURCellStyle>> styles,
         std::vector<TLURPage>& pages, const TLURProgressHandler& progress)
      : FMeta(meta), FStyles(std::move(styles)), FPages(pages), FProgress(progress) {
    FStrips =
        Strips(meta.ColWidths(), meta.PageSettings().MaxPageWidth, LURFitPageQty(meta), FScale);
    FStripOf.resize(static_cast<std::size_t>(meta.ColCount()));
    FPosInStrip.resize(static_cast<std::size_t>(meta.ColCount()));
    FLefts.resize(FStrips.size());
    for (std::size_t s = 0; s < FStrips.size(); ++s) {
      FLefts[s].assign(FStrips[s].size() + 1, 0);
      for (std::size_t i = 0; i < FStrips[s].size(); ++i) {
        FStripOf[static_cast<std::size_t>(FStrips[s][i])] = static_cast<int>(s);
        FPosInStrip[static_cast<std::size_t>(FStrips[s][i])] = static_cast<int>(i);
        FLefts[s][i + 1] = FLefts[s][i] + meta.ColWidths()[FStrips[s][i]] * FScale;
      }
    }
    FPerPage = meta.PageSettings().MaxRowsPerPage;
    FPageHeight = FPerPage * kLURRowHeight * (1 + 1e-9);
    FPages.clear();
  }

  void AddRow(std::vector<TLURPageCell>& cells) override {
    // The row is as high as its tallest text needs, at the width its cell gets on its strip.
    double height = kLURRowHeight;
    for (const auto& cell : cells) {
      if (cell.RowSpan != 1 || cell.Text.empty()) continue;
      double width = 0;
      for (int c = cell.Col;
           c < cell.Col + cell.ColSpan && c < FMeta.ColCount() && FStripOf[c] == FStripOf[cell.Col];
           ++c)
        width += FMeta.ColWidths()[c] * FScale;
      height = std::max(height, LURTextHeight(cell.Text, width, (*FStyles)[cell.Style].FontSize));
    }
    if (!FOpen || FBreakPending || static_cast<int>(FTops.size()) - 1 >= FPerPage ||
        (FTops.size() > 1 && FTops.back() + height > FPageHeight))
      OpenPageRow();
    const int row = static_cast<int>(FTops.size()) - 1;
    FTops.push_back(FTops.back() + height);
    FWidest = std::max(FWidest, cells.size());
    for (auto& cell : cells) {
      const auto s = static_cast<std::size_t>(FStripOf[cell.Col]);
      TLURPage& page = FPages[FFirstPage + s];
      // Room for a page of rows as wide as the widest so far at once, not step by step; a
      // page without a row limit (the largest count) grows as it fills.
      if (page.Cells.empty())
        page.Cells.reserve(std::min<std::size_t>(static_cast<std::size_t>(FPerPage), 4096) *
                           FWidest);
      // A cell lies on one strip only: it moves to its page.
      TLURPageCell& out = page.Cells.emplace_back(std::move(cell));
      out.Row = row;
      out.Col = FPosInStrip[out.Col];
      out.ColSpan = std::min<int>(out.ColSpan, page.ColCount - out.Col);
      FTallCells = FTallCells || out.RowSpan > 1;
    }
    ++FRows;
  }
  void BreakAfterLastRow() override { FBreakPending = true; }
  std::size_t RowCount() const override { return FRows; }

  // Closes the last page row; a report without rows still gets its (empty) pages.
  void Finish() {
    if (!FOpen) OpenPageRow();
    ClosePageRow();
  }

 private:
  void OpenPageRow() {
    if (FOpen) ClosePageRow();
    FOpen = true;
    FBreakPending = false;
    FTops.assign(1, 0);
    FFirstPage = FPages.size();
    FTallCells = false;
    for (std::size_t s = 0; s < FStrips.size(); ++s) {
      TLURPage& page = FPages.emplace_back();
      page.PageRow = FPageRow;
      page.PageCol = static_cast<int>(s);
      page.ColCount = static_cast<int>(FStrips[s].size());
      page.Width = FLefts[s].back();
      page.ColLefts = FLefts[s];
      page.Styles = FStyles;
    }
  }
  // The rows of the page row are known now: row counts, heights and tops.
  void ClosePageRow() {
    const int rows = static_cast<int>(FTops.size()) - 1;
    for (std::size_t p = FFirstPage; p < FPages.size(); ++p) {
      TLURPage& page = FPages[p];
      page.RowCount = rows;
      page.Height = FTops.back();
      page.RowTops = FTops;
      // A cell reaching below the last row of its page is cut at the page's foot.
      if (FTallCells)
        for (TLURPageCell& cell : page.Cells)
          cell.RowSpan = std::min<int>(cell.RowSpan, rows - cell.Row);
      if (FProgress) FProgress("正在生成第 " + std::to_string(p + 1) + " 页", false);
    }
    ++FPageRow;
    FOpen = false;
  }

  ILURMetaData& FMeta;
  std::shared_ptr<const std::vector<TLURCellStyle>> FStyles;
  std::vector<TLURPage>& FPages;
  const TLURProgressHandler& FProgress;
  std::vector<std::vector<int>> FStrips;
  double FScale = 1;
  std::vector<int> FStripOf, FPosInStrip;
  std::vector<std::vector<double>> FLefts;
  int FPerPage = 0;
  double FPageHeight = 0;
  bool FOpen = false, FBreakPending = false;
  bool FTallCells = false;  // a cell of the open page row spans rows
  std::size_t FFirstPage = 0, FRows = 0, FWidest = 1;
  int FPageRow = 0;
  std::vector<double> FTops;  // tops of the open page row's rows, and its height last
};

// The template without the columns its parameters leave out (itself when none is): the cells
// of a left-out column go, the later ones move left, and a span loses the columns it covered.
std::shared_ptr<ILURMetaData> WithShownColumns(const std::shared_ptr<ILURMetaData>& meta,
                                               TScope& scope) {
  const auto& conditions = meta->ColConditions();
  const int cols = meta->ColCount();
  std::vector<int> newCol(static_cast<std::size_t>(cols) + 1, 0);
  bool anyHidden = false;
  for (int c = 0; c < cols; ++c) {
    bool shown = true;
    if (c < static_cast<int>(conditions.size()))
      if (auto condition = CompileText(conditions[static_cast<std::size_t>(c)]))
        shown = LURValueTrue(condition->Evaluate(scope));
    anyHidden = anyHidden || !shown;
    newCol[static_cast<std::size_t>(c) + 1] = newCol[static_cast<std::size_t>(c)] + (shown ? 1 : 0);
  }
  if (!anyHidden) return meta;
  const auto isShown = [&](int c) { return newCol[c + 1] > newCol[c]; };
  auto shown = std::make_shared<TLURMetaData>();
  shown->SetSize(meta->RowCount(), newCol.back());
  shown->Properties() = meta->Properties();
  shown->PageSettings() = meta->PageSettings();
  shown->DefaultDataSource() = meta->DefaultDataSource();
  for (int c = 0; c < cols; ++c)
    if (isShown(c)) shown->ColWidths()[newCol[c]] = meta->ColWidths()[c];
  const auto parentCol = [&](int row, int col, const TLURDesignCell& cell) {
    if (row < 0) return col;
    if (!isShown(col))
      throw ELUREngine("报表模板单元格 " + std::to_string(cell.Row) + "," +
                       std::to_string(cell.Col) + " 的父单元格所在列未显示");
    return newCol[col];
  };
  for (const TLURDesignCell& cell : meta->Cells()) {
    const int last = std::min(cell.Col + cell.ColSpan, cols);
    const int span = newCol[last] - newCol[cell.Col];
    if (span <= 0) continue;
    TLURDesignCell moved = cell;
    moved.Col = newCol[cell.Col];
    moved.ColSpan = span;
    moved.RowParentCol = parentCol(cell.RowParentRow, cell.RowParentCol, cell);
    moved.ColParentCol = parentCol(cell.ColParentRow, cell.ColParentCol, cell);
    shown->Cells().push_back(std::move(moved));
  }
  return shown;
}

class TLURPageBuilder : public ILURPageBuilder {
 public:
  void SetDataStore(std::shared_ptr<ILURDataStore> store) override { FStore = std::move(store); }
  void SetTemplate(std::shared_ptr<ILURMetaData> meta) override { FMeta = std::move(meta); }
  void SetProgressHandler(TLURProgressHandler handler) override { FProgress = std::move(handler); }
  void SetContext(std::shared_ptr<ILURContext> context) override { FContext = std::move(context); }
  void SetParameters(std::shared_ptr<ILURParameters> params) override {
    FParams = std::move(params);
  }
  std::shared_ptr<ILURPageContainer> CreatePageContainer() const override {
    return std::make_shared<TLURPageContainer>();
  }

  bool Build(ILURPageContainer& container) override {
    if (!FMeta || !FStore) throw ELUREngine("报表没有模板或数据");
    std::shared_ptr<ILURDataSource> source;
    if (!FMeta->DefaultDataSource().empty()) {
      source = FStore->Find(FMeta->DefaultDataSource());
      if (!source) throw ELUREngine("报表数据源 " + FMeta->DefaultDataSource() + " 不存在");
    }
    TScope scope(*FStore, source, FParams.get());
    const std::shared_ptr<ILURMetaData> meta = WithShownColumns(FMeta, scope);
    const TStyleTable styles = StylesOf(meta->Cells());
    if (LURIsCrossTemplate(*meta)) {
      // A cross table is laid out whole first: its columns are known only once the sets that
      // expand them to the right are read.
      TLURCrossRows laid = LURLayCrossTable(*meta, styles.OfCell, *FStore, FParams.get());
      TLURMetaData columns;
      columns.SetSize(0, static_cast<int>(laid.ColWidths.size()));
      columns.ColWidths() = laid.ColWidths;
      columns.Properties() = meta->Properties();
      columns.PageSettings() = meta->PageSettings();
      TPager pager(columns, styles.Styles, container.Pages(), FProgress);
      for (auto& row : laid.Rows) pager.AddRow(row);
      pager.Finish();
      if (FProgress) FProgress("", true);
      return true;
    }
    TPager pager(*meta, styles.Styles, container.Pages(), FProgress);
    TLayout(*meta, styles, scope, FProgress, pager).Run(source ? source->RecordCount() : 0);
    pager.Finish();
    if (FProgress) FProgress("", true);
    return true;
  }

 private:
  std::shared_ptr<ILURDataStore> FStore;
  std::shared_ptr<ILURMetaData> FMeta;
  TLURProgressHandler FProgress;
  std::shared_ptr<ILURContext> FContext;
  std::shared_ptr<ILURParameters> FParams;
};

}  // namespace

std::shared_ptr<ILURPageBuilder> CreateLURPageBuilder() {
  return std::make_shared<TLURPageBuilder>();
}

}  // namespace lur
