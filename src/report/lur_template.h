#pragma once

// Report templates (".lur" files): our own XML format.
//
//   <LURReport version="1" dataSource="Items">          default source of field references
//     <Page rowsPerPage="40" width="190"/>               the two page-size limits: rows per
//                                                        page, printable width (column units)
//     <Properties>                                       the property list, by entry number;
//       <Property index="18" value="2"/>                 entry 18 = fit-to-pages count
//     </Properties>
//     <Matrix rows="5" cols="4">                         the design matrix
//       <Column index="0" width="30"/>                   column widths (default 20);
//                                                        condition="=@P": the column only
//                                                        when the parameters make it true
//       <Cell row="0" col="0"                            0-based position
//             text="=Items.Floor"                        literal text, or "=" and an expression
//             rowSpan="1" colSpan="1"
//             expand="none|group|list|right"             downward expansion (group: distinct
//                                                        values; list: every record); right:
//                                                        a cross table's column expansion
//             rowParent="r,c" colParent="r,c"            the parent cells ("" = none)
//             display="=..."                             shown instead of the value
//             condition="..."                            the cell prints empty when false
//             filter="..."                               expanding cells: only the records
//                                                        it is true for (parameters as @Name)
//             pageBreakAfter="1"                         expanding cells: new page per instance
//             align="left|center|right" font="SimSun" size="9" bold="1"
//             color="0" back="16777215" borders="15">    colours 0x00BBGGRR; borders: 1 left,
//         <Format index="0" value="0.00"/>               2 top, 4 right, 8 bottom; format 0 is
//       </Cell>                                          the number format (decimals)
//     </Matrix>
//   </LURReport>
//
// A cell's row parent defaults to nothing (the whole report). Rows are laid out downward: a
// row holding an expanding cell repeats per instance of that cell; a row without one belongs
// to the row parent of its cells and prints once per instance of that parent, after the
// parent's own rows when it lies below them (a group foot, e.g. subtotals), before when above.

#include <string>

#include "report/lur_interface.h"

namespace lur {

class TLURMetaData : public ILURMetaData {
 public:
  TLURMetaData();
  // Both raise ELUREngine naming the file when the template is broken.
  void LoadFromFile(const std::string& fileName) override;
  void LoadFromString(const std::string& text, const std::string& fileName) override;
  std::string SaveToXml() const override;
  std::vector<std::string>& Properties() override { return FProperties; }
  TLURPageSettings& PageSettings() override { return FPage; }
  int RowCount() const override { return FRows; }
  int ColCount() const override { return static_cast<int>(FColWidths.size()); }
  std::vector<double>& ColWidths() override { return FColWidths; }
  std::vector<std::string>& ColConditions() override { return FColConditions; }
  std::vector<TLURDesignCell>& Cells() override { return FCells; }
  std::string& DefaultDataSource() override { return FDataSource; }
  void SetSize(int rows, int cols);

 private:
  std::vector<std::string> FProperties;
  TLURPageSettings FPage;
  int FRows = 0;
  std::vector<double> FColWidths;
  std::vector<std::string> FColConditions;
  std::vector<TLURDesignCell> FCells;
  std::string FDataSource;
};

// The fit-to-pages count of a template's property list (entry 18); 1 when absent or bad.
int LURFitPageQty(ILURMetaData& meta);

}  // namespace lur
