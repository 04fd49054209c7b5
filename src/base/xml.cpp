/*
 * Loads, edits and saves XML on top of pugixml. TXmlDocument owns the tree, and a TXmlNode is just
 * a pointer into it, so nodes become invalid when the document is cleared, given a new root,
 * successfully loaded again or destroyed. Loading goes through Parse, which builds a separate
 * tree, checks its top level and only then puts it in place of the old one. Reading from a null
 * node gives empty results and writing to one does nothing. IsXMLStream stands apart: it judges
 * the first bytes without parsing.
 */
#include "base/xml.h"

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <vector>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/str_utils.h"

namespace base {
namespace {

// Parsed as a fragment so that text outside the root element shows up as nodes and can be
// refused, instead of being dropped without a word.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration |
                                 pugi::parse_comments | pugi::parse_ws_pcdata_single |
                                 pugi::parse_fragment;
// Put in front by SaveToString when the tree has no declaration of its own.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A null pointer gives pugixml's null node, whose getters return empty values. That is why the
// reading methods below need no null check.
pugi::xml_node Node(pugi::xml_node_struct* node) {
  return pugi::xml_node(node);
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding named by the declaration at the start of an 8-bit text, lower case;
// empty when there is no declaration or it names none.
std::string DeclaredEncoding(std::string_view text) {
  // A byte order mark would hide the declaration from the comparison below. UTF-16 text does not
  // match that comparison either and yields an empty name, which leaves its detection to pugixml.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  if (text.substr(0, 5) != "<?xml") return {};
  const auto end = text.find("?>");
  // Cutting at the end of the declaration keeps the word "encoding" in the body from being taken
  // for the key. If the end is missing, the whole text is searched.
  const std::string_view declaration = text.substr(0, end);
  const auto key = declaration.find("encoding");
  if (key == std::string_view::npos) return {};
  auto pos = declaration.find_first_of("\"'", key);
  if (pos == std::string_view::npos) return {};
  // The value may stand in either kind of quote but must close with the one that opened it:
  // encoding='GBK' gives gbk.
  const char quote = declaration[pos];
  const auto close = declaration.find(quote, pos + 1);
  if (close == std::string_view::npos) return {};
  return LowerCase(declaration.substr(pos + 1, close - pos - 1));
}

// Expects the lower-case name DeclaredEncoding returns. The names listed share one decoder,
// GbkToUtf8.
bool IsChineseEncoding(const std::string& encoding) {
  return encoding == "gbk" || encoding == "gb2312" || encoding == "gb18030" || encoding == "cp936";
}

std::string PositionText(std::string_view text, std::ptrdiff_t offset) {
  if (offset < 0) offset = 0;
  const auto limit = std::min<std::size_t>(static_cast<std::size_t>(offset), text.size());
  int line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < limit; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(limit - lineStart + 1);
}

// Writes into a std::string for pugixml's save.
class TStringWriter : public pugi::xml_writer {
 public:
  explicit TStringWriter(std::string& out) : FOut(out) {}
  // pugixml may hand over the output in several pieces, so each is appended; text already in the
  // string stays in front.
  void write(const void* data, size_t size) override {
    FOut.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& FOut;
};

// The declaration node of the document, if it has one.
pugi::xml_node Declaration(const pugi::xml_document& document) {
  for (pugi::xml_node child : document.children()) {
    if (child.type() == pugi::node_declaration) return child;
  }
  return {};
}

}  // namespace

// --- TXmlNode ---------------------------------------------------------------------

std::string TXmlNode::Name() const {
  return Node(FNode).name();
}

std::string TXmlNode::Text() const {
  // Takes the first text or CDATA child only; text that follows a child element is not included.
  return Node(FNode).text().get();
}

void TXmlNode::SetText(std::string_view text) {
  // The copy supplies the terminating zero that pugixml needs and a string_view lacks. The same
  // holds for the names and values copied below. Text is cut at an embedded zero byte.
  if (!IsNull()) Node(FNode).text().set(std::string(text).c_str());
}

bool TXmlNode::HasAttribute(std::string_view name) const {
  // Tests whether the attribute exists, so one with an empty value counts as present.
  return !Node(FNode).attribute(std::string(name).c_str()).empty();
}

int TXmlNode::AttributeIndex(std::string_view name) const {
  int index = 0;
  for (pugi::xml_attribute attribute : Node(FNode).attributes()) {
    if (name == attribute.name()) return index;
    ++index;
  }
  return -1;
}

std::string TXmlNode::Attribute(std::string_view name, std::string_view defaultValue) const {
  const pugi::xml_attribute attribute = Node(FNode).attribute(std::string(name).c_str());
  // The default stands in for a missing attribute only; one that is present but empty gives "".
  return attribute.empty() ? std::string(defaultValue) : std::string(attribute.value());
}

std::int64_t TXmlNode::AttributeInt(std::string_view name, std::int64_t defaultValue) const {
  std::int64_t value = 0;
  // The default covers a missing attribute and one whose text is not an integer alike, so callers
  // cannot tell bad text from none.
  return HasAttribute(name) && TryStrToInt64(Trim(Attribute(name)), value) ? value : defaultValue;
}

double TXmlNode::AttributeFloat(std::string_view name, double defaultValue) const {
  double value = 0;
  return HasAttribute(name) && TryStrToFloat(Attribute(name), value) ? value : defaultValue;
}

bool TXmlNode::AttributeBool(std::string_view name, bool defaultValue) const {
  if (!HasAttribute(name)) return defaultValue;
  const std::string text = LowerCase(Trim(Attribute(name)));
  if (text == "true") return true;
  if (text == "false") return false;
  std::int64_t number = 0;
  // Numbers are accepted as well: "0" is false, "2" is true, and other text such as "yes" gives
  // the default.
  return TryStrToInt64(text, number) ? number != 0 : defaultValue;
}

void TXmlNode::SetAttribute(std::string_view name, std::string_view value) {
  if (IsNull()) return;
  const std::string key(name);
  pugi::xml_node node = Node(FNode);
  pugi::xml_attribute attribute = node.attribute(key.c_str());
  // An existing attribute is changed in place and keeps its AttributeIndex; a new one goes to the
  // end.
  if (attribute.empty()) attribute = node.append_attribute(key.c_str());
  attribute.set_value(std::string(value).c_str());
}

void TXmlNode::SetAttributeInt(std::string_view name, std::int64_t value) {
  SetAttribute(name, std::to_string(value));
}

void TXmlNode::SetAttributeFloat(std::string_view name, double value) {
  char buffer[64];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // double, whatever the locale: 0.1 is stored as "0.1". It adds no terminating zero, so the
  // length comes from the end pointer.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  SetAttribute(name, error == std::errc()
                         ? std::string_view(buffer, static_cast<std::size_t>(end - buffer))
                         : "0");
}

void TXmlNode::SetAttributeBool(std::string_view name, bool value) {
  SetAttribute(name, value ? "true" : "false");
}

void TXmlNode::RemoveAttribute(std::string_view name) {
  if (!IsNull()) Node(FNode).remove_attribute(std::string(name).c_str());
}

std::vector<TXmlNode> TXmlNode::ChildNodes() const {
  std::vector<TXmlNode> children;
  for (pugi::xml_node child : Node(FNode).children()) {
    // Comments and text are passed over, so positions in the list match the indexes Child takes.
    // The list is a snapshot, which lets a caller remove children while walking it.
    if (child.type() == pugi::node_element) children.push_back(TXmlNode(child.internal_object()));
  }
  return children;
}

int TXmlNode::ChildCount() const {
  int count = 0;
  for (pugi::xml_node child : Node(FNode).children()) {
    if (child.type() == pugi::node_element) ++count;
  }
  return count;
}

TXmlNode TXmlNode::Child(int index) const {
  if (index < 0) return {};
  for (pugi::xml_node child : Node(FNode).children()) {
    // The index is counted down on elements only, because the type test comes first. With a
    // comment, a and b as children, index 1 skips the comment, drops to 0 at a and returns b. Each
    // call walks from the first child, so ChildNodes is cheaper for a full pass.
    if (child.type() == pugi::node_element && index-- == 0)
      return TXmlNode(child.internal_object());
  }
  return {};
}

TXmlNode TXmlNode::FindChild(std::string_view name) const {
  return TXmlNode(Node(FNode).child(std::string(name).c_str()).internal_object());
}

TXmlNode TXmlNode::Parent() const {
  const pugi::xml_node parent = Node(FNode).parent();
  // The root's parent in pugixml is the document itself, which is no element, so the root reports
  // a null parent.
  return parent.type() == pugi::node_element ? TXmlNode(parent.internal_object()) : TXmlNode();
}

TXmlNode TXmlNode::AddChild(std::string_view name) {
  if (IsNull()) return {};
  return TXmlNode(Node(FNode).append_child(std::string(name).c_str()).internal_object());
}

bool TXmlNode::RemoveChild(const TXmlNode& child) {
  // Only a direct child is removed; a deeper descendant or a node of another tree gives false.
  // After a removal, handles to the child and to nodes below it are invalid.
  if (IsNull() || child.IsNull() || Node(child.FNode).parent() != Node(FNode)) return false;
  return Node(FNode).remove_child(Node(child.FNode));
}

// --- TXmlDocument -----------------------------------------------------------------

TXmlDocument::TXmlDocument() : FDocument(std::make_unique<pugi::xml_document>()) {}

// Deleting the tree needs the complete pugi::xml_document type, which this file includes.
TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::Clear() {
  FDocument->reset();
}

// The source goes into messages as it stands, so it is either empty or ends with a space, as in
// "in [a.xml] ".
void TXmlDocument::Parse(std::string_view text, const std::string& source) {
  std::string converted;
  pugi::xml_encoding encoding = pugi::encoding_auto;
  // pugixml cannot decode GBK, so such text is converted first. Its declaration still names the
  // old encoding, hence UTF-8 is passed explicitly.
  if (IsChineseEncoding(DeclaredEncoding(text))) {
    converted = GbkToUtf8(text);
    // The view now points into converted, which must live until the last error position has been
    // worked out.
    text = converted;
    encoding = pugi::encoding_utf8;
  }
  auto document = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result result =
      document->load_buffer(text.data(), text.size(), kParseFlags, encoding);
  if (!result) {
    throw EXmlError("XML parse error " + source + "at " + PositionText(text, result.offset) + ": " +
                    result.description());
  }
  // In fragment mode pugixml accepts text without any element, so an empty file has to be refused
  // here.
  if (!document->document_element()) throw EXmlError("XML text " + source + "has no root element");
  int roots = 0;
  std::vector<pugi::xml_node> blanks;
  for (pugi::xml_node child : document->children()) {
    // The count rises on elements only and the error fires at the second, so its position is that
    // of the extra root.
    if (child.type() == pugi::node_element && ++roots == 2) {
      throw EXmlError("XML parse error " + source + "at " +
                      PositionText(text, child.offset_debug()) + ": a second root element");
    }
    if (child.type() == pugi::node_declaration && child != document->first_child()) {
      throw EXmlError("XML parse error " + source + "at " +
                      PositionText(text, child.offset_debug()) +
                      ": the XML declaration is allowed only at the start");
    }
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      const std::string_view value = child.value();
      // CDATA is refused even when it holds just blanks; plain text passes if it is white space.
      if (child.type() == pugi::node_cdata ||
          value.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        throw EXmlError("XML parse error " + source + "at " +
                        PositionText(text, child.offset_debug()) +
                        ": text outside the root element");
      }
      // Kept for later, since removing a node here would break the loop that stands on it.
      blanks.push_back(child);
    }
  }
  for (pugi::xml_node blank : blanks) document->remove_child(blank);
  // Whatever it was read from, the document is written as UTF-8.
  if (pugi::xml_node declaration = Declaration(*document)) {
    pugi::xml_attribute attribute = declaration.attribute("encoding");
    if (attribute.empty()) attribute = declaration.append_attribute("encoding");
    attribute.set_value("UTF-8");
  }
  // Reached once all checks have passed. An exception before this point leaves the earlier tree
  // and the nodes handed out from it usable.
  FDocument = std::move(document);
}

void TXmlDocument::LoadFromFile(const std::string& path) {
  std::string bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const Exception& e) {
    // Read failures are passed on under the type that parse errors have, so a caller needs a
    // single handler. Parse stays outside the try block because its errors already have that type.
    throw EXmlError(e.Message());
  }
  Parse(bytes, "in [" + path + "] ");
}

