#include "compare/field_compare.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/prop_values_intf.h"

namespace vpq {

bool SameRawValue(const zeb::IZEBField& a, const zeb::IZEBField& b) {
  const auto kind = static_cast<std::uint8_t>(a.DataType()) & 0x7F;
  switch (kind) {
    case 1:
      return static_cast<std::uint8_t>(a.GetAsInteger()) ==
             static_cast<std::uint8_t>(b.GetAsInteger());
    case 2: case 3: case 4: case 5:
      return a.GetAsInteger() == b.GetAsInteger();
    case 7: case 8:
      return base::SameValue(a.GetAsFloat(), b.GetAsFloat());
    case 11:
      if (a.Name() == "SectionInfo")
        return base::SameText(mxt::MXTCommonUtils::BlobToText(a.GetValue()),
                              mxt::MXTCommonUtils::BlobToText(b.GetValue()));
      return base::SameText(mxt::MXTCommonUtils::BlobToTextEx(a.GetValue(), 1, true),
                            mxt::MXTCommonUtils::BlobToTextEx(b.GetValue(), 1, true));
    default:
      if (kind >= 12) return true;
      return base::SameText(a.GetAsString(), b.GetAsString());
  }
}

std::string TypeDescription(const mxt::IPropValues& values) {
  std::string text;
  auto edo = values.GetEDORecord();
  auto element = values.GetElementRecord();
  if (!edo || !element || !edo->Table()) return text;
  auto model = edo->Table()->Model();
  auto dict = model ? model->FindTable("TypeDict") : nullptr;
  if (!dict) return text;
  const int type = element->Field("ElementTypeID")->GetAsInteger();
  auto describe = [&](std::string_view keys, std::vector<base::Variant> key) {
    if (auto row = dict->Locate(keys, key)) text = row->Field("Description")->GetAsString();
  };
  if (edo->HasField("Type"))
    describe("ElementTypeID;Index", {type, edo->Field("Type")->GetAsInteger()});
  if (edo->HasField("Type1"))
    describe("ElementTypeID;TypeIndex;Index", {type, 1, edo->Field("Type1")->GetAsInteger()});
  return text;
}

}  // namespace vpq
