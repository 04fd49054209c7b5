#pragma once

// The toolbar part of a QMainWindow's saved state, read and written, so that a toolbar
// layout record (dock, row, position, floating window) can be turned into the window's
// own state and back. The layout, as Qt 6 writes it (QDataStream, big-endian):
//
//   int32  0xFF            version marker
//   int32  version         the version passed to saveState (0)
//   then sections, each opened by one byte:
//   0xFD   dock widgets:   int32 count of used dock areas, then per area its layout; a window
//                          without dock widgets writes count 0, QSize of the centre, and
//                          four int32 corner settings
//   0xFC   toolbars:       int32 line count, then per line:
//                            int32 area (0 left, 1 right, 2 top, 3 bottom), int32 item count,
//                            per item: QString object name, uint8 flags (bit 0 shown, bit 1
//                            vertical), int32 position along the line, int32 preferred
//                            size (-1 natural), uint32 geom0, uint32 geom1
//   geom0/geom1 are zero for a docked toolbar; for a floating one (16 bits per value)
//     geom0 = (width << 16 | (x + 0x7FFF)) << 1 | 1,  geom1 = height << 16 | (y + 0x7FFF)
//
// Sections this code does not know (dock widgets in use, floating dock tabs) are kept as
// raw bytes when they come after the toolbars and refused when they come before them: such
// a state is decoded as invalid and left alone.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <vector>

namespace orva {

struct TORVAToolbarStateItem {
  QString Name;
  bool Shown = true;
  bool Vertical = false;
  int Pos = 0;
  int Size = -1;
  bool Floating = false;
  QRect Rect;  // the floating window's geometry
};

struct TORVAToolbarStateLine {
  int Area = 2;  // 0 left, 1 right, 2 top, 3 bottom
  std::vector<TORVAToolbarStateItem> Items;
};

struct TORVAToolbarState {
  int Version = 0;
  QByteArray Head;  // the sections before the toolbars, as read
  std::vector<TORVAToolbarStateLine> Lines;
  QByteArray Tail;  // the sections after the toolbars, as read

  // The line and item of a toolbar; false when it is not listed.
  bool Find(const QString& name, int& line, int& item) const;
  // Removes a toolbar from its line (the line stays, possibly empty).
  void Remove(const QString& name);
  // The index into Lines of the row-th line of an area, made (at the end of that area's
  // lines) when the area has fewer.
  int LineOf(int area, int row);
  // The row number of a line within its area.
  int RowOf(int line) const;
};

namespace ORVAToolbarState {

bool Decode(const QByteArray& state, TORVAToolbarState& result);
QByteArray Encode(const TORVAToolbarState& state);

}  // namespace ORVAToolbarState

}  // namespace orva
