// Reads an application manifest as Windows does before it starts a program: as XML, every
// element in the namespace it or its nearest ancestor declares. Windows refuses to start a
// program whose manifest is not well-formed, and ignores a setting in the wrong namespace
// without a word, so both are told apart here. Enough XML for manifests: a declaration,
// comments, elements with quoted attributes, text; no DTD, entities or CDATA.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vestrano::testing {

struct XmlElement {
  std::string name;  // as written; manifests use no prefixes
  std::string ns;    // the namespace it is in
  std::map<std::string, std::string> attributes;
  std::string text;  // the character data directly inside it, spaces kept
  std::vector<XmlElement> children;

  // The children named `name` in namespace `ns`.
  std::vector<const XmlElement*> Children(const std::string& name, const std::string& ns) const;
  // The value of an attribute, empty when absent.
  std::string Attribute(const std::string& key) const;
};

// The root element, or nothing when the text is not well-formed; error says where.
std::optional<XmlElement> ParseXml(const std::string& text, std::string& error);

}  // namespace vestrano::testing
