#include "report/lur_page_builder.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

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

struct TOutRow {
  std::vector<TLURPageCell> Cells;
  bool BreakAfter = false;
};

std::shared_ptr<TLURExpr> CompileText(const std::string& text) {
  if (text.empty()) return nullptr;
  return TLURExpr::Compile(text[0] == '=' ? text.substr(1) : text);
}

class TLayout {
 public:
  TLayout(ILURMetaData& meta, TScope& scope, const TLURProgressHandler& progress)
      : FMeta(meta), FScope(scope), FProgress(progress) {}

  std::vector<TOutRow> Run(int recordCount) {
    Plan();
    std::vector<int> all(recordCount);
    for (int i = 0; i < recordCount; ++i) all[i] = i;
    FScope.Enter(&all);
    FInstances.assign(FNodes.size(), -1);
    FPrinted.assign(FNodes.size(), -1);
    Emit(0, all);
    return std::move(FRows);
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
        if (breakEach && i + 1 < records.size() && !FRows.empty()) FRows.back().BreakAfter = true;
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
      if (breakEach && i + 1 < instances.size() && !FRows.empty()) FRows.back().BreakAfter = true;
    }
  }

  void EmitRow(int r, const std::vector<int>& records) {
    FScope.Enter(&records);
    TOutRow out;
    for (auto* plan : FRowCells[r]) {
      TLURPageCell cell;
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
        cell.Text = CellText(*plan);
      out.Cells.push_back(std::move(cell));
    }
    FRows.push_back(std::move(out));
    if (FProgress && FRows.size() % 10000 == 0)
      FProgress("已生成 " + std::to_string(FRows.size()) + " 行", false);
  }

  std::string CellText(const TCellPlan& plan) {
    if (plan.Display) return LURValueText(plan.Display->Evaluate(FScope));
    if (!plan.Value) return plan.Design->Text;
    auto value = plan.Value->Evaluate(FScope);
    auto& formats = plan.Design->Formats;
    if (!formats.empty() && !formats[0].empty() && value.IsNumeric() &&
        value.Type() != base::VarType::Boolean) {
      auto dot = formats[0].find('.');
      int decimals = dot == std::string::npos ? 0 : static_cast<int>(formats[0].size() - dot - 1);
      decimals = std::clamp(decimals, 0, 15);
      double rounded = base::FRound(value.AsDouble(), decimals);
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
      return buffer;
    }
    return LURValueText(value);
  }

  ILURMetaData& FMeta;
  TScope& FScope;
  const TLURProgressHandler& FProgress;
  std::vector<TCellPlan> FCells;
  std::vector<TNodePlan> FNodes;
  std::vector<int> FRowOwner;
  std::vector<std::vector<TCellPlan*>> FRowCells;
  std::vector<int> FInstances, FPrinted;
  std::vector<TOutRow> FRows;
};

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
    auto rows = TLayout(*FMeta, scope, FProgress).Run(source ? source->RecordCount() : 0);

    double scale = 1;
    auto strips = Strips(FMeta->ColWidths(), FMeta->PageSettings().MaxPageWidth,
                         LURFitPageQty(*FMeta), scale);
    std::vector<int> stripOf(FMeta->ColCount()), posInStrip(FMeta->ColCount());
    for (std::size_t s = 0; s < strips.size(); ++s)
      for (std::size_t i = 0; i < strips[s].size(); ++i) {
        stripOf[strips[s][i]] = static_cast<int>(s);
        posInStrip[strips[s][i]] = static_cast<int>(i);
      }

    auto& pages = container.Pages();
    pages.clear();
    int perPage = FMeta->PageSettings().MaxRowsPerPage;
    std::size_t first = 0;
    int pageRow = 0;
    while (first < rows.size() || (first == 0 && pages.empty())) {
      std::size_t last = first;  // exclusive
      while (last < rows.size() && static_cast<int>(last - first) < perPage) {
        ++last;
        if (rows[last - 1].BreakAfter) break;
      }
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
        page.Height = page.RowCount * kLURRowHeight;
        std::size_t cellCount = 0;
        for (std::size_t r = first; r < last; ++r) cellCount += rows[r].Cells.size();
        page.Cells.reserve(strips.size() == 1 ? cellCount : cellCount / 2 + 1);
        for (std::size_t r = first; r < last; ++r)
          for (auto& cell : rows[r].Cells) {
            if (stripOf[cell.Col] != static_cast<int>(s)) continue;
            TLURPageCell out = std::move(cell);  // a cell lies on one strip only
            out.Row = static_cast<int>(r - first);
            out.Col = posInStrip[cell.Col];
            out.ColSpan = std::min<int>(cell.ColSpan, page.ColCount - out.Col);
            out.RowSpan = std::min<int>(cell.RowSpan, page.RowCount - out.Row);
            out.Left = left[out.Col];
            out.Width = left[out.Col + out.ColSpan] - out.Left;
            out.Top = out.Row * kLURRowHeight;
            out.Height = out.RowSpan * kLURRowHeight;
            page.Cells.push_back(std::move(out));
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
