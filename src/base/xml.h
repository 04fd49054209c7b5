#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace base {

// Parse, load and save failures; parse errors name the line and column.
class EXmlError : public Exception {
 public:
  using Exception::Exception;
};

// A handle to one element of a TXmlDocument (cheap to copy; valid while the document
// lives and the element is not removed). A null handle answers defaults and ignores
// writes.
class TXmlNode {
 public:
  TXmlNode() = default;

  bool IsNull() const { return FNode == nullptr; }
  explicit operator bool() const { return FNode != nullptr; }
  bool operator==(const TXmlNode& other) const { return FNode == other.FNode; }

  std::string Name() const;
  // The element's own text (its first text or CDATA child).
  std::string Text() const;
  void SetText(std::string_view text);

  bool HasAttribute(std::string_view name) const;
  // Position of the attribute among the element's attributes, -1 when absent.
  int AttributeIndex(std::string_view name) const;
  // The attribute's text, or defaultValue when the element has no such attribute.
  std::string Attribute(std::string_view name, std::string_view defaultValue = {}) const;
  // Typed reads answer defaultValue also when the text does not hold such a value.
  std::int64_t AttributeInt(std::string_view name, std::int64_t defaultValue) const;
  double AttributeFloat(std::string_view name, double defaultValue) const;
  // "true"/"false" in any case, or a number (non-zero is true).
  bool AttributeBool(std::string_view name, bool defaultValue) const;
  // Adds the attribute or replaces its value.
  void SetAttribute(std::string_view name, std::string_view value);
  void SetAttributeInt(std::string_view name, std::int64_t value);
  // Written with the fewest digits that read back as the same double.
  void SetAttributeFloat(std::string_view name, double value);
  void SetAttributeBool(std::string_view name, bool value);
  void RemoveAttribute(std::string_view name);

  // Child elements only (text, comments and the like are skipped).
  std::vector<TXmlNode> ChildNodes() const;
  int ChildCount() const;
  // The index-th child element; a null node when out of range.
  TXmlNode Child(int index) const;
  // The first child element with this name; a null node when there is none.
  TXmlNode FindChild(std::string_view name) const;
  TXmlNode Parent() const;
  TXmlNode AddChild(std::string_view name);
  // Removes a child element with everything below it; false when it is not a child.
  bool RemoveChild(const TXmlNode& child);

 private:
  friend class TXmlDocument;
  explicit TXmlNode(pugi::xml_node_struct* node) : FNode(node) {}
  pugi::xml_node_struct* FNode = nullptr;
};

// An XML document. Written text is UTF-8 with the declaration
// <?xml version="1.0" encoding="UTF-8"?>. Reading accepts UTF-8 and UTF-16 (with BOM),
// Latin-1, and texts declared GBK, GB2312 or GB18030, which are converted to UTF-8 first.
class TXmlDocument {
 public:
  TXmlDocument();
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  void LoadFromFile(const std::string& path);
  void LoadFromString(std::string_view text);
  // Written atomically (temporary beside the file, then renamed).
  void SaveToFile(const std::string& path) const;
  std::string SaveToString() const;

  // The root element; a null node for an empty document.
  TXmlNode DocumentElement() const;
  // Empties the document and gives it a new root element.
  TXmlNode CreateRoot(std::string_view name);
  void Clear();

 private:
  void Parse(std::string_view text, const std::string& source);
  std::unique_ptr<pugi::xml_document> FDocument;
};

// Whether the bytes begin like an XML text: an optional byte-order mark, blanks, then
// "<?xml", a comment or DOCTYPE ("<!"), or "<" followed by a character that can start an
// element name.
bool IsXMLStream(std::string_view bytes);

}  // namespace base
