#pragma once

// The database grid as a widget: the view grid driven by the database grid's core, with the
// system clipboard for its text copy and paste and the widget's width for column fitting.

#include <memory>
#include <string>

#include "ui/grids/db_grid.h"
#include "ui/grids/gui/zeb_grid.h"

namespace grids {

class TZEBDBGrid : public TZEBCustomGrid {
 public:
  explicit TZEBDBGrid(QWidget* parent = nullptr, std::string name = "ZEBDBGrid1");
  ~TZEBDBGrid() override;

  TZEBDBGridCore& DBGrid() const;
  void SetDataSource(zeb::TZEBDBDataSource* dataSource);
  zeb::TZEBDBDataSource* DataSource() const;
  TZEBDBGridSetting& GridSetting() const;
  bool Active() const;
  void SetActive(bool value);

 private:
  class TCore;
  std::unique_ptr<TCore> FCore;
};

}  // namespace grids