void TXmlDocument::LoadFromString(std::string_view text) {
  Parse(text, "");
}

std::string TXmlDocument::SaveToString() const {
  std::string out;
  unsigned flags = pugi::format_indent;
  // Left to itself, pugixml would add a declaration that names no encoding. The flag turns that
  // off so that the text does not start with two; a declaration node in the tree is written as
  // part of it.
  if (!Declaration(*FDocument)) {
    out = kDeclaration;
    flags |= pugi::format_no_declaration;
  }
  TStringWriter writer(out);
  FDocument->save(writer, "  ", flags, pugi::encoding_utf8);
  return out;
}

void TXmlDocument::SaveToFile(const std::string& path) const {
  try {
    // The full text is built before the file is touched. Only EFileError is translated; other
    // exceptions pass through unchanged.
    AtomicWriteFile(path, SaveToString());
  } catch (const EFileError& e) {
    throw EXmlError(e.Message());
  }
}

TXmlNode TXmlDocument::DocumentElement() const {
  return TXmlNode(FDocument->document_element().internal_object());
}

TXmlNode TXmlDocument::CreateRoot(std::string_view name) {
  // This drops the declaration along with the old root, so the next save writes kDeclaration.
  FDocument->reset();
  return TXmlNode(FDocument->append_child(std::string(name).c_str()).internal_object());
}

