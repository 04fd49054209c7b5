/*
 * Turns the calculation-settings tables of a rule database into plain rows that two sides can be
 * compared by. CategoriesOf picks the tables worth showing, ReadItems flattens one table into
 * captions and values, and PairItems joins two such lists, leaving its Matched marks in the lists
 * it was given. DeviatesFromStandard and NestedOf answer questions about a single field. Settings
 * are read from a table's first record, so an empty table gives no category, no items, no
 * deviation and no nested table.
 */
#include "ui/results/calc_settings.h"

#include "base/exception.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/zeb_classes.h"

namespace vpq::VPQCalcSettings {

namespace {

// Bytes in the GBK code page: a character outside ASCII takes two.
std::size_t GbkLength(const std::string& text) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Continuation bytes (10xxxxxx) match neither branch and add nothing, so "墙A", four bytes in
    // UTF-8, counts 2 + 1 = 3.
    if (c < 0x80)
      ++length;
    else if ((c & 0xC0) != 0x80)
      length += 2;  // the lead byte of a UTF-8 sequence
  }
  return length;
}

std::string SettingFieldText(const zeb::IZEBField& field) {
  if (field.Kind() == zeb::TZEBFieldKind::fkNestedTable) return field.Schema()->Caption();
  // An enumeration shows its item, as the record sheet's "&" form does.
  if (const std::string& items = field.Schema()->Props().EnumText;
      !items.empty() && !field.IsNull()) {
    // The stored integer is a zero-based position in the newline-separated items: with "A\nB", 1
    // shows "B", while 2 or -1 falls through to the field's own text.
    const auto parts = base::SplitString(items, '\n');
    const std::int32_t index = field.GetAsInteger();
    if (index >= 0 && index < static_cast<std::int32_t>(parts.size()))
      return parts[static_cast<std::size_t>(index)];
  }
  std::string text = field.GetAsString();
  if (field.Name() == kOverHighField && text.empty()) return kOverHighEmptyText;
  return text;
}

std::shared_ptr<zeb::IZEBRecord> FirstRecord(const zeb::IZEBTable& table) {
  return table.Count() > 0 ? table.Item(0) : nullptr;
}

}  // namespace

std::string PadCaption(const std::string& caption) {
  const std::size_t h = GbkLength(caption) / 2;
  // h is unsigned, so without this return a caption with h = 6 would make 5 - h wrap round to a
  // huge count of spaces.
  if (h > 5) return caption;
  // "墙" has h = 1 and gets 5 spaces in front and 4 behind, 11 columns in all; a padded caption
  // with an odd GBK length comes to 12.
  return std::string(6 - h, ' ') + caption + std::string(5 - h, ' ');
}

bool FieldShown(const zeb::IZEBTable& table, int fieldIndex) {
  auto schema = table.Schema()->Fields().Item(fieldIndex);
  auto defs = schema ? schema->ExtPropDefs() : nullptr;
  auto flag = defs ? defs->Find("VisibleFlag") : nullptr;
  // The flag's text is compared, not evaluated: an expression counts as shown here, whereas
  // HasNoVisibleSetting works out its value.
  return !flag || !base::SameText(base::Trim(flag->GetValue()), "False");
}

bool HasNoVisibleSetting(const zeb::IZEBTable& table) {
  auto record = FirstRecord(table);
  if (!record || record->FieldCount() == 0) return true;
  const auto& fields = table.Schema()->Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    auto defs = fields.Item(i)->ExtPropDefs();
    auto flag = defs ? defs->Find("VisibleFlag") : nullptr;
    if (!flag) return false;  // a field without the flag is shown
    const std::string text = base::Trim(flag->GetValue());
    if (base::SameText(text, "False")) continue;
    // Evaluating on the first record lets a field's visibility depend on the values stored there.
    // An expression that yields nothing counts as shown.
    auto value = record->Evaluate(text);
    if (!value || value->GetAsBoolean()) return false;
  }
  return true;
}

namespace {

// Of the category "计算设置"; a library whose tables carry no category names its settings
// tables by their captions ("墙清单计算设置").
bool IsSettingsTable(const zeb::IZEBTable& table) {
  const auto& schema = *table.Schema();
  // A category that is present decides alone; the caption is consulted only when it is empty.
  if (!schema.Category().empty()) return base::SameText(schema.Category(), kCalcSettingCategory);
  return base::Pos(kCalcSettingCategory, schema.Caption()) > 0;
}

void ListCategories(const zeb::IZEBDatabase& database,
                    std::vector<TCalcSettingCategory>& categories) {
  for (int i = 0; i < database.TableCount(); ++i) {
    auto table = database.Table(i);
    if (!table || !IsSettingsTable(*table)) continue;
    if (HasNoVisibleSetting(*table)) continue;
    categories.push_back(
        {table->Name(), base::ReplaceText(table->Schema()->Caption(), kCalcSettingCategory, "")});
  }
}

}  // namespace

