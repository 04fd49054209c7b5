/*
 * Keeps a drawing's items, layers and selection, and carries them through editing, painting, hit
 * testing, loading and saving. The drawing owns items and layers, while items point to their layer
 * and the selection points to items, so removal has to follow that order. Edits go through
 * Changed, which counts the modification and notifies the owner unless an update is open. Loading
 * looks at the first bytes to choose the XML or binary reader, which finds item kinds in a
 * process-wide registry; painting takes its highest draw level from the same registry.
 */
#include "polygon/vector_drawing.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "polygon/vd_para_poly.h"
#include "polygon/vde_utils.h"
#include "polygon/vector_items.h"
#include "polygon/vector_lines.h"

namespace vde {

// Must throw on every path, because BadStream in the binary reader is marked noreturn and relies
// on it.
void RaiseVDEError(const std::string& message) {
  throw EVDEError(message);
}

// ---- Registry ----

namespace {

struct TVDRegistry {
  std::vector<TVectorItemClass> Classes;
  // Highest DrawLevel among Classes, kept up to date by RegisterVectorItemClass so that painting
  // need not search for it.
  std::uint8_t MaxDrawLevel = 0;
};

TVDRegistry& Registry() {
  // Built on first use, so registration works even from another file's static initialiser.
  static TVDRegistry registry;
  return registry;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  return base::SameText(a, b);
}

}  // namespace

void RegisterVectorItemClass(const TVectorItemClass& itemClass) {
  TVDRegistry& registry = Registry();
  // The first registration of a type code wins; a repeated one is ignored.
  if (FindVectorItemClass(itemClass.ItemType)) return;
  registry.Classes.push_back(itemClass);
  registry.MaxDrawLevel = std::max(registry.MaxDrawLevel, itemClass.DrawLevel);
}

// The pointer leads into the registry's vector, so a later registration may invalidate it. Null
// means an unknown code, which the binary reader treats as a broken stream.
const TVectorItemClass* FindVectorItemClass(std::uint8_t code) {
  for (const TVectorItemClass& c : Registry().Classes) {
    if (c.ItemType == code) return &c;
  }
  return nullptr;
}

std::uint8_t MaxDrawLevel() {
  return Registry().MaxDrawLevel;
}

namespace {

// T must supply kItemType, kDrawLevel and a constructor that takes the drawing.
template <class T>
void RegisterKind() {
  RegisterVectorItemClass({T::kItemType, T::kDrawLevel, [](TVectorDrawing* drawing) {
                             return std::unique_ptr<TVectorDrawingItem>(new T(drawing));
                           }});
}

}  // namespace

// Has to run before a drawing with items is loaded, since the reader creates items through the
// registry.
void RegisterVectorItemClasses() {
  RegisterKind<TVectorHatch>();
  RegisterKind<TVectorLine>();
  RegisterKind<TVectorArc>();
  RegisterKind<TVectorPolyline>();
  RegisterKind<TVectorPoint>();
  RegisterKind<TVectorCircle>();
  RegisterKind<TVectorText>();
  // The parameter texts of parametric sketches come after the plain kinds.
  RegisterVectorParamTextClasses();
}

// ---- Layers ----

void TLayer::SetVisible(bool value) {
  // Setting the same value again must not count as a modification of the drawing.
  if (FVisible == value) return;
  FVisible = value;
  if (FLayers) FLayers->Changed();
}

// Sets up the rule the other methods keep: the list is not empty, the layer with ID 0 stands at
// index 0, and FCurrent points into the list.
TLayers::TLayers(TVectorDrawing* drawing) : FDrawing(drawing) {
  FItems.push_back(std::make_unique<TLayer>(this, 0, "0", kVDWhite, true));
  FCurrent = FItems.front().get();
}

// Names are compared without regard to case, and an existing layer is returned instead of a second
// one. A new ID is one above the highest, so IDs 0, 1 and 5 give 6 and gaps stay open.
TLayer* TLayers::Add(const std::string& name) {
  if (TLayer* existing = FindByName(name)) return existing;
  std::int32_t highest = -1;
  for (const auto& layer : FItems) highest = std::max(highest, layer->ID());
  FItems.push_back(std::make_unique<TLayer>(this, highest + 1, name, kVDWhite, true));
  TLayer* added = FItems.back().get();
  Changed();
  return added;
}

void TLayers::Delete(int index) {
  if (index == 0) {
    base::ShowError("0层不能被删除");
    return;
  }
  TLayer* layer = GetLayer(index);
  // Items hold bare pointers to their layer, so deleting a used one would leave them dangling.
  if (IsUsed(layer)) {
    base::ShowError("图层已经存在图元，不能被删除");
    return;
  }
  // The current layer falls back to layer 0 before the erase destroys the object it points to.
  if (layer == FCurrent) FCurrent = FItems.front().get();
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TLayers::Clear() {
  // Going from the top down keeps the remaining indexes valid after an erase. Layers still in use
  // survive, with an error message for each, so the drawing removes its items first.
  for (int i = GetCount() - 1; i >= 1; --i) Delete(i);
}

void TLayers::Changed() {
  if (FDrawing) FDrawing->Changed();
}

int TLayers::IndexOf(const TLayer* layer) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (FItems[i].get() == layer) return i;
  }
  return -1;
}

