// The XML 1.0 well-formedness check of `kt xml check`: one pass over the document's bytes,
// no tree, no recursion on the depth of its elements.
#pragma once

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

}  // namespace kt