std::vector<TCalcSettingCategory> CategoriesOf(const zeb::IZEBDatabase* database) {
  std::vector<TCalcSettingCategory> categories;
  if (database == nullptr) return categories;
  try {
    ListCategories(*database, categories);
  } catch (const std::exception&) {
    // The list built so far is lost with the throw, so the caller gets either the full list or the
    // exception.
    throw base::Exception("GetCalcSettingList Wrong.");
  }
  return categories;
}

std::vector<TCalcSettingItem> ReadItems(const zeb::IZEBTable& table) {
  std::vector<TCalcSettingItem> items;
  auto record = FirstRecord(table);
  if (!record) return items;
  const auto& fields = table.Schema()->Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    if (!FieldShown(table, i)) continue;
    auto schema = fields.Item(i);
    auto field = record->Field(schema->Name());
    if (!field) continue;
    const std::string caption = schema->Caption().empty() ? schema->Name() : schema->Caption();
    // Numbered by the items kept, not by i, so skipped fields leave no gap: of three fields with
    // the second hidden, the others get rows 1 and 2. The ":" becomes part of the description, as
    // in kWallModulusCaption.
    items.push_back({static_cast<std::int32_t>(items.size()) + 1, caption + ":",
                     SettingFieldText(*field), schema->Name(), false});
  }
  return items;
}

std::vector<TDisplaySettingItem> PairItems(std::vector<TCalcSettingItem>& itemsA,
                                           std::vector<TCalcSettingItem>& itemsB) {
  std::vector<TDisplaySettingItem> rows;
  for (std::size_t i = 0; i < itemsA.size(); ++i) {
    TCalcSettingItem& a = itemsA[i];
    if (a.Description.empty()) continue;
    TDisplaySettingItem row{static_cast<std::int32_t>(i), -1, a.Description, a.Value, ""};
    for (std::size_t j = 0; j < itemsB.size(); ++j) {
      TCalcSettingItem& b = itemsB[j];
      // Skipping B items already taken pairs repeated captions one to one: the second "X:" of A
      // meets the second "X:" of B.
      if (b.Matched || !base::SameText(a.Description, b.Description)) continue;
      a.Matched = b.Matched = true;
      row.SubmitIndex = static_cast<std::int32_t>(j);
      row.SubmitValue = b.Value;
      break;
    }
    rows.push_back(row);
  }
  // Relies on the marks set above. Both lists must come in with Matched false, since a B item
  // marked beforehand would appear in neither loop.
  for (std::size_t j = 0; j < itemsB.size(); ++j)
    if (!itemsB[j].Matched && !itemsB[j].Description.empty())
      rows.push_back(
          {-1, static_cast<std::int32_t>(j), itemsB[j].Description, "", itemsB[j].Value});
  return rows;
}

bool DeviatesFromStandard(const zeb::IZEBTable& table, const std::string& fieldName,
                          const zeb::IZEBTable* standard) {
  if (standard == nullptr) return false;
  auto own = FirstRecord(table);
  auto std = FirstRecord(*standard);
  auto ownField = own ? own->Field(fieldName) : nullptr;
  auto stdField = std ? std->Field(fieldName) : nullptr;
  if (!ownField || !stdField || ownField->Kind() == zeb::TZEBFieldKind::fkNestedTable) return false;
  // Compared as text and with case, so "1" and "1.0" count as different.
  return ownField->GetAsString() != stdField->GetAsString();
}

std::shared_ptr<zeb::IZEBTable> NestedOf(const zeb::IZEBTable* table, const char* fieldName) {
  auto record = table ? FirstRecord(*table) : nullptr;
  auto field = record ? record->Field(fieldName) : nullptr;
  // The kind is checked before the record is asked for a nested table, so a plain field of that
  // name gives nil.
  if (!field || field->Kind() != zeb::TZEBFieldKind::fkNestedTable) return nullptr;
  return record->NestedTable(fieldName);
}

}  // namespace vpq::VPQCalcSettings