TLayer* TLayers::FindByID(std::int32_t id) const {
  // Tries the ID as an index first, which succeeds while no gaps exist. With IDs 0 and 2, looking
  // for 2 fails the range check and falls through to the search.
  if (id >= 0 && id < GetCount() && FItems[id]->ID() == id) return FItems[id].get();
  for (const auto& layer : FItems) {
    if (layer->ID() == id) return layer.get();
  }
  return nullptr;
}

TLayer* TLayers::FindByName(const std::string& name) const {
  for (const auto& layer : FItems) {
    if (SameNameNoCase(layer->Name(), name)) return layer.get();
  }
  return nullptr;
}

bool TLayers::IsUsed(const TLayer* layer) const {
  if (!FDrawing) return false;
  for (int i = 0; i < FDrawing->GetItemCount(); ++i) {
    if (FDrawing->GetItem(i)->Layer() == layer) return true;
  }
  return false;
}

// Restores the rule that index 0 holds ID 0, whatever a stored layer list contains. IDs 3, 0, 5
// become 0, 3, 5; a list without ID 0 gets a new layer in front.
void TLayers::EnsureLayer0() {
  if (FItems.empty()) {
    FItems.push_back(std::make_unique<TLayer>(this, 0, "0", kVDWhite, true));
    return;
  }
  if (FItems.front()->ID() == 0) return;
  for (std::size_t i = 1; i < FItems.size(); ++i) {
    if (FItems[i]->ID() == 0) {
      std::unique_ptr<TLayer> layer0 = std::move(FItems[i]);
      FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
      FItems.insert(FItems.begin(), std::move(layer0));
      return;
    }
  }
  FItems.insert(FItems.begin(), std::make_unique<TLayer>(this, 0, "0", kVDWhite, true));
}

// Destroys the old layers, so no item may still point to one. The binary reader meets this by
// clearing the drawing first and reading layers before items.
void TLayers::Replace(std::vector<std::unique_ptr<TLayer>> layers) {
  FItems = std::move(layers);
  EnsureLayer0();
  FCurrent = FItems.front().get();
}

// ---- Selection ----

bool TVectorDrawingSelSet::Contains(const TVectorDrawingItem* item) const {
  return std::find(FItems.begin(), FItems.end(), item) != FItems.end();
}

// FSelected on the item mirrors membership in this list, so both change together. Null and already
// selected items are ignored.
void TVectorDrawingSelSet::Add(TVectorDrawingItem* item) {
  if (!item || Contains(item)) return;
  FItems.push_back(item);
  item->FSelected = true;
  FDrawing->SelectionChanged();
  FDrawing->DoChange();
}

void TVectorDrawingSelSet::Remove(TVectorDrawingItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  // The item is touched only after it was found, so null or an unselected item does nothing.
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FSelected = false;
  FDrawing->SelectionChanged();
  FDrawing->DoChange();
}

void TVectorDrawingSelSet::Clear() {
  if (FItems.empty()) return;
  // Writes to the items, which therefore must still be alive.
  for (TVectorDrawingItem* item : FItems) item->FSelected = false;
  FItems.clear();
  FDrawing->SelectionChanged();
  FDrawing->DoChange();
}

// ---- The drawing ----

