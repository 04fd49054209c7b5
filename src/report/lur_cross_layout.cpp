/*
 * Lays a report template whose cells expand downwards and to the right out into page rows. Plan
 * builds one tree of expanding cells for rows and one for columns; EmitCols unrolls the column
 * tree into output columns, then Emit walks the row tree and prints the rows, so the columns must
 * be complete first. Expanding narrows the record set of a source, and a printed cell is evaluated
 * against the intersection of its row's and its column's sets. TCrossScope answers expressions
 * from those sets or, for cell references, from the values TCrossLayout holds and has logged so
 * far.
 */
#include "report/lur_cross_layout.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "report/lur_expr.h"

namespace lur {

// Strings, Booleans and other non-numeric values go through LURValueText and ignore the format.
// Int32, Int64 and Double also hand over their number; any other numeric type is formatted as text
// but leaves the cell's kind and Decimals untouched.
void LURFillCellValue(const TLURDesignCell& design, const base::Variant& value,
                      TLURPageCell& cell) {
  const base::VarType type = value.Type();
  if (type == base::VarType::String) cell.Value = TLURCellValue::Text;
  if (!value.IsNumeric() || type == base::VarType::Boolean) {
    cell.Text = LURValueText(value);
    return;
  }
  const bool number =
      type == base::VarType::Int32 || type == base::VarType::Int64 || type == base::VarType::Double;
  if (number) {
    cell.Value = TLURCellValue::Number;
    cell.Number = value.AsDouble();
  }
  const auto& formats = design.Formats;
  if (!formats.empty() && !formats[0].empty()) {
    // The decimals are the characters after the first point of the first format: "0.00" has size 4
    // and its point at 1, so 4 - 1 - 1 = 2, while "0" has no point and gives 0.
    const auto dot = formats[0].find('.');
    int decimals = dot == std::string::npos ? 0 : static_cast<int>(formats[0].size() - dot - 1);
    decimals = std::clamp(decimals, 0, 15);
    // Rounded first so that FRound decides the last digit and not the rounding snprintf does on
    // the binary value.
    const double rounded = base::FRound(value.AsDouble(), decimals);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
    cell.Text = buffer;
    if (number) cell.Decimals = static_cast<std::int8_t>(decimals);
    return;
  }
  cell.Text = LURValueText(value);
}

namespace {

using TSet = const std::vector<int>*;  // records of a source, ascending; nil: all of them

// "1 to 12": the numbers a right-expanding cell runs over.
bool CrossRange(const std::string& text, long long& from, long long& to) {
  // At most nine digits per bound keep stoll from overflowing. Falling bounds match too; "5 to 3"
  // then yields no instances.
  static const std::regex kRange(R"(^\s*(\d{1,9})\s+[Tt][Oo]\s+(\d{1,9})\s*$)");
  std::smatch match;
  if (!std::regex_match(text, match, kRange)) return false;
  from = std::stoll(match[1].str());
  to = std::stoll(match[2].str());
  return true;
}

// The zero-based row and column, as used in the error messages.
std::string CrossCellText(const TLURDesignCell& d) {
  return std::to_string(d.Row) + "," + std::to_string(d.Col);
}

// The planned form of a design cell. Its index in FCells equals its index in FMeta.Cells() and is
// also its node number when it expands. D points into the metadata, so those cells must not move
// while the layout runs. Local marks a right-expanding cell inside a downward expansion: it makes
// no output columns and prints only its first instance.
struct TXCell {
  const TLURDesignCell* D = nullptr;
  std::shared_ptr<TLURExpr> Value, Display, Condition;
  bool Down = false, Right = false, Local = false;
  bool Range = false;
  long long From = 0, To = 0;
  bool IsSet = false;
  TLURSetRef Set;
  int Source = -1;  // the source an expanding cell runs over (-1: none)
  int RowParent = -1, ColParent = -1;
  int RowNode = -1, ColNode = -1;  // the expanding cell that prints it (-1: the report)
  std::uint32_t Style = 0;
};

// One repetition of an expanding cell. Source -1 means that it narrows no record set, as with the
// numbers of a range; otherwise Records lists the records behind the value and points into
// FSetStore.
struct TInstance {
  base::Variant Value;
  int Source = -1;
  TSet Records = nullptr;
};

// A design column under one particular chain of right-expansion instances. Serials and Values hold
// one entry per expansion around it, outermost first.
struct TOutCol {
  int Design = 0;
  std::vector<std::pair<int, int>> Serials;  // (right-expanding cell, instance serial)
  std::vector<TSet> Sets;                    // per source
  std::vector<std::pair<int, base::Variant>> Values;
  // Gives 0 for the report itself, the instance's serial for an expansion around this column and
  // -1 for one that does not contain it. Serials handed out start at 1, so the three cannot be
  // confused.
  int SerialOf(int node) const {
    if (node < 0) return 0;
    for (auto& [cell, serial] : Serials)
      if (cell == node) return serial;
    return -1;
  }
};

// Row and Col are output positions. Entries are appended in printing order, so Row never falls
// within a cell's log, which the binary search in CellValues relies on.
struct TLogEntry {
  int Row, Col;
  base::Variant Value;
};

class TCrossLayout;

// Holds a record set and a current record per source for the expressions. A handle is an index
// into FHandles and stands for a source's field or, when Cell is not negative, for a design cell.
class TCrossScope : public ILURExprScope {
 public:
  TCrossScope(ILURDataStore& store, const std::string& defaultSource, ILURParameters* params,
              TCrossLayout& layout);

