/*
 * Ties the parameters of a polygon to the sketch items that show them, using the VDID stored with
 * each parameter as the key. Loading a polygon fills the base class first and then reads the
 * sketch from the polygon's row. Editor calls arrive through a small adapter that forwards them to
 * the polygon, where the item ID is turned into a parameter index before anything is checked, read
 * or stored.
 */
#include "polygon/vd_para_poly.h"

#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/record.h"
#include "model/core/common_utils.h"

namespace vde {

namespace {

template <class T>
void RegisterParamTextKind() {
  RegisterVectorItemClass({T::kItemType, T::kDrawLevel, [](TVectorDrawing* drawing) {
                             return std::unique_ptr<TVectorDrawingItem>(new T(drawing));
                           }});
}

class TVDParaPolyServe : public IVDParamEditorServe {
 public:
  // Keeps only a reference; the polygon owns this object through FServe, so the reference stays
  // valid as long as the adapter exists.
  explicit TVDParaPolyServe(TMXTVDParaPoly& poly) : FPoly(poly) {}
  bool CheckValue(std::int32_t itemID, const std::string& text, std::string& message) override {
    return FPoly.CheckItemValue(itemID, text, message);
  }
  std::int32_t GetNextItemID(std::int32_t itemID) override { return FPoly.GetNextItemID(itemID); }
  bool IsParamItem(std::int32_t itemID) override { return FPoly.IsParamItem(itemID); }
  void GetItemText(std::int32_t itemID, std::string& text) override {
    FPoly.GetItemText(itemID, text);
  }
  bool SetValue(std::int32_t itemID, const std::string& text) override {
    return FPoly.SetItemValue(itemID, text);
  }

 private:
  TMXTVDParaPoly& FPoly;
};

}  // namespace

void RegisterVectorParamTextClasses() {
  RegisterParamTextKind<TVectorVarName>();
  RegisterParamTextKind<TVectorVarCode>();
  RegisterParamTextKind<TVectorVarValue>();
}

TMXTVDParaPoly::TMXTVDParaPoly(std::shared_ptr<zeb::IZEBModel> model)
    : TMXTParaPoly(std::move(model)),
      FDrawing(std::make_unique<TVectorDrawing>()),
      FServe(std::make_unique<TVDParaPolyServe>(*this)) {}

TMXTVDParaPoly::~TMXTVDParaPoly() = default;

// The base call must come first, because LoadDrawing takes the sketch from FPolyRows.
void TMXTVDParaPoly::SetParamPoly(const std::string& valuesText, std::int32_t paramPolyID) {
  TMXTParaPoly::SetParamPoly(valuesText, paramPolyID);
  LoadDrawing();
}

// Clears before the early returns, so a polygon without exactly one row, or with a missing or null
// sketch field, ends with an empty drawing and not the previous one.
void TMXTVDParaPoly::LoadDrawing() {
  FDrawing->Clear();
  if (FPolyRows.size() != 1) return;
  const auto& row = FPolyRows.front();
  if (!row->HasField("VectorDrawing") || row->IsNull("VectorDrawing")) return;
  base::TMemoryStream stream;
  mxt::MXTCommonUtils::BlobToStream(row->Field("VectorDrawing")->GetValue(), stream);
  FDrawing->LoadFromStream(stream);
}

// Returns the first parameter with this VDID, or -1, which the callers must test before indexing
// Params().
int TMXTVDParaPoly::IndexOfItem(std::int32_t itemID) {
  const auto& params = Params();
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].VDID == itemID) return static_cast<int>(i);
  }
  return -1;
}

// An unknown item gives false with an empty message. On success message receives the text as
// typed, untrimmed; nothing is stored.
bool TMXTVDParaPoly::CheckItemValue(std::int32_t itemID, const std::string& text,
                                    std::string& message) {
  message.clear();
  const int index = IndexOfItem(itemID);
  if (index < 0) return false;
  if (!CheckParamValue(index, text, message)) return false;
  message = text;
  return true;
}

// Steps in parameter order and wraps: with three parameters, index 2 leads to (2 + 1) % 3 = 0. An
// unknown item starts at the first parameter; the empty test keeps front() and the modulo valid.
std::int32_t TMXTVDParaPoly::GetNextItemID(std::int32_t itemID) {
  const auto& params = Params();
  if (params.empty()) return -1;
  const int index = IndexOfItem(itemID);
  if (index < 0) return params.front().VDID;
  return params[(static_cast<std::size_t>(index) + 1) % params.size()].VDID;
}

bool TMXTVDParaPoly::IsParamItem(std::int32_t itemID) {
  return IndexOfItem(itemID) != -1;
}

void TMXTVDParaPoly::GetItemText(std::int32_t itemID, std::string& text) {
  const int index = IndexOfItem(itemID);
  text = index < 0 ? std::string() : base::Trim(Params()[index].Value);
}

// Does not validate, so call CheckItemValue first. False means either an unknown item or an
// unchanged value. Only the parameter is written; the text in the sketch stays as it is.
bool TMXTVDParaPoly::SetItemValue(std::int32_t itemID, const std::string& text) {
  const int index = IndexOfItem(itemID);
  if (index < 0) return false;
  const auto trimmed = base::Trim(text);
  auto& param = Params()[index];
  if (base::SameText(trimmed, param.Value)) return false;
  param.Value = trimmed;
  return true;
}

}  // namespace vde