TVectorDrawing::TVectorDrawing(TOnNotify onSelChange)
    : FLayers(std::make_unique<TLayers>(this)),
      FOnSelChange(std::move(onSelChange)),
      FSelSet(std::make_unique<TVectorDrawingSelSet>(this)) {
  // Both calls are needed: the first sets the version text and number, the second only the XML key
  // table.
  SetVersion("1.5");
  SetXMLKeyVersion("1.5");
}

TVectorDrawing::~TVectorDrawing() {
  // Items go first, while the layers they point to still exist.
  FItems.clear();
  FSelSet.reset();
  FLayers.reset();
}

int TVectorDrawing::AddItem(std::unique_ptr<TVectorDrawingItem> item) {
  // An unused ID is kept and pushes FNextID past it: ID 7 with FNextID at 3 makes it 8. An ID
  // already taken is replaced by a new one. At INT32_MAX the counter stays put, because adding 1
  // would overflow.
  if (IndexOfID(item->ID()) < 0) {
    if (item->ID() >= FNextID) FNextID = item->ID() == INT32_MAX ? INT32_MAX : item->ID() + 1;
  } else {
    item->FID = NewID();
  }
  item->FDrawing = this;
  // A layer is accepted only if it is one of this drawing's own objects; otherwise the item moves
  // to layer 0.
  if (!item->FLayer || FLayers->IndexOf(item->FLayer) < 0) item->FLayer = FLayers->GetLayer(0);
  // Read before the move, after which item is empty.
  const std::int32_t id = item->ID();
  FItems.push_back(std::move(item));
  const int index = GetItemCount() - 1;
  Changed();
  if (FOnItemAdded) FOnItemAdded(id);
  return index;
}

void TVectorDrawing::DeleteItem(int index) {
  TVectorDrawingItem* item = GetItem(index);
  // The selection holds a bare pointer, so the item must leave it before the erase.
  if (item->Selected()) FSelSet->Remove(item);
  const std::int32_t id = item->ID();
  FItems.erase(FItems.begin() + index);
  Changed();
  // The item is already destroyed here, which is why the handler receives its ID.
  if (FOnItemDeleted) FOnItemDeleted(id);
}

void TVectorDrawing::RemoveItem(TVectorDrawingItem* item) {
  const int index = IndexOf(item);
  if (index >= 0) DeleteItem(index);
}

void TVectorDrawing::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  if (FOnItemDeleted) {
    int i = GetItemCount() - 1;
    while (i >= 0) {
      FOnItemDeleted(GetItem(i)->ID());
      // A handler may delete items itself. If it runs at i = 4 and leaves two items, the next
      // index is min(3, 1) = 1 instead of one past the end.
      i = std::min(i - 1, GetItemCount() - 1);
    }
  }
  try {
    // The order matters: clearing the selection writes to the items, and layers can be deleted
    // only once no item uses them.
    FSelSet->Clear();
    FItems.clear();
    FLayers->Clear();
  } catch (...) {
    // Closes the update before passing the exception on, or change events would stay held back.
    EndUpdate();
    throw;
  }
  EndUpdate();
  Changed();
}

void TVectorDrawing::Reset(bool clearHeader) {
  if (clearHeader) {
    FBackColor = 0;
    FDrawingWidth = 0;
    FDrawingHeight = 0;
    FRemark.clear();
  }
  Clear();
  // The counters are reset after Clear, which itself raises FModifyCount. Zeroing FUpdateCount
  // drops any open update, so a loader calls BeginUpdate after Reset, not before.
  FNextID = 0;
  FModifyCount = 0;
  FUpdateCount = 0;
}

int TVectorDrawing::IndexOfID(std::int32_t id) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (FItems[i]->ID() == id) return i;
  }
  return -1;
}

int TVectorDrawing::IndexOf(const TVectorDrawingItem* item) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (FItems[i].get() == item) return i;
  }
  return -1;
}

void TVectorDrawing::RecalcNextID() {
  if (FItems.empty()) {
    FNextID = 0;
    return;
  }
  // Starts at the lowest value so that negative IDs work too: a highest ID of -5 gives -4 as the
  // next.
  std::int32_t highest = INT32_MIN;
  for (const auto& item : FItems) highest = std::max(highest, item->ID());
  // An ID at the top of the range leaves nothing above it; wrapping would hand out used IDs.
  FNextID = highest == INT32_MAX ? INT32_MAX : highest + 1;
}