  // A source answers to its own name as well as to the name it has in the store, and the first
  // match wins. An empty name means the default source and raises when the report has none.
  int SourceIndex(const std::string& name) const {
    if (name.empty()) {
      if (FDefault < 0) throw ELUREngine("报表没有默认数据源");
      return FDefault;
    }
    for (std::size_t i = 0; i < FSources.size(); ++i)
      if (base::SameText(FSources[i]->Name(), name) || base::SameText(FNames[i], name))
        return static_cast<int>(i);
    throw ELUREngine("报表数据源 " + name + " 不存在");
  }
  int ResolveField(const std::string& source, const std::string& field) override {
    const int s = SourceIndex(source);
    auto* data = dynamic_cast<ILURDataFieldSchema*>(FSources[s]->FieldByName(field));
    if (!data) throw ELUREngine("报表字段 " + field + " 不存在");
    FHandles.push_back({s, data, -1});
    return static_cast<int>(FHandles.size()) - 1;
  }
  int ResolveName(const std::string& source, const std::string& name) override;
  base::Variant FieldValue(int handle) override;
  // While SetValue holds a value, the name "Value" means that value and hides a report parameter
  // of the same name.
  base::Variant ParamValue(const std::string& name) override {
    if (FHasValue && base::SameText(name, "Value")) return FValue;
    auto* param = FParams ? FParams->Find(name) : nullptr;
    if (!param) throw ELUREngine("报表参数 " + name + " 不存在");
    return param->Value();
  }
  void ForEachInGroup(const std::function<void()>& visit) override { ForEachRecordOf({}, visit); }
  void ForEachRecordOf(const std::string& source, const std::function<void()>& visit) override {
    const int s = SourceIndex(source);
    // The current record is put back after the walk, so that the expression around it goes on
    // reading its own record.
    const int saved = FCur[s];
    if (const TSet set = FSets[s]) {
      for (int record : *set) {
        FCur[s] = record;
        visit();
      }
    } else {
      for (int record = 0, count = FSources[s]->RecordCount(); record < count; ++record) {
        FCur[s] = record;
        visit();
      }
    }
    FCur[s] = saved;
  }
  bool IsCellHandle(int handle) const override { return FHandles[handle].Cell >= 0; }
  std::vector<base::Variant> CellValues(int handle) override;

  // Makes the given record sets current, each with its first record.
  void Install(const std::vector<TSet>& sets) {
    // The vector needs one entry per source in FSources order. With {4, 7} record 4 becomes
    // current, with a null set record 0; an empty set or source gives -1, which FieldValue reads
    // as null.
    FSets = sets;
    for (std::size_t s = 0; s < FSets.size(); ++s)
      FCur[s] = FSets[s] ? (FSets[s]->empty() ? -1 : FSets[s]->front())
                         : (FSources[s]->RecordCount() > 0 ? 0 : -1);
  }
  const std::vector<TSet>& Sets() const { return FSets; }
  void SetCurrent(int source, int record) { FCur[static_cast<std::size_t>(source)] = record; }
  int RecordCount(int source) const { return FSources[source]->RecordCount(); }
  std::size_t SourceCount() const { return FSources.size(); }
  // Keeps a copy, so the caller's variant may change or go away. Passing nullptr ends the binding;
  // without that, later expressions would still see the old "Value".
  void SetValue(const base::Variant* value) {
    FHasValue = value != nullptr;
    FValue = value ? *value : base::Variant::Null();
  }

 private:
  struct THandle {
    int Source;
    ILURDataFieldSchema* Field;
    int Cell;
  };
  std::vector<std::shared_ptr<ILURDataSource>> FSources;
  std::vector<std::string> FNames;
  int FDefault = -1;
  ILURParameters* FParams;
  TCrossLayout& FLayout;
  std::vector<THandle> FHandles;
  std::vector<TSet> FSets;
  std::vector<int> FCur;
  bool FHasValue = false;
  base::Variant FValue;
};

// Nodes are numbered by the index of their expanding cell, and FCells.size() stands for the report
// itself. RowNode and ColNode store the report as -1 instead, which NodeParent and NodeOfCell
// translate.
class TCrossLayout {
 public:
  // FScope is constructed before FCells and the members after it, so its constructor may store the
  // reference to this layout but must not call it.
  TCrossLayout(ILURMetaData& meta, const std::vector<std::uint32_t>& styles, ILURDataStore& store,
               ILURParameters* params)
      : FMeta(meta), FStyles(styles), FScope(store, meta.DefaultDataSource(), params, *this) {}

