#include "report/lur_page_builder.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>
#include <utility>

#include "base/math_utils.h"
#include "base/str_utils.h"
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
    FHandles.push_back({ds.get(), DataField(ds->FieldByName(field), field), ds != FSource});
    return static_cast<int>(FHandles.size()) - 1;
  }
  base::Variant FieldValue(int handle) override {
    auto& h = FHandles[handle];
    ILURRecord* record = nullptr;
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
    for (int record : *FGroup) {
      FCurrent = record;
      visit();
    }
    FCurrent = saved;
  }
  void Enter(const std::vector<int>* group) {
    FGroup = group;
    FCurrent = group->empty() ? -1 : group->front();
  }
  const std::vector<int>* Group() const { return FGroup; }

 private:
  struct THandle {
    ILURDataSource* Source;
    ILURDataFieldSchema* Field;
    bool Other;
  };
  ILURDataStore& FStore;
  std::shared_ptr<ILURDataSource> FSource;
  ILURParameters* FParams;
  std::vector<THandle> FHandles;
  const std::vector<int>* FGroup = nullptr;
  int FCurrent = -1;
};

struct TCellPlan {
  const TLURDesignCell* Design;
  std::shared_ptr<TLURExpr> Value, Display, Condition;
  int Node = 0;  // the expansion node this cell belongs to (0 = the report)
};

struct TNodePlan {
  int Parent = -1;
  const TCellPlan* Cell = nullptr;  // the expanding cell (nil for the report)
  int FirstRow = 1 << 30, LastRow = -1;
  int Depth = 0;
};

// The laid out rows: each row's cells lie together in one array shared by all rows, so a
// report of many rows does not allocate per row.
struct TOutRow {
  std::size_t First = 0, Count = 0;
  bool BreakAfter = false;
};

struct TOutput {
  std::vector<TOutRow> Rows;
  std::vector<TLURPageCell> Cells;
};

std::shared_ptr<TLURExpr> CompileText(const std::string& text) {
  if (text.empty()) return nullptr;
  return TLURExpr::Compile(text[0] == '=' ? text.substr(1) : text);
}

class TLayout {
 public:
  TLayout(ILURMetaData& meta, TScope& scope, const TLURProgressHandler& progress)
      : FMeta(meta), FScope(scope), FProgress(progress) {}

  TOutput Run(int recordCount) {
    Plan();
    std::vector<int> all(recordCount);
    for (int i = 0; i < recordCount; ++i) all[i] = i;
    FScope.Enter(&all);
    FInstances.assign(FNodes.size(), -1);
    FPrinted.assign(FNodes.size(), -1);
    std::size_t widest = 0;
    for (const auto& row : FRowCells) widest = std::max(widest, row.size());
    // Usually a row per record: room for that saves growing the arrays step by step.
    const std::size_t expected = static_cast<std::size_t>(recordCount) + 16;
    FOut.Rows.reserve(expected);
    FOut.Cells.reserve(std::min<std::size_t>(expected * widest, std::size_t{1} << 20));
    Emit(0, all);
    return std::move(FOut);
  }