void TVectorDrawing::EndUpdate() {
  // Nested updates notify once, when the outermost ends. A call with no update open still fires
  // the change event.
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount != 0) return;
  FireChange();
  if (FPendingSelChange) {
    // Cleared before the handler runs, so a selection change held back during the handler is not
    // lost.
    FPendingSelChange = false;
    if (FOnSelChange) FOnSelChange();
  }
}

void TVectorDrawing::Changed() {
  // Counts even while an update is open; only the notification waits. Selection changes call
  // DoChange directly and so do not mark the drawing as modified.
  ++FModifyCount;
  DoChange();
}

void TVectorDrawing::SelectionChanged() {
  if (FUpdateCount > 0) {
    // Several selection changes inside one update merge into a single event.
    FPendingSelChange = true;
  } else if (FOnSelChange) {
    FOnSelChange();
  }
}

void TVectorDrawing::DoChange() {
  if (FUpdateCount == 0) FireChange();
}

void TVectorDrawing::FireChange() {
  if (FOnChange) FOnChange();
}

void TVectorDrawing::SetBackColor(TVDColor color) {
  FBackColor = color;
  Changed();
}

geom::THVNBox2d TVectorDrawing::GetExtent() const {
  if (FItems.empty()) return {0, 0, 0, 0};
  // Starts from a real item's box, so that the origin is not drawn into the extent.
  geom::THVNBox2d box = FItems.front()->Box();
  for (const auto& item : FItems) {
    const geom::THVNBox2d& b = item->Box();
    box.X1 = std::min(box.X1, b.X1);
    box.Y1 = std::min(box.Y1, b.Y1);
    box.X2 = std::max(box.X2, b.X2);
    box.Y2 = std::max(box.Y2, b.Y2);
  }
  return box;
}