// --- IsXMLStream --------------------------------------------------------------------

bool IsXMLStream(std::string_view bytes) {
  // UTF-16 texts are looked at through their low bytes, enough for the ASCII test below.
  std::string narrow;
  if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
    // Offset of the low byte within each pair: 0 after FF FE (little-endian), 1 after FE FF. The
    // bytes FF FE 3C 00 61 00 thus narrow to 3C 61.
    const std::size_t low = bytes[0] == '\xFF' ? 0 : 1;
    for (std::size_t i = 2; i + 1 < bytes.size() && narrow.size() < 64; i += 2) {
      // A nonzero high byte means a character beyond Latin-1, where narrowing stops; what was
      // gathered so far is still tested.
      if (bytes[i + 1 - low] != '\0') break;
      narrow += bytes[i + low];
    }
    bytes = narrow;
  } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
  }
  while (!bytes.empty() && IsXmlSpace(bytes.front())) bytes.remove_prefix(1);
  if (bytes.size() < 2 || bytes[0] != '<') return false;
  if (bytes.substr(0, 5) == "<?xml") return true;
  // Plain char may be signed, and then the test for 0x80 and above could never hold.
  const auto c = static_cast<unsigned char>(bytes[1]);
  // Accepts what may follow the opening bracket: the exclamation mark of a comment or DOCTYPE, or
  // the first character of a name, including the lead byte of a non-ASCII one. A digit or a slash
  // is refused.
  return c == '!' || c == '_' || c == ':' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c >= 0x80;
}

}  // namespace base