  // Good for one call per object: Plan appends to FCells without clearing it, and FRows is moved
  // out at the end.
  TLURCrossRows Run() {
    Plan();
    const std::vector<TSet> all(FScope.SourceCount(), nullptr);
    const int root = Root();
    // A template without any cell leaves the root's range at its start values, first above last,
    // and nothing is emitted.
    if (FColFirst[root] <= FColLast[root]) EmitCols(root, all, {}, {});
    FOutColsOf.assign(static_cast<std::size_t>(FMeta.ColCount()), {});
    for (std::size_t oc = 0; oc < FOutCols.size(); ++oc)
      FOutColsOf[static_cast<std::size_t>(FOutCols[oc].Design)].push_back(static_cast<int>(oc));
    FCurSerial.assign(FCells.size(), -1);
    FStart.assign(FCells.size(), 0);
    FInstValue.assign(FCells.size(), base::Variant::Null());
    FLog.assign(FCells.size(), {});
    // Sized from the output columns, hence after EmitCols. The start value -1 differs from the
    // report's 0 and from every instance serial, so a first print is not taken for a repeat.
    FPrinted.assign(FCells.size(), {});
    for (std::size_t k = 0; k < FCells.size(); ++k)
      FPrinted[k].assign(FOutColsOf[static_cast<std::size_t>(FCells[k].D->Col)].size(), -1);
    if (FRowFirst[root] <= FRowLast[root]) Emit(root, all);
    FixRowSpans();
    TLURCrossRows out;
    for (const auto& col : FOutCols)
      out.ColWidths.push_back(FMeta.ColWidths()[static_cast<std::size_t>(col.Design)]);
    out.Rows = std::move(FRows);
    return out;
  }

  // Finds only the cell that starts at the position; one merely covered by a span gives -1. A
  // parent or a cell reference must therefore name the top-left position.
  int CellAt(int col, int row) const {
    if (row < 0 || col < 0 || row >= FMeta.RowCount() || col >= FMeta.ColCount()) return -1;
    const int k = FStartOf[static_cast<std::size_t>(row * FMeta.ColCount() + col)];
    return k;
  }

  // A cell's value where the cell being printed reads it: an expanding ancestor's instance
  // value, else the value it last printed in this column within its own expansion.
  base::Variant CellValue(int k) {
    const TXCell& cell = FCells[static_cast<std::size_t>(k)];
    if (cell.Down && FCurSerial[static_cast<std::size_t>(k)] >= 0) return FInstValue[k];
    if (cell.Right && !cell.Local && FCurOc >= 0)
      for (auto& [c, value] : FOutCols[static_cast<std::size_t>(FCurOc)].Values)
        if (c == k) return value;
    const auto& log = FLog[static_cast<std::size_t>(k)];
    const int start = StartOf(cell.RowNode);
    // Walks back from the newest entry and stops at rows printed before the enclosing expansion
    // began, so a value from the previous group is never picked up.
    for (auto it = log.rbegin(); it != log.rend() && it->Row >= start; ++it)
      if (it->Col == FCurOc) return it->Value;
    return base::Variant::Null();
  }
  // Every value a cell printed within the expansion of the cell being printed (in its column
  // when both lie in one design column).
  std::vector<base::Variant> CellValues(int k) {
    std::vector<base::Variant> values;
    // No cell is being printed while instances are worked out between rows, so the reader then
    // gets an empty list.
    if (FCurCell < 0) return values;
    const TXCell& current = FCells[static_cast<std::size_t>(FCurCell)];
    const bool sameCol = FCells[static_cast<std::size_t>(k)].D->Col == current.D->Col;
    // A cell inside an expansion that began at output row 12 gathers the entries from row 12 on; a
    // cell of the report itself starts at row 0. Only what was printed before it can be in the
    // log.
    const int start = StartOf(current.RowNode);
    const auto& log = FLog[static_cast<std::size_t>(k)];
    auto it = std::lower_bound(log.begin(), log.end(), start,
                               [](const TLogEntry& e, int row) { return e.Row < row; });
    for (; it != log.end(); ++it)
      if (!sameCol || it->Col == FCurOc) values.push_back(it->Value);
    return values;
  }

 private:
  int Root() const { return static_cast<int>(FCells.size()); }
  int StartOf(int node) const {
    return node >= 0 && FCurSerial[static_cast<std::size_t>(node)] >= 0
               ? FStart[static_cast<std::size_t>(node)]
               : 0;
  }