namespace {

geom::THVNBox2d WorldBoxOf(const geom::THVNCoordTrans& trans, double left, double top, double right,
                           double bottom) {
  const geom::THVNVector2d a = trans.DeviceToWorld({left, top});
  const geom::THVNVector2d b = trans.DeviceToWorld({right, bottom});
  // The transform may flip an axis, so the corners are sorted again to keep X1 <= X2 and Y1 <= Y2.
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

}  // namespace

bool TVectorDrawing::GetDrawingBox(const geom::THVNCoordTrans& trans,
                                   const base::TPixelRect& clientRect, geom::THVNBox2d& box) const {
  const geom::THVNBox2d client =
      WorldBoxOf(trans, clientRect.Left, clientRect.Top, clientRect.Right, clientRect.Bottom);
  if (FDrawingWidth < 1 && FDrawingHeight < 1) {
    box = client;
    return true;
  }
  // A side below 1 is treated as practically unlimited. With width 800 and height 0, a client area
  // of -50 to 1000 by -20 to 600 gives 0 to 800 by 0 to 600. False means that nothing of the sheet
  // is in view.
  const double width = FDrawingWidth < 1 ? 2147483647.0 : FDrawingWidth;
  const double height = FDrawingHeight < 1 ? 2147483647.0 : FDrawingHeight;
  box = {std::max(client.X1, 0.0), std::max(client.Y1, 0.0), std::min(client.X2, width),
         std::min(client.Y2, height)};
  return !box.IsEmpty();
}

void TVectorDrawing::Paint(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans,
                           const base::TPixelRect& clientRect) {
  geom::THVNBox2d area;
  if (GetDrawingBox(trans, clientRect, area)) dc.FillRect(trans, area, FBackColor);
  // One device pixel wider on each side than the client area, so items just beyond the edge are
  // still drawn.
  const geom::THVNBox2d view = WorldBoxOf(trans, clientRect.Left - 1.0, clientRect.Top - 1.0,
                                          clientRect.Right + 1.0, clientRect.Bottom + 1.0);
  auto inView = [&view](const TVectorDrawingItem& item) {
    const geom::THVNBox2d& b = item.Box();
    // Touching boxes count as overlapping, so a horizontal or vertical line, whose box may have no
    // height or width, is not lost.
    return b.X1 <= view.X2 && b.X2 >= view.X1 && b.Y1 <= view.Y2 && b.Y2 >= view.Y1;
  };
  // level is an int because an 8-bit counter would wrap at a maximum of 255 and never end the
  // loop. Within a level, selected items come last and so lie over the others.
  for (int level = 0; level <= MaxDrawLevel(); ++level) {
    for (const auto& item : FItems) {
      if (!item->Selected() && item->DrawLevel() == level && inView(*item)) item->Draw(dc, trans);
    }
    for (TVectorDrawingItem* item : FSelSet->FItems) {
      if (item->DrawLevel() == level && inView(*item)) item->DrawSelected(dc, trans);
    }
  }
}

void TVectorDrawing::PaintFit(IVectorDrawDevice& dc, const base::TPixelRect& rect, int marginX,
                              int marginY) {
  geom::THVNCoordTrans trans;
  // Margins wider than the rectangle would give a negative size: 100 - 2 * 60 = -20 becomes 1.
  const double width = std::max(1, rect.Width() - 2 * marginX);
  const double height = std::max(1, rect.Height() - 2 * marginY);
  geom::THVNBox2d box = GetExtent();
  // Widens the extent to take in the whole sheet without cutting off items outside it: items from
  // 50 to 300 on a sheet 200 wide give 0 to 300.
  if (FDrawingWidth > 0) {
    if (box.X1 > 0) box.X1 = 0;
    if (FDrawingWidth > box.X2) box.X2 = FDrawingWidth;
  }
  if (FDrawingHeight > 0) {
    if (box.Y1 > 0) box.Y1 = 0;
    if (FDrawingHeight > box.Y2) box.Y2 = FDrawingHeight;
  }
  trans.ZoomAll(box, width, height);
  // ZoomAll knows only the size of the target, so the shift to its corner and margin follows.
  trans.Pan(rect.Left + marginX, rect.Top + marginY);
  Paint(dc, trans, rect);
}

TVectorDrawingItem* TVectorDrawing::FindItemAt(const geom::THVNVector2d& point,
                                               const std::vector<std::uint8_t>& types,
                                               double tolerance) {
  // Searches from the end, so of several items under the point the one latest in the list wins. An
  // empty types list admits every kind.
  for (int i = GetItemCount() - 1; i >= 0; --i) {
    TVectorDrawingItem* item = GetItem(i);
    if (!types.empty() && std::find(types.begin(), types.end(), item->ItemType()) == types.end()) {
      continue;
    }
    if (!FilterItem(item)) continue;
    if (item->HitTestPoint(point, tolerance)) return item;
  }
  return nullptr;
}

bool TVectorDrawing::FilterItem(TVectorDrawingItem* item) {
  if (!FOnFilterItem) return true;
  // Starts as true, so a handler that leaves it alone accepts the item.
  bool accept = true;
  FOnFilterItem(this, item, accept);
  return accept;
}

void TVectorDrawing::SetVersion(const std::string& text) {
  FVersion = text;
  double value = 0;
  const std::string trimmed = base::Trim(text);
  const char* first = trimmed.data();
  const char* last = trimmed.data() + trimmed.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  // The number comes from the trimmed text and must use all of it: " 1.5 " gives 1.5, but "1.5b"
  // gives 0, which compares as older than any real version. FVersion keeps the text as passed.
  FVersionNumber = (ec == std::errc() && ptr == last && std::isfinite(value)) ? value : 0;
}

int TVectorDrawing::CompareVersion(double value) const {
  // Versions within 0.001 count as equal, so 1.4996 matches 1.5 while 1.45 is older.
  if (std::fabs(FVersionNumber - value) <= 0.001) return 0;
  return FVersionNumber < value ? -1 : 1;
}

void TVectorDrawing::SetXMLKeyVersion(const std::string& version) {
  FXmlKeys = &XmlKeysForVersion(version);
}

void TVectorDrawing::FinishLoad() {
  SetVersion("1.5");
  SetXMLKeyVersion("1.5");
  RecalcNextID();
  FModifyCount = 0;
}

bool TVectorDrawing::LoadFromFile(const std::string& fileName, bool* isXML) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    // A missing file, or a path that is no regular file, raises an exception, while a failure to
    // open shows a message and returns false; callers have to expect both.
    RaiseVDEError(base::Format("文件[%s]不存在", {fileName}));
  }
  std::unique_ptr<base::TFileStream> stream;
  try {
    stream = std::make_unique<base::TFileStream>(fileName, base::TFileMode::OpenRead);
  } catch (const base::Exception& e) {
    base::ShowError(e.Message());
    return false;
  }
  return LoadFromStream(*stream, isXML);
}

