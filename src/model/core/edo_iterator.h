#pragma once

// The one way the model walks its elements: over ElementDrawObj rows of a view (all rows,
// or those of a set of element types), or over an array of rows. Each row leads to its
// element through the row's attached object.
//
//   for (it.First(); !it.Eof(); it.Next())
//     if (TMXTElementDrawObj* edo = it.Current()) ...

#include <memory>
#include <vector>

#include "model/core/element_types.h"

namespace zeb {
class IZEBRecord;
class IZEBTable;
class IZEBView;
}  // namespace zeb

namespace mxt {

class TMXTElementDrawObj;

class TMXTEDOIterator {
 public:
  // Over the rows of a view of ElementDrawObj.
  static std::unique_ptr<TMXTEDOIterator> CreateOnView(std::shared_ptr<zeb::IZEBView> rows);
  // Over the rows of the table whose element is of one of the types (ids up to 255) and
  // that have an element attached.
  static std::unique_ptr<TMXTEDOIterator> CreateByTypes(std::shared_ptr<zeb::IZEBTable> table,
                                                        const TMXTElementTypeSet& types);
  static std::unique_ptr<TMXTEDOIterator> CreateOnRows(
      std::vector<std::shared_ptr<zeb::IZEBRecord>> rows);

  void First() { FPosition = 0; }
  bool Eof() const;
  // The element of the current row; nil for a row without one and, over a view, for a row
  // not yet stored (an element being drawn).
  TMXTElementDrawObj* Current() const;
  void Next() { ++FPosition; }
  // Rows of the view (0 over an array).
  int Count() const;

 private:
  TMXTEDOIterator() = default;
  bool AcceptRow(zeb::IZEBRecord& row) const;
  void ReadFieldIndexes();

  int FPosition = 0;
  TMXTElementTypeSet FElementTypes;
  std::shared_ptr<zeb::IZEBView> FRows;
  std::shared_ptr<zeb::IZEBTable> FTable;
  int FElementIDIndex = -1;
  int FElementTypeIDIndex = -1;
  int FFloorIDIndex = -1;
  bool FViewMode = false;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FRowArray;
};

}  // namespace mxt
