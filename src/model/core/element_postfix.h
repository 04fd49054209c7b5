#pragma once

// The stored name postfix of an element ("300*500" after its name, see
// MXTCommonUtils::GetElementDisplayName). The element's rows carry two string fields:
// "AddinInfo", the ";"-separated names of the property fields the postfix is made of, and
// "Postfix", the text built from them. UpdateElementPostfix rebuilds both from the current
// property values; code that changes properties calls it afterwards.
//
// Choices made here:
// - A listed field whose schema has no "OrderNum" takes its place after every numbered field
//   and before the remark.
// - A pick-list field (lookup kind 1) finds its lookup row by the lookup's result field (the
//   stored value, as the grids and the comparison read it) and shows the lookup's shown
//   field, or the result field itself when no shown field is named.
// - A "SectionTypeID" field of kind 3 shows the name of the parametric section the element
//   row carries; the parametric library installs the resolver that names it (none: empty).

#include <functional>
#include <memory>
#include <string>

namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

using TMXTSectionObjectNamer = std::function<std::string(const zeb::IZEBRecord& elementRow)>;

namespace MXTCommonUtils {

void SetSectionObjectNamer(TMXTSectionObjectNamer namer);

// row: the element's "Element" row or any row that refers to it through ElementID. sysModel
// (may be nil) holds the per-type section schema "ElementSectionFieldSchema" in database
// "DB". A missing "AddinInfo" or "Postfix" field leaves everything as it is. An "OrderNum"
// that is no integer raises base::EConvertError before either field is written.
void UpdateElementPostfix(const std::shared_ptr<zeb::IZEBRecord>& row, zeb::IZEBModel* sysModel);

}  // namespace MXTCommonUtils

}  // namespace mxt
