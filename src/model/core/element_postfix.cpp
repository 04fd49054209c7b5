/*
 * Rebuilds an element's stored postfix text and the list of field names it is made from. The main
 * routine gathers the element row and its companion rows, resolves each listed name to a field,
 * drops hidden ones, sorts the rest and turns each into text through the helpers above it. Width
 * and height pieces carry a trailing "*" that the last step closes up, so 300 and 500 end as
 * "300*500". Reading and formatting come first and the two writes last, so an error on the way
 * leaves both stored fields untouched. The one state kept between calls is the installed section
 * namer.
 */
#include "model/core/element_postfix.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir.h"
#include "model/core/edo_materials.h"
#include "model/core/edo_prop_values.h"
#include "model/core/model_db_utils.h"
#include "platform/zeb_classes.h"

namespace mxt {

namespace {

using TRow = std::shared_ptr<zeb::IZEBRecord>;

// A function-local static is built on first use, so the setter may run during the start-up of
// other units. It is returned by reference because the setter assigns through it, and it stays
// empty until then.
TMXTSectionObjectNamer& SectionObjectNamer() {
  static TMXTSectionObjectNamer namer;
  return namer;
}

constexpr std::int32_t kRemarkOrder = INT32_MAX;
// Fields without an order go after the numbered ones and before the remark.
constexpr std::int32_t kUnorderedOrder = INT32_MAX - 1;

// One visible listed field with its sort key; a smaller OrderNum comes earlier in the postfix.
struct TAddinInfo {
  std::int32_t OrderNum = 0;
  std::shared_ptr<zeb::IZEBField> Field;
};

// Returns false and leaves value untouched when the schema, its definitions or the code is absent.
// True means the definition exists, even if its text is empty.
bool ExtProp(const zeb::IZEBField& field, std::string_view code, std::string& value) {
  auto schema = field.Schema();
  auto defs = schema ? schema->ExtPropDefs() : nullptr;
  auto def = defs ? defs->Find(code) : nullptr;
  if (!def) return false;
  value = def->GetValue();
  return true;
}

// The row of table `name` for the element: the first database holding such a table decides.
TRow FindPropRow(const zeb::IZEBModel& model, const std::string& name, const base::Variant& id) {
  for (int i = 0; i < model.DatabaseCount(); ++i) {
    auto table = model.Database(i)->TableByName(name);
    if (table) return table->Locate("ElementID", id);
  }
  return nullptr;
}

bool ContainsName(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return base::SameText(n, name); });
}

// Rows are searched in the order given, so a field of the element row hides one of the same name
// in the rows after it.
std::shared_ptr<zeb::IZEBField> FindListedField(const std::vector<TRow>& rows,
                                                std::string_view name) {
  for (const auto& row : rows)
    for (int i = 0; i < row->FieldCount(); ++i) {
      auto field = row->Field(i);
      if (base::SameText(field->Name(), name)) return field;
    }
  return nullptr;
}

// The cast keeps bytes above 127, such as those of UTF-8 text, from counting as negative and so as
// blanks.
bool NeedsQuotes(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '"'; });
}

// Parts are divided by one blank, so a part that holds a blank itself is quoted to stay
// recognisable as one. Callers pass no empty parts, which would leave doubled blanks.
std::string JoinParts(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += ' ';
    text += NeedsQuotes(parts[i]) ? base::QuotedStr(parts[i], '"') : parts[i];
  }
  return text;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), to), at += to.size();
  return text;
}

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ') {
      // The clear puts the moved-from string back into a known empty state before the next piece
      // is collected.
      if (!part.empty()) parts.push_back(std::move(part)), part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// Finds the lookup row in the database that holds the field's own row. A null field, a missing
// table or result field, an unknown display field or no matching row all give empty text.
std::string LookupText(const zeb::IZEBField& field, const std::string& name, const TRow& element) {
  if (field.IsNull()) return {};
  auto schema = field.Schema();
  const auto& props = schema->Props();
  auto fieldRow = field.Record();
  auto ownTable = fieldRow ? fieldRow->Table() : nullptr;
  auto db = ownTable ? ownTable->Database() : nullptr;
  auto table = db ? db->TableByName(props.LookupTable) : nullptr;
  if (!table || props.LookupResultField.empty()) return {};
  const std::string shown =
      props.LookupDisplayField.empty() ? props.LookupResultField : props.LookupDisplayField;
  if (!table->Schema()->Fields().Find(shown)) return {};
  std::string keys = props.LookupResultField;
  std::vector<base::Variant> values{field.GetValue()};
  // These three names need more than the stored value to pick a row: the element type and an index
  // of 0, 1 or 2 are added. The key names and the values must stay in the same order.
  if (name == "Type" || name == "Type1" || name == "Type2") {
    keys += ";ElementTypeID;TypeIndex";
    values.emplace_back(element ? element->GetAsInteger("ElementTypeID") : 0);
    values.emplace_back(static_cast<std::int32_t>(name == "Type" ? 0 : name == "Type1" ? 1 : 2));
  }
  auto row = table->Locate(keys, values);
  return row ? row->GetAsString(shown) : std::string();
}