bool TVectorDrawing::LoadFromStream(base::TStream& stream, bool* isXML) {
  const std::int64_t start = stream.Position();
  char head[5];
  const std::size_t got = stream.Read(head, sizeof head);
  // The five bytes are only a peek: the chosen reader starts again at the same position, so the
  // stream must be seekable. A binary drawing begins with the length byte 22 and cannot be taken
  // for "<?xml".
  stream.SetPosition(start);
  // A stream too short to tell the forms apart holds no drawing of either form.
  if (got < sizeof head) {
    if (isXML) *isXML = false;
    base::ShowError(kVDBinaryFormatError);
    // As with a failed binary load, the previous items do not survive.
    Clear();
    FinishLoad();
    return false;
  }
  const bool xml = base::SameText(std::string_view(head, 5), "<?xml");
  if (isXML) *isXML = xml;
  return xml ? LoadXML(stream) : LoadBinary(stream);
}

bool TVectorDrawing::SaveToFile(const std::string& fileName, std::uint8_t format,
                                bool selectedOnly) {
  base::TMemoryStream buffer;
  // Everything is built in memory first, so a drawing that cannot be saved leaves an existing file
  // untouched.
  if (!SaveToStream(buffer, format, selectedOnly)) return false;
  try {
    base::AtomicWriteFile(fileName, std::string_view(buffer.Data(), buffer.Size()));
  } catch (const base::Exception& e) {
    base::ShowError(e.Message());
    return false;
  }
  return true;
}

bool TVectorDrawing::SaveToStream(base::TStream& stream, std::uint8_t format, bool selectedOnly) {
  // Format 1 means XML; any other value means binary.
  const bool ok = format == 1 ? SaveXML(stream, selectedOnly) : SaveBinary(stream, selectedOnly);
  FModifyCount = 0;
  return ok;
}

std::vector<const TVectorDrawingItem*> TVectorDrawing::ItemsToSave(bool selectedOnly) const {
  std::vector<const TVectorDrawingItem*> items;
  if (selectedOnly) {
    // Selected items are written in the order they were selected, not in drawing order. The
    // pointers are borrowed and last only as long as the items.
    items.assign(FSelSet->FItems.begin(), FSelSet->FItems.end());
  } else {
    for (const auto& item : FItems) items.push_back(item.get());
  }
  return items;
}

// ---- Text measurement ----

namespace {

TVDTextMeasurerSource& MeasurerSource() {
  static TVDTextMeasurerSource source;
  return source;
}

// Without the GUI's font metrics: half the height for a one-byte character, the full height
// for any other.
double EstimateTextWidth(const std::string& line, double h) {
  double width = 0;
  for (std::size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // The lead byte tells how many UTF-8 bytes to skip: 0xE4 starts a three-byte character. A
    // stray continuation byte advances by one, so the loop always moves on. At h = 10, one ASCII
    // letter and one such character give 5 + 10 = 15.
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    width += c < 0x80 ? h * 0.5 : h;
    i += length;
  }
  return width;
}

}  // namespace

void SetVectorTextMeasurerSource(TVDTextMeasurerSource source) {
  MeasurerSource() = std::move(source);
}

double MeasureVectorTextLine(const std::string& line, const std::string& fontName,
                             std::uint8_t fontStyle, double h) {
  // Measures at a fixed reference height and scales by h, so the width grows in proportion to the
  // height: 300 at the reference becomes 30 at a tenth of it. Without a source, or when it returns
  // null, the estimate is used.
  if (MeasurerSource()) {
    base::TTextFont font;
    font.Name = fontName;
    font.Height = kVDTextReferenceHeight;
    // Style bits other than bold and italic are not passed to the measurer.
    font.Style = fontStyle & (base::kFsBold | base::kFsItalic);
    if (base::ITextMeasurer* measurer = MeasurerSource()(font)) {
      return measurer->TextWidth(line) * h / kVDTextReferenceHeight;
    }
  }
  return EstimateTextWidth(line, h);
}

}  // namespace vde