  // Compiles the cells and indexes their positions, then finds the row parents, the column parents
  // and last the design ranges of the nodes. Each step reads the results of the one before.
  void Plan() {
    auto& cells = FMeta.Cells();
    const int rows = FMeta.RowCount(), cols = FMeta.ColCount();
    FStartOf.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), -1);
    FCover.assign(FStartOf.size(), -1);
    FCells.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const TLURDesignCell& d = cells[i];
      if (d.Row < 0 || d.Col < 0 || d.Row >= rows || d.Col >= cols)
        throw ELUREngine("报表模板单元格 " + CrossCellText(d) + " 在设计表格之外");
      TXCell& x = FCells.emplace_back();
      x.D = &d;
      // Styles are matched by cell index; a cell beyond the end of the list gets style 0.
      x.Style = i < FStyles.size() ? FStyles[i] : 0;
      const bool expr = !d.Text.empty() && d.Text[0] == '=';
      // Only an expanding cell can be a range. In any other cell the text is compiled as an
      // expression.
      if (expr && d.Expand != TLURExpandMode::None && CrossRange(d.Text.substr(1), x.From, x.To))
        x.Range = true;
      else if (expr)
        x.Value = TLURExpr::Compile(d.Text.substr(1));
      x.Display = d.DisplayExpr.empty()
                      ? nullptr
                      : TLURExpr::Compile(d.DisplayExpr[0] == '=' ? d.DisplayExpr.substr(1)
                                                                  : d.DisplayExpr);
      x.Condition = d.Condition.empty() ? nullptr : TLURExpr::Compile(d.Condition);
      x.IsSet = x.Value && x.Value->IsSetRef(&x.Set);
      x.Right = d.Expand == TLURExpandMode::Right;
      // A set reference expands downwards even when the cell names no expand mode.
      x.Down = d.Expand == TLURExpandMode::Group || d.Expand == TLURExpandMode::List ||
               (d.Expand == TLURExpandMode::None && x.IsSet);
      if (x.IsSet)
        x.Source = FScope.SourceIndex(x.Set.Source);
      else if (x.Down && !x.Range) {
        // A Group or List cell with a plain expression runs over the default source, so it needs
        // both an expression and that source. A set reference brings its own source and grouping
        // instead.
        if (!x.Value) throw ELUREngine("扩展单元格 " + CrossCellText(d) + " 没有表达式");
        x.Source = FScope.SourceIndex({});
        x.Set.Group = d.Expand == TLURExpandMode::Group;
      }
      const std::size_t at = static_cast<std::size_t>(d.Row * cols + d.Col);
      if (FStartOf[at] >= 0) throw ELUREngine("报表模板单元格 " + CrossCellText(d) + " 重复");
      FStartOf[at] = static_cast<int>(i);
      for (int r = d.Row; r < std::min(rows, d.Row + std::max(1, d.RowSpan)); ++r)
        for (int c = d.Col; c < std::min(cols, d.Col + std::max(1, d.ColSpan)); ++c) {
          int& cover = FCover[static_cast<std::size_t>(r * cols + c)];
          // Where spans overlap, the cell that comes first in the design list keeps the position.
          if (cover < 0) cover = static_cast<int>(i);
        }
    }
    const int n = static_cast<int>(FCells.size());
    // Row parents: given, else the nearest cell to the left.
    std::vector<int> state(static_cast<std::size_t>(n), 0);
    // Returns the node that cells having k as row parent belong to: k itself when it expands
    // downwards, else the node k lies in. State 1 marks a cell whose parent is still being
    // resolved, so meeting it again means a cycle; state 2 marks a finished one.
    std::function<int(int)> rowNodeOf = [&](int k) -> int {
      if (k < 0) return -1;
      TXCell& x = FCells[static_cast<std::size_t>(k)];
      if (state[static_cast<std::size_t>(k)] == 2) return x.Down ? k : x.RowNode;
      if (state[static_cast<std::size_t>(k)] == 1) throw ELUREngine("报表模板的父单元格循环");
      state[static_cast<std::size_t>(k)] = 1;
      const TLURDesignCell& d = *x.D;
      if (d.RowParentRow >= 0) {
        x.RowParent = CellAt(d.RowParentCol, d.RowParentRow);
        if (x.RowParent < 0)
          throw ELUREngine("报表模板单元格 " + CrossCellText(d) + " 的行父单元格不存在");
      } else {
        // FCover is searched rather than FStartOf, so a cell spanning down from a higher row also
        // counts as the left neighbour.
        for (int c = d.Col - 1; c >= 0 && x.RowParent < 0; --c)
          x.RowParent = FCover[static_cast<std::size_t>(d.Row * cols + c)];
      }
      x.RowNode = rowNodeOf(x.RowParent);
      state[static_cast<std::size_t>(k)] = 2;
      return x.Down ? k : x.RowNode;
    };
    for (int k = 0; k < n; ++k) rowNodeOf(k);
    // Has to run between the two passes: it needs the finished row nodes, and colNodeOf reads
    // Local to decide whether a right-expanding cell is a column node.
    for (auto& x : FCells) x.Local = x.Right && x.RowNode >= 0;
    // Column parents: given, else the nearest cell above.
    state.assign(static_cast<std::size_t>(n), 0);
    std::function<int(int)> colNodeOf = [&](int k) -> int {
      if (k < 0) return -1;
      TXCell& x = FCells[static_cast<std::size_t>(k)];
      const bool node = x.Right && !x.Local;
      if (state[static_cast<std::size_t>(k)] == 2) return node ? k : x.ColNode;
      if (state[static_cast<std::size_t>(k)] == 1) throw ELUREngine("报表模板的父单元格循环");
      state[static_cast<std::size_t>(k)] = 1;
      const TLURDesignCell& d = *x.D;
      if (d.ColParentRow >= 0) {
        x.ColParent = CellAt(d.ColParentCol, d.ColParentRow);
        if (x.ColParent < 0)
          throw ELUREngine("报表模板单元格 " + CrossCellText(d) + " 的列父单元格不存在");
      } else {
        for (int r = d.Row - 1; r >= 0 && x.ColParent < 0; --r)
          x.ColParent = FCover[static_cast<std::size_t>(r * cols + d.Col)];
      }
      x.ColNode = colNodeOf(x.ColParent);
      state[static_cast<std::size_t>(k)] = 2;
      return node ? k : x.ColNode;
    };
    for (int k = 0; k < n; ++k) colNodeOf(k);
    // The rows a downward expansion spans and the columns a right expansion spans.
    FRowOwner = Owners(rows, true);
    FColOwner = Owners(cols, false);
    Blocks(FRowOwner, true, FRowFirst, FRowLast);
    Blocks(FColOwner, false, FColFirst, FColLast);
  }

  // The parent of a top-level node is Root(), and the root's is -1, which ends the upward walks.
  int NodeParent(int node, bool down) const {
    if (node == Root()) return -1;
    const TXCell& x = FCells[static_cast<std::size_t>(node)];
    const int parent = down ? x.RowNode : x.ColNode;
    return parent < 0 ? Root() : parent;
  }
  int Depth(int node, bool down) const {
    int depth = 0;
    for (int n = node; n != Root() && n >= 0; n = NodeParent(n, down)) ++depth;
    return depth;
  }
  // The node a cell lays out in: its own when it expands that way, else its parent's.
  int NodeOfCell(int k, bool down) const {
    // A Local cell is no column node, so for columns it lies in its parent's node.
    const TXCell& x = FCells[static_cast<std::size_t>(k)];
    if (down ? x.Down : (x.Right && !x.Local)) return k;
    const int node = down ? x.RowNode : x.ColNode;
    return node < 0 ? Root() : node;
  }

  // Per design row (column): the deepest node of the cells starting in it, else of a cell
  // covering it; -2 when nothing lies in it.
  std::vector<int> Owners(int count, bool down) const {
    std::vector<int> owner(static_cast<std::size_t>(count), -2);
    const int cols = FMeta.ColCount();
    for (int i = 0; i < count; ++i) {
      int best = -2, bestDepth = -1, covering = -2;
      for (int j = 0, other = down ? cols : FMeta.RowCount(); j < other; ++j) {
        const std::size_t at = static_cast<std::size_t>(down ? i * cols + j : j * cols + i);
        if (FCover[at] >= 0 && covering == -2) covering = NodeOfCell(FCover[at], down);
        if (FStartOf[at] < 0) continue;
        const int node = NodeOfCell(FStartOf[at], down);
        // The deepest node wins because the row must repeat for the innermost expansion. With a
        // group in column 0 and its detail list in column 1, the row belongs to the list and
        // prints once per detail record.
        const int depth = Depth(node, down);
        if (depth > bestDepth) best = node, bestDepth = depth;
      }
      owner[static_cast<std::size_t>(i)] = best != -2 ? best : covering;
    }
    return owner;
  }

  void Blocks(const std::vector<int>& owner, bool down, std::vector<int>& first,
              std::vector<int>& last) const {
    // The start values make an unused node's range empty. Each owned row then widens its owner's
    // range and those of all ancestors up to the root.
    first.assign(FCells.size() + 1, 1 << 30);
    last.assign(FCells.size() + 1, -1);
    for (int i = 0; i < static_cast<int>(owner.size()); ++i) {
      if (owner[static_cast<std::size_t>(i)] == -2) continue;
      for (int n = owner[static_cast<std::size_t>(i)]; n >= 0; n = NodeParent(n, down)) {
        first[static_cast<std::size_t>(n)] = std::min(first[static_cast<std::size_t>(n)], i);
        last[static_cast<std::size_t>(n)] = std::max(last[static_cast<std::size_t>(n)], i);
      }
    }
    for (int n = 0; n < Root(); ++n)
      for (int i = first[static_cast<std::size_t>(n)]; i <= last[static_cast<std::size_t>(n)];
           ++i) {
        // Emit repeats a node's range as a whole, so each row in it must belong to the node or a
        // descendant. If a group spans rows 1 to 3 but row 2 belongs to the report, this raises
        // and names row 3, counted from one. Rows without cells are allowed.
        const int o = owner[static_cast<std::size_t>(i)];
        if (o != -2 && o != n && ChildOnPath(n, o, down) < 0)
          throw ELUREngine(std::string("报表模板第 ") + std::to_string(i + 1) +
                           (down ? " 行" : " 列") + "不属于它所在的扩展区域");
      }
  }

  // Climbs from owner until it stands directly below node; -1 means that owner is not a descendant
  // of node.
  int ChildOnPath(int node, int owner, bool down) const {
    for (int n = owner; n >= 0 && n != Root(); n = NodeParent(n, down))
      if (NodeParent(n, down) == node) return n;
    return -1;
  }

  // Null means all records, so the other set is returned as it is. Both inputs must be ascending
  // for set_intersection; {1, 3, 5} and {3, 4, 5} give {3, 5}.
  TSet Intersect(TSet a, TSet b) {
    if (!a) return b;
    if (!b) return a;
    auto& out = FSetStore.emplace_back();
    std::set_intersection(a->begin(), a->end(), b->begin(), b->end(), std::back_inserter(out));
    return &out;
  }

  // The instances of an expanding cell within the record sets installed in the scope.
  std::vector<TInstance> Instances(int k) {
    const TXCell& x = FCells[static_cast<std::size_t>(k)];
    std::vector<TInstance> out;
    if (x.Range) {
      for (long long v = x.From; v <= x.To; ++v) out.push_back({base::Variant(v), -1, nullptr});
    } else if (x.Source < 0) {
      // A right-expanding cell that is neither a range nor a set reference has exactly one
      // instance: its evaluated expression or its plain text.
      out.push_back({x.Value ? x.Value->Evaluate(FScope) : base::Variant(x.D->Text), -1, nullptr});
    } else {
      struct TItem {
        int Record;
        std::vector<base::Variant> Keys;
        base::Variant Value;
      };
      std::vector<TItem> items;
      const int s = x.Source;
      auto visit = [&](int record) {
        // Filter, keys and value all read the current record, so it has to be set first.
        FScope.SetCurrent(s, record);
        if (!x.Value->SetFilter(FScope)) return;
        items.push_back({record, x.Value->SetKeys(FScope),
                         x.IsSet ? x.Value->SetValue(FScope) : x.Value->Evaluate(FScope)});
      };
      // A copy, because Install overwrites the vector that Sets() refers to.
      const std::vector<TSet> saved = FScope.Sets();
      if (const TSet set = saved[static_cast<std::size_t>(s)])
        for (int record : *set) visit(record);
      else
        for (int record = 0, count = FScope.RecordCount(s); record < count; ++record) visit(record);
      FScope.Install(saved);
      // Stable, so records with equal keys, or without any, stay in source order.
      std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
        for (std::size_t i = 0; i < a.Keys.size() && i < b.Keys.size(); ++i)
          if (int c = LURCompareValues(a.Keys[i], b.Keys[i]); c != 0) return c < 0;
        return false;
      });
      if (x.Set.Group) {
        std::unordered_map<std::string, std::size_t> index;
        std::vector<std::vector<int>> groups;
        for (auto& item : items) {
          // Values are grouped by their text, and a group takes the place of its first item in the
          // sorted order. Values B, A, B in records 0, 1, 2 without keys give B with {0, 2} and
          // then A with {1}.
          auto [it, added] = index.try_emplace(LURValueText(item.Value), groups.size());
          if (added) {
            groups.emplace_back();
            out.push_back({item.Value, s, nullptr});
          }
          groups[it->second].push_back(item.Record);
        }
        for (std::size_t g = 0; g < groups.size(); ++g) {
          // Sorting by keys may have put the records out of order, and Intersect needs them
          // ascending.
          std::sort(groups[g].begin(), groups[g].end());
          out[g].Records = &FSetStore.emplace_back(std::move(groups[g]));
        }
      } else {
        for (auto& item : items)
          out.push_back({item.Value, s, &FSetStore.emplace_back(1, item.Record)});
      }
    }
    if (!x.Condition) return out;
    // An expanding cell's condition leaves out the instances it is false for.
    const std::vector<TSet> saved = FScope.Sets();
    std::vector<TInstance> kept;
    for (auto& instance : out) {
      std::vector<TSet> sets = saved;
      // The instance's records were drawn from the installed set, so they can replace it without
      // an intersection.
      if (instance.Source >= 0) sets[static_cast<std::size_t>(instance.Source)] = instance.Records;
      FScope.Install(sets);
      FScope.SetValue(&instance.Value);
      if (LURValueTrue(x.Condition->Evaluate(FScope))) kept.push_back(std::move(instance));
      FScope.SetValue(nullptr);
    }
    FScope.Install(saved);
    return kept;
  }

  // The sets an instance's content sees: only the instance's own source is narrowed, the others
  // pass through.
  std::vector<TSet> Restricted(const std::vector<TSet>& sets, const TInstance& instance) {
    std::vector<TSet> out = sets;
    if (instance.Source >= 0) {
      auto& set = out[static_cast<std::size_t>(instance.Source)];
      set = Intersect(set, instance.Records);
    }
    return out;
  }

  // Goes through the node's design columns from left to right and recurses once per instance of
  // each child. Design columns 0, 1 and 2 with three instances in column 1 give the output columns
  // 0, 1, 1, 1, 2; an expansion without instances leaves no column.
  void EmitCols(int node, const std::vector<TSet>& sets,
                const std::vector<std::pair<int, int>>& serials,
                const std::vector<std::pair<int, base::Variant>>& values) {
    int lastChild = -1;
    for (int c = FColFirst[static_cast<std::size_t>(node)];
         c <= FColLast[static_cast<std::size_t>(node)]; ++c) {
      const int owner = FColOwner[static_cast<std::size_t>(c)];
      if (owner == -2) continue;
      if (owner == node) {
        FOutCols.push_back({c, serials, sets, values});
        continue;
      }
      const int child = ChildOnPath(node, owner, false);
      if (child < 0 || child == lastChild) continue;
      lastChild = child;
      // The recursion below installs other sets, so the node's own are put back before the next
      // child's instances are worked out.
      FScope.Install(sets);
      for (auto& instance : Instances(child)) {
        auto childSerials = serials;
        childSerials.emplace_back(child, ++FSerial);
        auto childValues = values;
        childValues.emplace_back(child, instance.Value);
        EmitCols(child, Restricted(sets, instance), childSerials, childValues);
      }
      // The recursion has dealt with the child's whole range, so the loop goes on behind it.
      c = FColLast[static_cast<std::size_t>(child)];
    }
  }

  // The row counterpart of EmitCols. It prints while it walks, because cells may read values
  // logged by earlier rows.
  void Emit(int node, const std::vector<TSet>& sets) {
    int lastChild = -1;
    for (int r = FRowFirst[static_cast<std::size_t>(node)];
         r <= FRowLast[static_cast<std::size_t>(node)]; ++r) {
      const int owner = FRowOwner[static_cast<std::size_t>(r)];
      if (owner == -2) continue;
      if (owner == node) {
        EmitRow(r, sets);
        continue;
      }
      const int child = ChildOnPath(node, owner, true);
      if (child < 0 || child == lastChild) continue;
      lastChild = child;
      FScope.Install(sets);
      for (auto& instance : Instances(child)) {
        const auto k = static_cast<std::size_t>(child);
        // Serial, start row and value must be set before the recursion: EmitRow tells a new
        // instance by its serial, and the cell readers use the start row and the value.
        FCurSerial[k] = ++FSerial;
        FStart[k] = static_cast<int>(FRows.size());
        FInstValue[k] = instance.Value;
        Emit(child, Restricted(sets, instance));
      }
      // The expansion is over. Rows below it must no longer read its last instance as the current
      // one, so CellValue turns to the log instead.
      FCurSerial[static_cast<std::size_t>(child)] = -1;
      FInstValue[static_cast<std::size_t>(child)] = base::Variant::Null();
      r = FRowLast[static_cast<std::size_t>(child)];
    }
  }

  // Prints one output row from design row r. A cell appears once per instance of its row node and
  // of its column node, not in each row and column those cover.
  void EmitRow(int r, const std::vector<TSet>& sets) {
    const int cols = FMeta.ColCount();
    const int row = static_cast<int>(FRows.size());
    auto& out = FRows.emplace_back();
    FRowDesign.push_back(r);
    FRowSerials.push_back(FCurSerial);
    std::vector<std::vector<TSet>> colSets(FOutCols.size());
    std::vector<bool> colReady(FOutCols.size(), false);
    for (int c = 0; c < cols; ++c) {
      const int k = FStartOf[static_cast<std::size_t>(r * cols + c)];
      if (k < 0) continue;
      const TXCell& x = FCells[static_cast<std::size_t>(k)];
      const int printNode = x.Down ? k : x.RowNode;
      // 0 stands for the report, so a cell outside all downward expansions prints once in the
      // whole output.
      const int rowSerial = printNode < 0 ? 0 : FCurSerial[static_cast<std::size_t>(printNode)];
      const int colNode = x.Right && !x.Local ? k : x.ColNode;
      const auto& ocs = FOutColsOf[static_cast<std::size_t>(c)];
      for (std::size_t i = 0; i < ocs.size(); ++i) {
        const TOutCol& col = FOutCols[static_cast<std::size_t>(ocs[i])];
        const int colSerial = col.SerialOf(colNode);
        // A heading of the report above a column with three instances has serial 0 in all three;
        // it is printed in the first, and the loop over j gives it ColSpan 3.
        if (i > 0 && FOutCols[static_cast<std::size_t>(ocs[i - 1])].SerialOf(colNode) == colSerial)
          continue;  // printed to the left, spanning this column
        int& printed = FPrinted[static_cast<std::size_t>(k)][i];
        // A group with two detail records prints this design row twice under one group serial, so
        // the group cell appears in the first of the two rows only.
        if (printed == rowSerial) continue;
        printed = rowSerial;
        const auto oc = static_cast<std::size_t>(ocs[i]);
        // Intersected once per row and output column, when the first cell needs it, and shared by
        // the row's other cells in that column.
        if (!colReady[oc]) {
          colSets[oc].resize(sets.size());
          for (std::size_t s = 0; s < sets.size(); ++s)
            colSets[oc][s] = Intersect(sets[s], col.Sets[s]);
          colReady[oc] = true;
        }
        FScope.Install(colSets[oc]);
        FCurCell = k;
        FCurOc = static_cast<int>(oc);
        TLURPageCell& cell = out.emplace_back();
        cell.Col = static_cast<int>(oc);
        cell.Style = x.Style;
        cell.ColSpan = 0;
        for (std::size_t j = oc; j < FOutCols.size(); ++j) {
          const TOutCol& other = FOutCols[j];
          if (other.Design < c || other.Design >= c + std::max(1, x.D->ColSpan)) break;
          // The same design column under another instance starts that instance's own cell, so the
          // span ends there.
          if (other.Design == c && j != oc && other.SerialOf(colNode) != colSerial) break;
          ++cell.ColSpan;
        }
        cell.ColSpan = std::max(1, cell.ColSpan);
        base::Variant value = CellValueFor(k, col);
        bool show = true;
        // Node cells had their condition applied in Instances, where it drops whole instances.
        // Here a false condition keeps the cell but leaves it blank.
        if (x.Condition && !x.Down && !(x.Right && !x.Local)) {
          FScope.SetValue(&value);
          show = LURValueTrue(x.Condition->Evaluate(FScope));
          FScope.SetValue(nullptr);
        }
        if (show) {
          if (x.Display) {
            FScope.SetValue(&value);
            cell.Text = LURValueText(x.Display->Evaluate(FScope));
            FScope.SetValue(nullptr);
          } else if (!x.Value && !x.Range) {
            cell.Text = x.D->Text;
          } else {
            LURFillCellValue(*x.D, value, cell);
          }
        } else {
          value = base::Variant::Null();
        }
        // Logged even when hidden, as null, so that a reader finds this blank and not an older
        // value.
        FLog[static_cast<std::size_t>(k)].push_back({row, static_cast<int>(oc), value});
        if (x.D->RowSpan > 1)
          FSpans.push_back({row, static_cast<int>(out.size()) - 1, k, printNode, rowSerial});
        FCurCell = -1;
      }
    }
  }

  // Node cells take the value fixed when their instance was made; others are evaluated now,
  // against the sets EmitRow has just installed.
  base::Variant CellValueFor(int k, const TOutCol& col) {
    const TXCell& x = FCells[static_cast<std::size_t>(k)];
    if (x.Down) return FInstValue[static_cast<std::size_t>(k)];
    if (x.Right && !x.Local) {
      for (auto& [c, value] : col.Values)
        if (c == k) return value;
      return base::Variant::Null();
    }
    if (x.Right) {
      auto instances = Instances(k);
      return instances.empty() ? base::Variant::Null() : instances.front().Value;
    }
    if (x.Value) return x.Value->Evaluate(FScope);
    return base::Variant(x.D->Text);
  }

  // A cell spanning design rows covers every row its instance printed for those rows.
  void FixRowSpans() {
    for (const auto& span : FSpans) {
      const TXCell& x = FCells[static_cast<std::size_t>(span.Cell)];
      const int first = x.D->Row, end = x.D->Row + x.D->RowSpan;
      int last = span.Row;
      for (std::size_t row = static_cast<std::size_t>(span.Row) + 1; row < FRows.size(); ++row) {
        // A change of serial means that the next instance has begun. A cell of the report has no
        // node and is ended by the design row alone.
        if (span.Node >= 0 && FRowSerials[row][static_cast<std::size_t>(span.Node)] != span.Serial)
          break;
        const int design = FRowDesign[row];
        if (design >= end) break;
        // A cell on design row 2 with RowSpan 2, printed in output row 5, where design row 3 then
        // repeats in rows 6 to 8, ends with last = 8 and RowSpan 4.
        if (design >= first) last = static_cast<int>(row);
      }
      FRows[static_cast<std::size_t>(span.Row)][static_cast<std::size_t>(span.Index)].RowSpan =
          last - span.Row + 1;
    }
  }

  // Index is the cell's place in its output row; a pointer would not survive the growth of the row
  // vectors.
  struct TSpan {
    int Row, Index, Cell, Node, Serial;
  };

  ILURMetaData& FMeta;
  const std::vector<std::uint32_t>& FStyles;
  TCrossScope FScope;
  std::vector<TXCell> FCells;
  std::vector<int> FStartOf, FCover;  // per design position: the cell starting / lying there
  std::vector<int> FRowOwner, FColOwner, FRowFirst, FRowLast, FColFirst, FColLast;
  // A deque, because TSet pointers to its elements must stay valid while more sets are appended.
  std::deque<std::vector<int>> FSetStore;
  std::vector<TOutCol> FOutCols;
  std::vector<std::vector<int>> FOutColsOf;  // per design column: its output columns
  int FSerial = 0;
  std::vector<int> FCurSerial, FStart;
  std::vector<base::Variant> FInstValue;
  std::vector<std::vector<TLogEntry>> FLog;
  std::vector<std::vector<int>> FPrinted;  // per cell and output column of its design column
  std::vector<std::vector<TLURPageCell>> FRows;
  std::vector<int> FRowDesign;
  // A copy of FCurSerial per output row; FixRowSpans needs it after the expansions have ended.
  std::vector<std::vector<int>> FRowSerials;
  std::vector<TSpan> FSpans;
  int FCurCell = -1, FCurOc = -1;
};