// The divisors turn stored numbers into the named unit: 3000 with "m" gives 3, and 2500000 with
// "m2" gives 2.5. Other units keep the field's own text.
std::string UnitText(const zeb::IZEBField& field, const std::string& name, const std::string& unit,
                     std::int32_t typeID, const TRow& element) {
  if (unit == "m") return base::FloatToStr(field.GetAsFloat() / 1000);
  if (unit == "m2") return base::FloatToStr(field.GetAsFloat() / 1000000);
  if (unit == "m3") return base::FloatToStr(field.GetAsFloat() / 1000000000);
  if ((typeID == 15 || typeID == 47) && name == "SectionHeight") {
    // A beam whose section changes along its length shows both heights.
    auto geo = MXTModelDBUtils::GetElementGeoRecord(element);
    // Both heights appear only for section type 0 and when they differ as integers: 500 and 700
    // give "500/700", while 500 and 500 fall through to the plain text.
    if (geo && geo->HasField("SectionTypeID") && geo->HasField("SectionHeight") &&
        geo->HasField("EndPtGradChangeHeight") && geo->GetAsInteger("SectionTypeID") == 0 &&
        geo->GetAsInteger("SectionHeight") != geo->GetAsInteger("EndPtGradChangeHeight"))
      return field.GetAsString() + "/" + geo->GetAsString("EndPtGradChangeHeight");
  }
  return field.GetAsString();
}

// The tests run from special to general: section name, lookup, unit, then plain text. A field
// whose name contains "Elev" skips the lookup and can still be converted by unit.
std::string PartText(const zeb::IZEBField& field, std::int32_t typeID) {
  const std::string& name = field.Name();
  auto schema = field.Schema();
  auto fieldRow = field.Record();
  // The field may come from a companion row without a type, in which case the element is reached
  // through ElementID. The result can be null, which the branches below allow for.
  TRow element = fieldRow && fieldRow->HasField("ElementTypeID")
                     ? fieldRow
                     : MXTModelDBUtils::GetReferencedRecord(fieldRow.get(), "ElementID");
  if (base::SameText(name, "SectionTypeID") && field.Kind() == zeb::TZEBFieldKind::fkEnum) {
    const auto& namer = SectionObjectNamer();
    return element && namer ? namer(*element) : std::string();
  }
  if (schema && schema->Props().LookupKind == 1 && name.find("Elev") == std::string::npos)
    return LookupText(field, name, element);
  std::string unit;
  const auto type = static_cast<int>(field.DataType());
  if (ExtProp(field, "Unit", unit) && type != 0 && type != 7)
    return UnitText(field, name, unit, typeID, element);
  return field.GetAsString();
}

}  // namespace

