// The XML table writer (layout in engine/engine.h, IZEBTableXmlWriter).

#include "base/format.h"
#include "engine/impl/core.h"

namespace zeb::detail {

namespace {

// Turns a table into an XML tree: a Table node with an optional Fields list, then one Record per
// row whose plain values are attributes named after their fields. Write checks its arguments and
// hands over to WriteTable, which calls itself for tables held in cells. Blob cells pass through
// Hex, since raw bytes cannot stand in an XML attribute.
std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  // Unsigned, so that the shift cannot give a negative index: 0xAF yields 10 and 15, written "af".
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

void WriteTable(base::TXmlNode node, const TTable& table, bool withSchema) {
  const TTableSchema& schema = table.SchemaImpl();
  node.SetAttribute("Name", table.Name());
  if (!table.Caption().empty()) node.SetAttribute("Caption", table.Caption());
  if (withSchema) {
    base::TXmlNode fields = node.AddChild("Fields");
    for (int f = 0; f < schema.Count(); ++f) {
      const TFieldSchema& field = schema.FieldAt(f);
      base::TXmlNode item = fields.AddChild("Field");
      item.SetAttribute("Name", field.Name());
      if (!field.Caption().empty()) item.SetAttribute("Caption", field.Caption());
      // Both enums go out as numbers, so renumbering them changes the format.
      item.SetAttributeInt("Kind", static_cast<int>(field.Kind()));
      item.SetAttributeInt("DataType", static_cast<int>(field.DataType()));
    }
  }
  base::TXmlNode records = node.AddChild("Records");
  for (int i = 0; i < table.Count(); ++i) {
    std::uint32_t slot = table.SlotAt(i);
    base::TXmlNode record = records.AddChild("Record");
    for (int f = 0; f < schema.Count(); ++f) {
      const TFieldSchema& field = schema.FieldAt(f);
      // These stores are settled before the null test; continue moves on to the next field.
      switch (table.Column(f).Store()) {
        case TStore::None:
          continue;
        case TStore::Key:
          record.SetAttributeInt(field.Name(), table.IdOf(slot));
          continue;
        case TStore::Nested:
          if (auto nested = table.NestedOf(slot, f)) {
            base::TXmlNode child = record.AddChild("Table");
            child.SetAttribute("Field", field.Name());
            // Nested tables repeat their own Fields when withSchema is set, once per record
            // holding one.
            WriteTable(child, *nested, withSchema);
          }
          continue;
        default:
          break;
      }
      // A null leaves its attribute out, which keeps it distinct from a stored 0 or false.
      if (table.CellIsNull(slot, f)) continue;
      switch (table.Column(f).Store()) {
        case TStore::F64:
          record.SetAttributeFloat(field.Name(), table.GetDouble(slot, f));
          break;
        case TStore::Bool:
          record.SetAttributeBool(field.Name(), table.GetBool(slot, f));
          break;
        case TStore::Str:
          // Blobs and texts share one store; only the data type tells them apart.
          if (field.DataType() == TZEBDataType::dtBlob) {
            record.SetAttribute(field.Name(), Hex(table.Column(f).GetStr(slot)));
          } else {
            record.SetAttribute(field.Name(), table.Column(f).GetStr(slot));
          }
          break;
        // Any store without a case above is read as an integer.
        default:
          record.SetAttributeInt(field.Name(), table.GetInt(slot, f));
          break;
      }
    }
  }
}

class TTableXmlWriter : public IZEBTableXmlWriter {
 public:
  void Write(base::TXmlNode node, const IZEBTable& table, bool withSchema) override {
    // WriteTable needs the slots and columns of TTable, which the interface type does not promise
    // here.
    auto* impl = dynamic_cast<const TTable*>(&table);
    if (!impl) throw EZEBException("表不是本引擎的表", -1);
    if (node.IsNull()) throw EZEBException("XML节点为空", -1);
    // Added only after both checks, so a refused call leaves the node unchanged.
    WriteTable(node.AddChild("Table"), *impl, withSchema);
  }
};

}  // namespace

std::shared_ptr<IZEBTableXmlWriter> MakeTableXmlWriter() {
  return std::make_shared<TTableXmlWriter>();
}

}  // namespace zeb::detail