TCrossScope::TCrossScope(ILURDataStore& store, const std::string& defaultSource,
                         ILURParameters* params, TCrossLayout& layout)
    : FParams(params), FLayout(layout) {
  // Null sources are skipped, so source numbers follow FSources and not the store's positions.
  for (int i = 0; i < store.Count(); ++i) {
    auto [source, name] = store.Item(i);
    if (!source) continue;
    FSources.push_back(source);
    FNames.push_back(name);
  }
  if (!defaultSource.empty()) FDefault = SourceIndex(defaultSource);
  FSets.assign(FSources.size(), nullptr);
  FCur.assign(FSources.size(), -1);
}

// A name that reads as a cell position means the cell when one starts there; otherwise it is
// looked up as a field.
int TCrossScope::ResolveName(const std::string& source, const std::string& name) {
  int col = 0, row = 0;
  if (LURParseCellName(name, &col, &row)) {
    const int cell = FLayout.CellAt(col, row);
    if (cell >= 0) {
      FHandles.push_back({-1, nullptr, cell});
      return static_cast<int>(FHandles.size()) - 1;
    }
  }
  return ResolveField(source, name);
}

base::Variant TCrossScope::FieldValue(int handle) {
  const THandle& h = FHandles[static_cast<std::size_t>(handle)];
  if (h.Cell >= 0) return FLayout.CellValue(h.Cell);
  const int record = FCur[static_cast<std::size_t>(h.Source)];
  // No current record, as in an empty set, gives null rather than an error, so cells over no data
  // still print.
  if (record < 0) return base::Variant::Null();
  auto value = h.Field->AsVariant(*FSources[static_cast<std::size_t>(h.Source)]->GetRecord(record));
  return value.IsEmpty() ? base::Variant::Null() : value;
}

std::vector<base::Variant> TCrossScope::CellValues(int handle) {
  const THandle& h = FHandles[static_cast<std::size_t>(handle)];
  return h.Cell >= 0 ? FLayout.CellValues(h.Cell) : std::vector<base::Variant>{};
}

}  // namespace

// True when a cell expands to the right, names a column parent or has an expression using sets.
// Group and List cells with plain expressions do not make a cross template by themselves.
bool LURIsCrossTemplate(ILURMetaData& meta) {
  for (const auto& cell : meta.Cells()) {
    if (cell.Expand == TLURExpandMode::Right || cell.ColParentRow >= 0) return true;
    if (cell.Text.size() > 1 && cell.Text[0] == '=' &&
        TLURExpr::Compile(cell.Text.substr(1))->UsesSets())
      return true;
  }
  return false;
}

// styleOfCell runs parallel to meta.Cells(). The layout keeps references to its arguments but
// lives only for this call.
TLURCrossRows LURLayCrossTable(ILURMetaData& meta, const std::vector<std::uint32_t>& styleOfCell,
                               ILURDataStore& store, ILURParameters* params) {
  return TCrossLayout(meta, styleOfCell, store, params).Run();
}

}  // namespace lur
