// The XML 1.0 well-formedness check of `kt xml check`, and the content walk of `kt xml
// format` on the same scanner: one pass over the document's bytes, no tree, no recursion on
// the depth of its elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kt {

// Checks that bytes (a whole file) are a well-formed XML 1.0 document: the byte-order mark
// and encoding (UTF-8, UTF-16 by its mark, ISO-8859-1, US-ASCII; any other declared
// encoding is refused by name), the XML declaration, the document type declaration with
// its internal subset (element, attribute-list, entity and notation declarations by their
// grammar; parameter-entity references are noted, not expanded, and then an undeclared
// general entity is no fault, as with an external subset, unless standalone="yes"), one
// root element, nested and matching tags, attributes quoted, unique and free of '<',
// references to defined entities (whose text is checked where it is used, loops refused)
// and to legal characters, comments, processing instructions and CDATA sections, legal
// names and characters. Namespaces are not checked.
// Raises TktInvalidXMLException ("Invalid file format") at the first fault, with its Reason
// ("mismatched end tag </b>, expected </a>"), Line and Column (from 1, columns counted in
// characters) and Offset: the byte in the file for a UTF-8 or ASCII file, the byte of the
// text as UTF-8 for the others.
void CheckWellFormed(std::string_view bytes);

// What a piece of content is, as WalkXml meets it.
enum class XmlEventKind {
  StartTag,         // Name: the element's
  Attribute,        // Name and Value: an attribute of the last start tag, in the tag's order
  EndTag,           // Name: the element's; an empty-element tag gives StartTag and EndTag
  Text,             // Value: a run of character data, references replaced
  CData,            // Value: a CDATA section's content
  Comment,          // Value: between "<!--" and "-->"
  Pi,               // Name: the target; Value: what follows the blanks after it
  Doctype,          // Name: the document type; Value: the whole declaration as written
  EntityReference,  // Name: an entity other than the five predefined, referenced in content
  EndOfDocument,    // after the last markup of the document
};

// Where the bytes of a value came from: Value[ValueAt] is the byte at SourceAt in the text
// walked and, for a Literal piece, the bytes after it up to the next piece follow it one
// for one; a reference's replacement lies wholly at the reference.
struct XmlValuePiece {
  size_t ValueAt;
  size_t SourceAt;
  bool Literal;
};

// One piece of content; its views are valid during the callback only.
struct XmlEvent {
  XmlEventKind Kind;
  std::string_view Name;
  // Line ends as a parser gives them (CR LF and CR are LF); in an attribute value also
  // white space normalised (a tab or line end is a blank) and references replaced, where
  // a reference to an entity other than the five predefined stands as NUL, the entity's
  // name and ';' (no character of a document is NUL, so the value equals only another
  // with the same reference at the same place).
  std::string_view Value;
  // For Text: only XML blanks, none of them written as a reference.
  bool Blank = false;
  // Offset of the event's start ('<', or the first character of text or of an attribute's
  // name) in Source.
  size_t At = 0;
  // The text walked (the document as UTF-8) and the pieces of Value, which end with one
  // at Value.size() (SourceAt: the end of the value in Source).
  std::string_view Source;
  std::span<const XmlValuePiece> Pieces;

  // Offset in Source of Value[index]; index Value.size() gives the value's end.
  size_t SourceOf(size_t index) const;
};

// The receiver of a walk's events; what Event raises ends the walk and passes through it.
class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  virtual void Event(const XmlEvent& event) = 0;
};

// Checks bytes as CheckWellFormed does and, as it goes, hands their content to events in
// document order: what CheckWellFormed raises is raised after the events before the fault.
// The XML declaration and the blanks outside the root element give no event. Entity
// references in content are not expanded (their text is checked, as by CheckWellFormed),
// and attribute defaults of the document type are not applied.
void WalkXml(std::string_view bytes, XmlEvents& events);

struct XmlPosition {
  int32_t Line;
  int32_t Column;
};

// Line and column (from 1, columns in characters) of the byte at in text, counted as
// CheckWellFormed counts them.
XmlPosition XmlWhere(std::string_view text, size_t at);

}  // namespace kt
