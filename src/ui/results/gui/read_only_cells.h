#pragma once

// The owner of a grid whose cells are only shown: texts and attributes come from two
// functions, and no cell opens an editor.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "ui/grids/cell_source.h"

namespace vpq {

class TVPQReadOnlyCells : public grids::IGridCellSource {
 public:
  using TValue = std::function<std::string(std::int32_t col, std::int32_t row)>;
  using TAttribute = std::function<void(std::int32_t col, std::int32_t row,
                                        grids::TCellAttributes asked, grids::TCellAttrInfo& info)>;
  TVPQReadOnlyCells(TValue value, TAttribute attribute)
      : FValue(std::move(value)), FAttribute(std::move(attribute)) {}

  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    return FValue(col, row);
  }
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override {
    FAttribute(col, row, asked, info);
  }
  grids::TEditStyle QueryEditStyle(std::int32_t, std::int32_t) override {
    return grids::TEditStyle::esNone;
  }
  bool IsReadOnlyCell(std::int32_t, std::int32_t) override { return true; }

 private:
  TValue FValue;
  TAttribute FAttribute;
};

}  // namespace vpq
