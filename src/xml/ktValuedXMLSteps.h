// The tolerant reader's steps: one significant tag, filling an item, making one and handing
// children on, each on the reader it is given; the two reads' loops call them once per tag
// (not exported). Defined in ktValuedXML.cpp.
#pragma once

#include <cstddef>
#include <string_view>

#include <doZeraDazivod23/xml/ktXML.h>

struct TktValuedXMLReader::Steps {
  // The tag IsReadValuedXMLRootItem reads, skipping declarations, doctypes and comments, in
  // FName and FText (double-quoted); returns the collected value (in FPiece or FCollected).
  static std::u16string_view ReadSignificantTag(TktValuedXMLReader& r);
  // Puts what ReadSignificantTag read into item: through SetData for a subclass, in the
  // read's blocks for this very class, beside its cell in block for one of our own.
  static void FillItem(TktValuedXMLReader& r, TktXMLItem& item, std::u16string_view value,
                       ktxml::ItemBlock* own);
  // Whether the tag read is an element's start (IsReadValuedXMLRootItem's result).
  static bool ReadIsStart(const TktValuedXMLReader& r);
  // A new item from CreateItem; own says whether the default one made it just now.
  static TktXMLItem* NewItem(TktValuedXMLReader& r, bool& own, ktxml::ItemBlock*& block);
  // Hands a complete child (childOwn: one of our own) to the open element FOpen[index].
  static void AddChild(TktValuedXMLReader& r, size_t index, TktXMLItem* child, bool childOwn);
  // Gives an element whose end tag has come the children that waited for it.
  static void TakeChildren(TktValuedXMLReader& r, OpenElement& element);
};
