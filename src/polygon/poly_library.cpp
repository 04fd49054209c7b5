/*
 * Keeps polygon classes and their polygons as records in two tables of one engine model, and works
 * out free names and tile positions for them. A caller ensures that the library file is there,
 * loads it into a model and wraps the model in a library object. The object's methods fetch the
 * tables on each call and read or change records of that shared model. The editing methods do not
 * save; SaveModel has to be called to write the model to a file. The name helpers ask a callback
 * whether a name is taken, so they do not depend on the library.
 */
#include "polygon/poly_library.h"

#include <stdexcept>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "platform/engine_loader.h"

namespace vde {

namespace {

std::string TrimLibrary(const std::string& text) {
  const std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// Scans the table from the start until a name matches, ignoring ASCII case, so "Box" is found when
// "BOX" is asked for.
bool HasDescription(const zeb::IZEBTable& table, const std::string& name) {
  for (int i = 0; i < table.Count(); ++i)
    if (SameTextPoly(table.Item(i)->Field("Description")->GetAsString(), name)) return true;
  return false;
}

}  // namespace

// The model is tested first because Types and Polys go through it. Finding both tables here lets
// the other methods use them without a null test.
TMXTPolyLibrary::TMXTPolyLibrary(std::shared_ptr<zeb::IZEBModel> model) : FModel(std::move(model)) {
  if (!FModel || !Types() || !Polys()) throw std::runtime_error("错误的文件格式或文件数据已损坏");
}

std::string TMXTPolyLibrary::EnsureLibraryFile(const std::string& folder,
                                               const std::string& shipped) {
  const std::string path = base::IncludeTrailingPathDelimiter(folder) + kCustomPolyFile;
  // Copies only when the target is missing and the shipped file exists. With neither present the
  // path is still returned, so it is no proof that the file exists.
  if (!base::FileExists(path) && base::FileExists(shipped)) {
    base::ForceDirectories(folder);
    base::CopyFile(shipped, path, false);
  }
  return path;
}

std::shared_ptr<zeb::IZEBModel> TMXTPolyLibrary::LoadModel(const std::string& path) {
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(path, *model);
  model->SetState(zeb::TZEBState::Ready);
  // Built only for the constructor's test, which throws when a table is missing. It shares
  // ownership of the model, so the model lives on when this object goes.
  TMXTPolyLibrary check(model);
  return model;
}

void TMXTPolyLibrary::SaveModel(zeb::IZEBModel& model, const std::string& path) {
  model.Engine()->GetSaver()->Save(path, model);
}

std::shared_ptr<zeb::IZEBTable> TMXTPolyLibrary::Types() const {
  return FModel->FindTable("DB", kCustomPolyTypeTable);
}

std::shared_ptr<zeb::IZEBTable> TMXTPolyLibrary::Polys() const {
  return FModel->FindTable("DB", kCustomPolyTable);
}

std::vector<TPolyLibraryItem> TMXTPolyLibrary::Classes() const {
  std::vector<TPolyLibraryItem> items;
  auto table = Types();
  for (int i = 0; i < table->Count(); ++i) {
    auto r = table->Item(i);
    items.push_back(
        {r->Field("CustomPolyTypeID")->GetAsInteger(), r->Field("Description")->GetAsString()});
  }
  return items;
}

std::vector<TPolyLibraryItem> TMXTPolyLibrary::PolygonsOf(std::int32_t classID) const {
  std::vector<TPolyLibraryItem> items;
  auto table = Polys();
  for (int i = 0; i < table->Count(); ++i) {
    auto r = table->Item(i);
    // A class without polygons and an unknown class both give an empty list.
    if (r->Field("CustomPolyTypeID")->GetAsInteger() != classID) continue;
    items.push_back(
        {r->Field("CustomPolyID")->GetAsInteger(), r->Field("Description")->GetAsString()});
  }
  return items;
}

bool TMXTPolyLibrary::ReadPoly(std::int32_t polyID, TMXTPolyData& data) const {
  auto r = Polys()->ByID(polyID);
  // An unknown ID leaves data untouched, so the caller must look at the result before using it.
  if (!r) return false;
  data.ID = polyID;
  data.Name = r->Field("Description")->GetAsString();
  data.PolyData = r->Field("PolyData")->GetAsString();
  data.InsertPoint = geom::THVNVector2d{r->Field("InsertPointX")->GetAsFloat(),
                                        r->Field("InsertPointY")->GetAsFloat()};
  data.HorzSpace = r->Field("HorzSpace")->GetAsString();
  data.VertSpace = r->Field("VertSpace")->GetAsString();
  return true;
}

std::int32_t TMXTPolyLibrary::AddClass(const std::string& name) {
  auto table = Types();
  auto r = table->NewRecord();
  r->Field("Description")->SetAsString(name);
  // The new ID is read from the record that Append returns, not from the one handed in.
  r = table->Append(r);
  return r->Field("CustomPolyTypeID")->GetAsInteger();
}

// The class is not looked up here, so classID must belong to an existing class, such as one
// returned by AddClass. The name is not compared with others either.
std::int32_t TMXTPolyLibrary::AddPoly(std::int32_t classID, const TMXTPolyData& data) {
  auto table = Polys();
  auto r = table->NewRecord();
  r->Field("CustomPolyTypeID")->SetAsInteger(classID);
  r->Field("Description")->SetAsString(data.Name);
  r->Field("HorzSpace")->SetAsString(data.HorzSpace);
  r->Field("VertSpace")->SetAsString(data.VertSpace);
  // A missing insertion point is stored as 0,0. ReadPoly sets a point each time, so the two cases
  // cannot be told apart afterwards.
  const geom::THVNVector2d p = data.InsertPoint.value_or(geom::THVNVector2d{0, 0});
  r->Field("InsertPointX")->SetAsFloat(p.X);
  r->Field("InsertPointY")->SetAsFloat(p.Y);
  r->Field("PolyData")->SetAsString(data.PolyData);
  r = table->Append(r);
  return r->Field("CustomPolyID")->GetAsInteger();
}

void TMXTPolyLibrary::UpdatePoly(std::int32_t polyID, const TMXTPolyData& data) {
  auto r = Polys()->ByID(polyID);
  // An unknown ID is ignored without a sign to the caller; the delete and rename methods below do
  // the same.
  if (!r) return;
  r->Field("HorzSpace")->SetAsString(data.HorzSpace);
  r->Field("VertSpace")->SetAsString(data.VertSpace);
  const geom::THVNVector2d p = data.InsertPoint.value_or(geom::THVNVector2d{0, 0});
  r->Field("InsertPointX")->SetAsFloat(p.X);
  r->Field("InsertPointY")->SetAsFloat(p.Y);
  r->Field("PolyData")->SetAsString(data.PolyData);
}

void TMXTPolyLibrary::DeletePoly(std::int32_t polyID) {
  if (auto r = Polys()->ByID(polyID)) Polys()->Delete(*r);
}

// PolygonsOf returns a list of its own, so deleting records from the table does not disturb the
// loop.
void TMXTPolyLibrary::DeleteClass(std::int32_t classID) {
  // The polygons go first: they refer to the class.
  for (const auto& poly : PolygonsOf(classID)) DeletePoly(poly.ID);
  if (auto r = Types()->ByID(classID)) Types()->Delete(*r);
}

// Stores the name as given. Length and duplicates are for the caller to test beforehand, for
// example with CheckPolyRename.
void TMXTPolyLibrary::RenameClass(std::int32_t classID, const std::string& name) {
  if (auto r = Types()->ByID(classID)) r->Field("Description")->SetAsString(name);
}

void TMXTPolyLibrary::RenamePoly(std::int32_t polyID, const std::string& name) {
  if (auto r = Polys()->ByID(polyID)) r->Field("Description")->SetAsString(name);
}

bool TMXTPolyLibrary::HasPolyName(const std::string& name) const {
  return HasDescription(*Polys(), name);
}

bool TMXTPolyLibrary::HasClassName(const std::string& name) const {
  return HasDescription(*Types(), name);
}

std::string PolyCopyBase(const std::string& name) {
  // Whatever follows the last dash is dropped, number or not: "Box-2" gives "Box" and "A-B" gives
  // "A". A name whose only dash comes first gives an empty base.
  const std::size_t dash = name.rfind('-');
  return dash == std::string::npos ? name : name.substr(0, dash);
}

std::string NextPolyCopyName(const std::string& base,
                             const std::function<bool(const std::string&)>& taken) {
  // The loop ends only when taken returns false, so the callback must leave some number free. With
  // "Box-1" and "Box-2" taken the result is "Box-3".
  for (int n = 1;; ++n) {
    std::string candidate = base + "-" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

std::string UniquePolyImportName(const std::string& name,
                                 const std::function<bool(const std::string&)>& taken) {
  // The old suffix goes first, so "Box-2" comes in as "Box" when that is free. With "Box" and
  // "Box-1" taken it becomes "Box-2".
  const std::string base = PolyCopyBase(name);
  return taken(base) ? NextPolyCopyName(base, taken) : base;
}

std::string UniqueNewPolyName(const std::string& name,
                              const std::function<bool(const std::string&)>& taken) {
  // An existing suffix stays, unlike for an import: a taken "Box-2" becomes "Box-2-1" if that is
  // free.
  return taken(name) ? NextPolyCopyName(name, taken) : name;
}

std::string CheckPolyRename(const std::string& text, const std::vector<TPolyNameNode>& others) {
  // Blanks and tabs at the ends do not count for the empty test and the length limit.
  const std::string trimmed = TrimLibrary(text);
  if (trimmed.empty()) return "输入名称不能为空";
  // Counted as the stored ANSI text counts: a Chinese character takes two bytes.
  if (base::GbkLength(trimmed) > 20) return "输入名称长度必须少于20个字符";
  // The renamed node itself must not be in others, or a change of letter case alone would be
  // refused as a duplicate.
  for (const auto& node : others)
    if (SameTextPoly(node.Text, text))
      return node.Level == 0 ? "输入名称与已有多边形类别重名" : "输入名称与已有多边形重名";
  return {};
}

TPolyRect PolyTileRect(int index, int boxWidth, int boxHeight) {
  // Three tiles and their gaps fill the 16 pixels the box keeps free.
  constexpr int kGap = 4;
  // A box of 316 by 166 gives tiles of 100 by 50. Index 4 is column 1, row 1, so its left is 4 +
  // 104 = 108 and its top 4 + 54 = 58. Integer division may leave up to two pixels unused at the
  // right and bottom. A box needs at least 19 pixels each way for a tile to have any size, and an
  // index from 9 on starts a fourth row that does not fit.
  const int width = (boxWidth - 16) / 3, height = (boxHeight - 16) / 3;
  const int column = index % 3, row = index / 3;
  const int left = kGap + column * (width + kGap);
  const int top = kGap + row * (height + kGap);
  return {left, top, left + width, top + height};
}

}  // namespace vde
