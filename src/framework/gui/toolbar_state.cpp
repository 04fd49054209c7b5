/*
 * Converts a window's toolbar layout between the bytes of a saved QMainWindow state and an
 * editable list of lines and items. Decode fills a TORVAToolbarState, the struct's own methods
 * find, remove and place toolbars in it, and Encode writes it back with the sections kept in Head
 * and Tail copied around the edited lines. Lines holds the lines of different areas in one list,
 * so an index into it differs from a row number, which counts only lines of the same area.
 */
#include "framework/gui/toolbar_state.h"

#include <QDataStream>
#include <QIODevice>
#include <QSize>

namespace orva {

namespace {

constexpr int kVersionMarker = 0xFF;
constexpr quint8 kDockSection = 0xFD;
constexpr quint8 kToolbarSection = 0xFC;

// The width sits above x, and the whole word then moves up one bit to make room for the floating
// mark, which leaves 15 bits for the width. With x = 100 and width = 200 the word is 0x00C88063,
// then 0x019100C7. The offset 0x7FFF lets slightly negative coordinates fit an unsigned field.
void PackRect(const TORVAToolbarStateItem& item, quint32& geom0, quint32& geom1) {
  geom0 = 0;
  geom1 = 0;
  if (!item.Floating) return;
  geom0 = (static_cast<quint32>(std::max(0, item.Rect.width())) & 0xFFFF) << 16 |
          (static_cast<quint32>(item.Rect.x() + 0x7FFF) & 0xFFFF);
  geom0 = (geom0 << 1) | 1;
  geom1 = (static_cast<quint32>(std::max(0, item.Rect.height())) & 0xFFFF) << 16 |
          (static_cast<quint32>(item.Rect.y() + 0x7FFF) & 0xFFFF);
}

void UnpackRect(quint32 geom0, quint32 geom1, TORVAToolbarStateItem& item) {
  // Bit 0 must be tested before the shift drops it. 0x019100C7 shifts back to 0x00C88063, so x =
  // 0x8063 - 0x7FFF = 100 and width = 0xC8 = 200.
  item.Floating = (geom0 & 1) != 0;
  if (!item.Floating) {
    item.Rect = QRect();
    return;
  }
  geom0 >>= 1;
  const int x = static_cast<int>(geom0 & 0xFFFF) - 0x7FFF;
  const int y = static_cast<int>(geom1 & 0xFFFF) - 0x7FFF;
  item.Rect = QRect(x, y, static_cast<int>(geom0 >> 16), static_cast<int>(geom1 >> 16));
}

}  // namespace

bool TORVAToolbarState::Find(const QString& name, int& line, int& item) const {
  for (std::size_t l = 0; l < Lines.size(); ++l) {
    for (std::size_t i = 0; i < Lines[l].Items.size(); ++i) {
      if (Lines[l].Items[i].Name == name) {
        line = static_cast<int>(l);
        item = static_cast<int>(i);
        return true;
      }
    }
  }
  return false;
}

void TORVAToolbarState::Remove(const QString& name) {
  int line = 0;
  int item = 0;
  // Repeats until Find fails, so duplicates of the name go too. Emptied lines are kept, which
  // leaves line indices held elsewhere valid.
  while (Find(name, line, item)) {
    auto& items = Lines[static_cast<std::size_t>(line)].Items;
    items.erase(items.begin() + item);
  }
}

// A row past the end yields one new line, not a run of them: with areas 2, 2, 3, asking for area 2
// and row 5 inserts at index 2, and the line becomes row 2. The insertion shifts the later lines,
// so indices taken before the call may be stale.
int TORVAToolbarState::LineOf(int area, int row) {
  int seen = 0;
  int last = -1;
  for (std::size_t l = 0; l < Lines.size(); ++l) {
    if (Lines[l].Area != area) continue;
    if (seen == row) return static_cast<int>(l);
    ++seen;
    last = static_cast<int>(l);
  }
  TORVAToolbarStateLine line;
  line.Area = area;
  const auto at = last >= 0 ? Lines.begin() + last + 1 : Lines.end();
  // The insertion may move the lines: the index is taken from the iterator it answers.
  const auto made = Lines.insert(at, line);
  return static_cast<int>(made - Lines.begin());
}

int TORVAToolbarState::RowOf(int line) const {
  int row = 0;
  for (int l = 0; l < line; ++l) {
    if (Lines[static_cast<std::size_t>(l)].Area == Lines[static_cast<std::size_t>(line)].Area)
      ++row;
  }
  return row;
}

namespace ORVAToolbarState {

bool Decode(const QByteArray& bytes, TORVAToolbarState& result) {
  // Filled as reading goes on, so after a false the result may hold only part of a state.
  result = TORVAToolbarState();
  QDataStream stream(bytes);
  qint32 marker = 0;
  qint32 version = 0;
  stream >> marker >> version;
  if (stream.status() != QDataStream::Ok || marker != kVersionMarker) return false;
  result.Version = version;
  const qint64 headStart = stream.device()->pos();
  bool toolbars = false;
  while (!stream.atEnd()) {
    const qint64 sectionStart = stream.device()->pos();
    quint8 section = 0;
    stream >> section;
    if (section == kDockSection && !toolbars) {
      qint32 count = 0;
      stream >> count;
      // Only the form with count 0 has a fixed shape that can be stepped over without parsing dock
      // layouts.
      if (count != 0) return false;
      QSize centre;
      qint32 corner = 0;
      stream >> centre;
      for (int i = 0; i < 4; ++i) stream >> corner;
      if (stream.status() != QDataStream::Ok) return false;
      // Measured from just after the version, so Head includes the section's opening byte and
      // Encode adds none.
      result.Head = bytes.mid(headStart, stream.device()->pos() - headStart);
    } else if (section == kToolbarSection && !toolbars) {
      toolbars = true;
      qint32 lines = 0;
      stream >> lines;
      // Bounds the loop on damaged data: reads past the end give zeros and are noticed only by the
      // status check after the loop.
      if (lines < 0 || lines > 10000) return false;
      for (int l = 0; l < lines; ++l) {
        TORVAToolbarStateLine line;
        qint32 area = 0;
        qint32 count = 0;
        stream >> area >> count;
        if (area < 0 || area > 3 || count < 0 || count > 10000) return false;
        line.Area = area;
        for (int i = 0; i < count; ++i) {
          TORVAToolbarStateItem item;
          quint8 flags = 0;
          qint32 pos = 0;
          qint32 size = 0;
          quint32 geom0 = 0;
          quint32 geom1 = 0;
          stream >> item.Name >> flags >> pos >> size >> geom0 >> geom1;
          item.Shown = (flags & 1) != 0;
          item.Vertical = (flags & 2) != 0;
          item.Pos = pos;
          item.Size = size;
          UnpackRect(geom0, geom1, item);
          line.Items.push_back(item);
        }
        result.Lines.push_back(std::move(line));
      }
      if (stream.status() != QDataStream::Ok) return false;
    } else if (toolbars) {
      // Tail also starts at its opening byte. The loop must stop here, since the stream now stands
      // inside a section that is not parsed.
      result.Tail = bytes.mid(sectionStart);
      break;
    } else {
      return false;
    }
  }
  return toolbars && stream.status() == QDataStream::Ok;
}

QByteArray Encode(const TORVAToolbarState& state) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << static_cast<qint32>(kVersionMarker) << static_cast<qint32>(state.Version);
  // Written raw because operator<< on a QByteArray would put a length before the bytes.
  stream.writeRawData(state.Head.constData(), static_cast<int>(state.Head.size()));
  stream << kToolbarSection << static_cast<qint32>(state.Lines.size());
  for (const auto& line : state.Lines) {
    stream << static_cast<qint32>(line.Area) << static_cast<qint32>(line.Items.size());
    for (const auto& item : line.Items) {
      quint32 geom0 = 0;
      quint32 geom1 = 0;
      PackRect(item, geom0, geom1);
      const quint8 flags = static_cast<quint8>((item.Shown ? 1 : 0) | (item.Vertical ? 2 : 0));
      stream << item.Name << flags << static_cast<qint32>(item.Pos)
             << static_cast<qint32>(item.Size) << geom0 << geom1;
    }
  }
  stream.writeRawData(state.Tail.constData(), static_cast<int>(state.Tail.size()));
  return bytes;
}

}  // namespace ORVAToolbarState

}  // namespace orva
