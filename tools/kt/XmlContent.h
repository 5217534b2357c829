// The content of an XML document, for `kt xml format`: what must stay the same when a
// document is written again, and where another document first differs from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "XmlWellFormed.h"

namespace kt {

// The content is every event of WalkXml (XmlWellFormed.h) but layout, in document order:
// element names, attribute names and values (references replaced, white space normalised,
// in the tag's order), text, CDATA sections, comments, processing instructions, the
// document type declaration as written, and references to entities other than the five
// predefined. Layout is what no parser reports: the XML declaration, blanks inside tags and
// outside the root element, attribute quotes, how a tag is closed (<a/> or <a></a>), the
// spelling of a character (as itself or a reference), line ends (CR LF, CR or LF); and text
// made only of XML blanks written as themselves (none as a reference) between two pieces of
// markup, which indenting adds, drops or changes.
class XmlContent {
 public:
  // Walks input (a whole file, which must outlive this object); raises as CheckWellFormed
  // when it is not well formed.
  explicit XmlContent(std::string_view input);

  // Whether the input's first line end is CR LF (false for LF, a CR alone, or none).
  bool CrLf() const { return FCrLf; }

  // Where output's content (a whole file) first differs from the input's, as a position in
  // the input: the first character that differs inside a value (the reference that wrote it,
  // for a replaced one), else the start of the event that differs, or of the one where the
  // output stops being well formed. None when the content is the same.
  std::optional<XmlPosition> FirstDifference(std::string_view output) const;

 private:
  std::string_view FInput;
  // The input's events but layout, one after the other: each its kind (a byte), the sizes of
  // its name and value (7 bits a byte, the last byte below 128), its name and its value.
  std::string FEvents;
  size_t FCount = 0;
  bool FCrLf = false;
};

}  // namespace kt
