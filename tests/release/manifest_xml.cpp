/*
 * Turns manifest text into a tree of XmlElement values in one forward pass. ParseXml builds a
 * short-lived Parser, whose Document skips what may precede the root, lets Element recurse through
 * the nested tags, and refuses anything but space and comments after it. The parsing steps share
 * one position, at_, which moves past whatever they accept. The first failure writes its reason
 * and position to the caller's error string, and an empty optional then travels up through the
 * enclosing levels without replacing that text.
 */
#include "tests/release/manifest_xml.h"

#include <cctype>

namespace vestrano::testing {
namespace {

bool IsNameChar(char c) {
  // isalnum is undefined for negative values, which a plain char can hold for bytes above 0x7F,
  // hence the cast.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
         c == ':';
}

class Parser {
 public:
  Parser(const std::string& text, std::string& error) : text_(text), error_(error) {}

  std::optional<XmlElement> Document() {
    if (text_.starts_with("<?xml")) {
      const std::size_t end = text_.find("?>");
      if (end == std::string::npos) return Fail("unterminated XML declaration");
      at_ = end + 2;
    }
    if (!SkipMisc()) return std::nullopt;
    if (!Peek('<')) return Fail("no root element");
    std::optional<XmlElement> root = Element("");
    if (!root) return std::nullopt;
    if (!SkipMisc()) return std::nullopt;
    if (at_ != text_.size()) return Fail("text after the root element");
    return root;
  }

 private:
  std::nullopt_t Fail(const std::string& why) {
    error_ = why + " at byte " + std::to_string(at_);
    return std::nullopt;
  }

  bool Peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  void SkipSpace() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }

  // A comment; XML forbids "--" inside one.
  bool Comment() {
    // The search begins behind the four opening characters, so the opening dashes cannot also
    // serve as the closing ones.
    const std::size_t end = text_.find("-->", at_ + 4);
    if (end == std::string::npos ||
        text_.substr(at_ + 4, end - at_ - 4).find("--") != std::string::npos) {
      Fail("malformed comment");
      return false;
    }
    at_ = end + 3;
    return true;
  }

  // Spaces and comments between elements.
  bool SkipMisc() {
    for (;;) {
      SkipSpace();
      if (text_.compare(at_, 4, "<!--") != 0) return true;
      if (!Comment()) return false;
    }
  }

  std::string Name() {
    const std::size_t begin = at_;
    while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
    return text_.substr(begin, at_ - begin);
  }

  std::optional<XmlElement> Element(const std::string& parent_ns) {
    ++at_;  // '<'
    XmlElement element;
    element.name = Name();
    if (element.name.empty()) return Fail("element without a name");
    for (;;) {
      const std::size_t before = at_;
      SkipSpace();
      if (Peek('/') || Peek('>')) break;
      // An unchanged position means no space was skipped: b="1"c="2" fails here at c. A tag that
      // ends directly after its name or a value has already left the loop.
      if (at_ == before) return Fail("attributes not separated by space");
      const std::string key = Name();
      if (key.empty() || !Peek('=')) return Fail("malformed attribute");
      ++at_;
      if (!Peek('"') && !Peek('\'')) return Fail("unquoted attribute value");
      const char quote = text_[at_++];
      const std::size_t end = text_.find(quote, at_);
      if (end == std::string::npos) return Fail("unterminated attribute value");
      // emplace keeps the first value and reports false for a repeated key, which XML forbids.
      if (!element.attributes.emplace(key, text_.substr(at_, end - at_)).second)
        return Fail("attribute " + key + " given twice");
      at_ = end + 1;
    }
    const auto xmlns = element.attributes.find("xmlns");
    // Decided only after all attributes are read, so xmlns may stand anywhere among them. The
    // result is handed to the children below; the parent keeps its own.
    element.ns = xmlns != element.attributes.end() ? xmlns->second : parent_ns;
    if (Peek('/')) {
      ++at_;
      if (!Peek('>')) return Fail("malformed empty element");
      ++at_;
      return element;
    }
    ++at_;  // '>'
    for (;;) {
      const std::size_t lt = text_.find('<', at_);
      if (lt == std::string::npos) return Fail("unclosed element " + element.name);
      // Text is gathered in pieces around comments and children, so "true", a comment and "/pm"
      // add up to "true/pm".
      element.text += text_.substr(at_, lt - at_);
      at_ = lt;
      if (text_.compare(at_, 4, "<!--") == 0) {
        if (!Comment()) return std::nullopt;
      } else if (text_.compare(at_, 2, "</") == 0) {
        at_ += 2;
        if (Name() != element.name) return Fail("end tag does not match " + element.name);
        SkipSpace();
        if (!Peek('>')) return Fail("malformed end tag");
        ++at_;
        return element;
      } else {
        // Any other tag is taken for a child; CDATA fails there, since '!' cannot be part of a
        // name.
        std::optional<XmlElement> child = Element(element.ns);
        if (!child) return std::nullopt;
        element.children.push_back(std::move(*child));
      }
    }
  }

  const std::string& text_;
  std::string& error_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<const XmlElement*> XmlElement::Children(const std::string& wanted,
                                                    const std::string& wanted_ns) const {
  // The pointers lead into this element's own children and last only while that vector is neither
  // changed nor destroyed.
  std::vector<const XmlElement*> found;
  for (const XmlElement& child : children)
    if (child.name == wanted && child.ns == wanted_ns) found.push_back(&child);
  return found;
}

std::string XmlElement::Attribute(const std::string& key) const {
  const auto found = attributes.find(key);
  return found == attributes.end() ? std::string() : found->second;
}

std::optional<XmlElement> ParseXml(const std::string& text, std::string& error) {
  return Parser(text, error).Document();
}

}  // namespace vestrano::testing