 private:
  void Plan() {
    auto& cells = FMeta.Cells();
    FCells.reserve(cells.size());
    for (auto& design : cells) {
      TCellPlan plan{&design, nullptr, nullptr, nullptr, 0};
      if (!design.Text.empty() && design.Text[0] == '=')
        plan.Value = TLURExpr::Compile(design.Text.substr(1));
      plan.Display = CompileText(design.DisplayExpr);
      plan.Condition = CompileText(design.Condition);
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

  void Emit(int node, const std::vector<int>& records) {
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

  void Expand(int node, const std::vector<int>& records) {
    auto& cell = *FNodes[node].Cell;
    bool breakEach = cell.Design->PageBreakAfter;
    if (cell.Design->Expand == TLURExpandMode::List) {
      std::vector<int> one(1);
      for (std::size_t i = 0; i < records.size(); ++i) {
        one[0] = records[i];
        ++FInstances[node];
        Emit(node, one);
        if (breakEach && i + 1 < records.size() && !FOut.Rows.empty())
          FOut.Rows.back().BreakAfter = true;
      }
      return;
    }
    std::vector<std::vector<int>> instances;
    {
      std::unordered_map<std::string, std::size_t> index;
      std::vector<int> one(1);
      auto* saved = FScope.Group();
      for (int record : records) {
        one[0] = record;
        FScope.Enter(&one);
        auto [it, added] =
            index.try_emplace(LURValueText(cell.Value->Evaluate(FScope)), instances.size());
        if (added) instances.emplace_back();
        instances[it->second].push_back(record);
      }
      FScope.Enter(saved);
    }
    for (std::size_t i = 0; i < instances.size(); ++i) {
      ++FInstances[node];
      Emit(node, instances[i]);
      if (breakEach && i + 1 < instances.size() && !FOut.Rows.empty())
        FOut.Rows.back().BreakAfter = true;
    }
  }

  void EmitRow(int r, const std::vector<int>& records) {
    FScope.Enter(&records);
    TOutRow& out = FOut.Rows.emplace_back();
    out.First = FOut.Cells.size();
    out.Count = FRowCells[r].size();
    for (auto* plan : FRowCells[r]) {
      TLURPageCell& cell = FOut.Cells.emplace_back();
      cell.Col = plan->Design->Col;
      cell.RowSpan = plan->Design->RowSpan;
      cell.ColSpan = plan->Design->ColSpan;
      cell.Style = plan->Design->Style;
      // An outer group's cell prints on the first row of its instance only.
      bool show = true;
      if (plan->Node != 0 && plan->Node != FRowOwner[r]) {
        show = FPrinted[plan->Node] != FInstances[plan->Node];
        FPrinted[plan->Node] = FInstances[plan->Node];
      }
      if (show && (!plan->Condition || LURValueTrue(plan->Condition->Evaluate(FScope))))
        FillCell(*plan, cell);
    }
    if (FProgress && FOut.Rows.size() % 10000 == 0)
      FProgress("已生成 " + std::to_string(FOut.Rows.size()) + " 行", false);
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
    auto value = plan.Value->Evaluate(FScope);
    const base::VarType type = value.Type();
    if (type == base::VarType::String) cell.Value = TLURCellValue::Text;
    if (!value.IsNumeric() || type == base::VarType::Boolean) {
      cell.Text = LURValueText(value);
      return;
    }
    const bool number = type == base::VarType::Int32 || type == base::VarType::Int64 ||
                        type == base::VarType::Double;
    if (number) {
      cell.Value = TLURCellValue::Number;
      cell.Number = value.AsDouble();
    }
    auto& formats = plan.Design->Formats;
    if (!formats.empty() && !formats[0].empty()) {
      auto dot = formats[0].find('.');
      int decimals = dot == std::string::npos ? 0 : static_cast<int>(formats[0].size() - dot - 1);
      decimals = std::clamp(decimals, 0, 15);
      double rounded = base::FRound(value.AsDouble(), decimals);
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
      cell.Text = buffer;
      if (number) cell.NumberFormat = formats[0];
      return;
    }
    cell.Text = LURValueText(value);
  }

  ILURMetaData& FMeta;
  TScope& FScope;
  const TLURProgressHandler& FProgress;
  std::vector<TCellPlan> FCells;
  std::vector<TNodePlan> FNodes;
  std::vector<int> FRowOwner;
  std::vector<std::vector<TCellPlan*>> FRowCells;
  std::vector<int> FInstances, FPrinted;
  TOutput FOut;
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
    TOutput output = TLayout(*FMeta, scope, FProgress).Run(source ? source->RecordCount() : 0);
    const std::vector<TOutRow>& rows = output.Rows;
    const auto cellsOf = [&](std::size_t r) {
      return std::span(output.Cells).subspan(rows[r].First, rows[r].Count);
    };

    double scale = 1;
    auto strips = Strips(FMeta->ColWidths(), FMeta->PageSettings().MaxPageWidth,
                         LURFitPageQty(*FMeta), scale);
    std::vector<int> stripOf(FMeta->ColCount()), posInStrip(FMeta->ColCount());
    for (std::size_t s = 0; s < strips.size(); ++s)
      for (std::size_t i = 0; i < strips[s].size(); ++i) {
        stripOf[strips[s][i]] = static_cast<int>(s);
        posInStrip[strips[s][i]] = static_cast<int>(i);
      }

    // Each row as high as its tallest text needs, at the width its cell gets on its strip.
    std::vector<double> heights(rows.size(), kLURRowHeight);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (const auto& cell : cellsOf(r)) {
        if (cell.RowSpan != 1 || cell.Text.empty()) continue;
        double width = 0;
        for (int c = cell.Col; c < cell.Col + cell.ColSpan && c < FMeta->ColCount() &&
                               stripOf[c] == stripOf[cell.Col];
             ++c)
          width += FMeta->ColWidths()[c] * scale;
        heights[r] = std::max(heights[r], LURTextHeight(cell.Text, width, cell.Style.FontSize));
      }

    auto& pages = container.Pages();
    pages.clear();
    int perPage = FMeta->PageSettings().MaxRowsPerPage;
    const double pageHeight = perPage * kLURRowHeight * (1 + 1e-9);
    std::size_t first = 0;
    int pageRow = 0;
    while (first < rows.size() || (first == 0 && pages.empty())) {
      std::size_t last = first;  // exclusive
      double used = 0;
      while (last < rows.size() && static_cast<int>(last - first) < perPage &&
             (last == first || used + heights[last] <= pageHeight)) {
        used += heights[last];
        ++last;
        if (rows[last - 1].BreakAfter) break;
      }
      std::vector<double> tops(last - first + 1, 0);
      for (std::size_t r = first; r < last; ++r) tops[r - first + 1] = tops[r - first] + heights[r];
      for (std::size_t s = 0; s < strips.size(); ++s) {
        TLURPage page;
        page.PageRow = pageRow;
        page.PageCol = static_cast<int>(s);
        page.RowCount = static_cast<int>(last - first);
        page.ColCount = static_cast<int>(strips[s].size());
        std::vector<double> left(strips[s].size() + 1, 0);
        for (std::size_t i = 0; i < strips[s].size(); ++i)
          left[i + 1] = left[i] + FMeta->ColWidths()[strips[s][i]] * scale;
        page.Width = left.back();
        page.Height = tops.back();
        std::size_t cellCount = 0;
        for (std::size_t r = first; r < last; ++r) cellCount += rows[r].Count;
        page.Cells.reserve(strips.size() == 1 ? cellCount : cellCount / 2 + 1);
        for (std::size_t r = first; r < last; ++r)
          for (auto& cell : cellsOf(r)) {
            if (stripOf[cell.Col] != static_cast<int>(s)) continue;
            // A cell lies on one strip only: it moves to its page.
            TLURPageCell& out = page.Cells.emplace_back(std::move(cell));
            out.Row = static_cast<int>(r - first);
            out.Col = posInStrip[out.Col];
            out.ColSpan = std::min<int>(out.ColSpan, page.ColCount - out.Col);
            out.RowSpan = std::min<int>(out.RowSpan, page.RowCount - out.Row);
            out.Left = left[out.Col];
            out.Width = left[out.Col + out.ColSpan] - out.Left;
            out.Top = tops[out.Row];
            out.Height = tops[out.Row + out.RowSpan] - out.Top;
          }
        pages.push_back(std::move(page));
        if (FProgress) FProgress("正在生成第 " + std::to_string(pages.size()) + " 页", false);
      }
      ++pageRow;
      first = last;
      if (rows.empty()) break;
    }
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