namespace MXTCommonUtils {

void SetSectionObjectNamer(TMXTSectionObjectNamer namer) {
  SectionObjectNamer() = std::move(namer);
}

void UpdateElementPostfix(const std::shared_ptr<zeb::IZEBRecord>& row, zeb::IZEBModel* sysModel) {
  if (!row) return;
  TRow element = row;
  if (!element->HasField("ElementTypeID"))
    element = MXTModelDBUtils::GetReferencedRecord(row.get(), "ElementID");
  if (!element) return;
  auto elementTable = element->Table();
  auto model = elementTable ? elementTable->Model() : nullptr;
  if (!model) return;

  // 1-2. The rows: element, then its _GEO and _MXT rows when found.
  const std::int32_t typeID = element->GetAsInteger("ElementTypeID");
  auto typeRow = MXTModelDBUtils::GetReferencedRecord(element.get(), "ElementTypeID");
  std::vector<TRow> rows{element};
  if (typeRow && typeRow->HasField("Code")) {
    const std::string code = typeRow->GetAsString("Code");
    const base::Variant id = element->GetValue("ElementID");
    for (const auto& table :
         {MXTModelDBUtils::GeoTableName(code), MXTModelDBUtils::MxtTableName(code)})
      if (auto found = FindPropRow(*model, table, id)) rows.push_back(found);
  }

  // 3. Both stored fields must exist somewhere.
  std::shared_ptr<zeb::IZEBField> addinField, postfixField;
  // Each field is taken from the first row that has it, so the two may sit in different rows.
  for (const auto& r : rows) {
    if (!addinField && r->HasField("AddinInfo")) addinField = r->Field("AddinInfo");
    if (!postfixField && r->HasField("Postfix")) postfixField = r->Field("Postfix");
  }
  if (!addinField || !postfixField) return;

  // 4. The section schema of the type.
  TRow schemaRow;
  if (sysModel)
    if (auto table = sysModel->FindTable("DB", "ElementSectionFieldSchema"))
      schemaRow = table->Locate("ElementTypeID", base::Variant(typeID));
  const std::string widthName = schemaRow ? schemaRow->GetAsString("SectionWidthFieldName") : "";
  const std::string heightName = schemaRow ? schemaRow->GetAsString("SectionHeightFieldName") : "";

  // 5-6. The listed names and how width and height pair.
  std::vector<std::string> names = MXTEDOCommon::SplitDelimitedText(addinField->GetAsString());
  // Tells which fields get a "*": -1 none, 0 the width, 1 both width and height.
  int kind = -1;
  if (schemaRow) {
    int n = 0;
    if (ContainsName(names, heightName)) ++n;
    if (ContainsName(names, widthName)) ++n;
    // Height is counted separately only when it is not already the schema's height field, or it
    // would count twice.
    if (heightName != "Height" && ContainsName(names, "Height")) ++n;
    // Width and height alone give 0, as in "300*500". A listed Height or Thickness beside a
    // differently named height field gives 1, so the height gets a "*" too and a third size can
    // follow: "300*500*20".
    if (n == 2)
      kind = (ContainsName(names, "Height") || ContainsName(names, "Thickness")) &&
                     heightName != "Height"
                 ? 1
                 : 0;
    else if (n > 2)
      kind = 1;
  }

  // 7. Entries, last name first; hidden fields leave the list.
  std::vector<TAddinInfo> entries;
  // Walking backwards keeps the indexes still to come valid when a name is erased. A name without
  // a field stays in the stored list but yields no part.
  for (int i = static_cast<int>(names.size()) - 1; i >= 0; --i) {
    auto field = FindListedField(rows, names[static_cast<std::size_t>(i)]);
    if (!field) continue;
    std::int32_t order = kUnorderedOrder;
    std::string text;
    if (base::SameText(names[static_cast<std::size_t>(i)], "Remark"))
      order = kRemarkOrder;
    else if (ExtProp(*field, "OrderNum", text))
      order = base::StrToInt(base::Trim(text));
    if (ExtProp(*field, "VisibleFlag", text)) {
      // The flag is an expression evaluated against the row that owns the field; no result counts
      // as visible.
      auto fieldRow = field->Record();
      auto value = fieldRow->Evaluate(text);
      const bool visible = !value || MXTEDOPropValues::ExtPropToBoolean(value->GetAsString());
      if (!visible) {
        names.erase(names.begin() + i);
        continue;
      }
    }
    entries.push_back({order, field});
  }
  std::string addin;
  for (std::size_t i = 0; i < names.size(); ++i) addin += (i ? ";" : "") + names[i];

  // 9-12. Parts in order; the remark always last.
  std::stable_sort(entries.begin(), entries.end(), [](const TAddinInfo& a, const TAddinInfo& b) {
    return a.OrderNum < b.OrderNum;
  });
  std::vector<std::string> parts;
  std::string remark;
  for (const auto& entry : entries) {
    const auto& field = *entry.Field;
    const auto type = static_cast<int>(field.DataType());
    // Fields of these two data types add no part, though their names stay in the list.
    if (type == 11 || type == 12) continue;
    if (base::SameText(field.Name(), "Remark")) {
      remark = field.GetAsString();
      continue;
    }
    std::string t = PartText(field, typeID);
    if ((kind >= 0 && base::SameText(field.Name(), widthName)) ||
        (kind == 1 && base::SameText(field.Name(), heightName))) {
      // Splitting at blanks keeps the "*" on a piece that needs no quotes for a blank; a closing
      // quote after the "*" would stop the final replacement from joining it to the next part.
      for (auto& piece : SplitAtBlanks(field.GetAsString() + "*"))
        parts.push_back(std::move(piece));
      continue;
    }
    t = base::Trim(t);
    if (!t.empty()) parts.push_back(std::move(t));
  }
  // The trim only tests for content; the remark goes in as stored and is quoted if it holds
  // blanks.
  if (!base::Trim(remark).empty()) parts.push_back(remark);

  addinField->SetAsString(addin);
  // Parts "300*", "500" and "C30" join as "300* 500 C30", and removing the blank after the "*"
  // gives "300*500 C30".
  postfixField->SetAsString(ReplaceAll(JoinParts(parts), "* ", "*"));
}

}  // namespace MXTCommonUtils

}  // namespace mxt
