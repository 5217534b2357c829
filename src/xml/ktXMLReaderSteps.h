// The strict reader's steps: the tag scanner, the item makers and the unrolled descent of
// ReadRootItem, each on the reader it is given (not exported). Defined in ktXMLReader.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/xml/ktXML.h>

namespace ktxml {
class ItemSlab;
}

struct TktXMLReader::Steps {
  // A tag as its bytes: the name, and the attribute text after the first blank (one
  // trailing blank dropped; Text is null without a blank). They lie in the read-ahead
  // buffer or in FTag and stay valid until the next read.
  struct TagBytes {
    const char* Name;
    size_t NameLength;
    const char* Text;
    size_t TextLength;
  };
  // ReadItem without decoding: the tag's bytes, with the text content appended to value.
  static void ReadTag(TktXMLReader& r, TagBytes& tag, rtl::String& value);
  // Splits the tag at its first blank into name and text (after dropping one trailing blank)
  // and notes whether the text may hold the unload marker; mayMark false says the caller's
  // scan already ruled it out.
  static void SplitTag(TktXMLReader& r, const char* tag, size_t length, TagBytes& parts,
                       bool mayMark);
  // Attribute text decoded by the file format: Windows-1252 in old files, else UTF-8. The
  // second form writes to out, which has room for count units, and returns those written.
  static void DecodeText(const TktXMLReader& r, rtl::String& out, const char* bytes, size_t count);
  static size_t DecodeText(const TktXMLReader& r, char16_t* out, const char* bytes, size_t count);
  // The tag's attribute text decoded into text, which is returned.
  static const rtl::String& DecodedText(const TktXMLReader& r, const TagBytes& tag,
                                        rtl::String& text);
  // ReadRootItem: the element's own tag, then its children until its end tag.
  static bool ReadRoot(TktXMLReader& r, TktXMLItem& item, bool readChildren);
  // The steps of ReadRoot, on the state of one call (defined with the reader).
  struct RootRead;
  enum class OwnTag { EndTag, Closed, Open };
  // Reads the given item's own tag into it; Open when its children follow.
  static OwnTag ReadOwnTag(TktXMLReader& r, RootRead& read);
  // Closes the innermost open element at an end tag (or the end of the stream), which must
  // match its name; true when that was the given item.
  static bool CloseInnermost(TktXMLReader& r, RootRead& read, const TagBytes& tag);
  // The rest of closing the innermost open element once its end tag matched and its value
  // is set: its children, the marker, and the hand-over to its parent. True when that was the
  // given item.
  static bool CloseMatched(RootRead& read);
  // Hands a completed child to the innermost open element.
  static void AddChild(RootRead& read, TktXMLItem* child);
  // One tag of ReadRootItem's loop on the buffer where it stands, for the common shapes: a
  // start tag (with a leaf's text and end tag when they follow in the buffer) or the end tag
  // of the innermost element, spelt as its start tag, with only blanks before it. Anything
  // else is left to the general steps: Step::None, with nothing consumed.
  enum class Step { None, Next, Done };
  static Step FastStep(TktXMLReader& r, RootRead& read);
  // Swaps the element out when it carries the unload marker and children are not read.
  static void FinishElement(RootRead& read, TktXMLItem* element, int64_t start, bool mayMark);
  // Reads through the subtree of a marked start tag without keeping it; returns its item,
  // swapped out.
  static TktXMLItem* SkipMarkedSubtree(TktXMLReader& r, RootRead& read, const TagBytes& tag,
                                       int64_t start);
  // A new item of the tag's name and text with room for valueUnits more units after them in
  // its cell, at room; room is null when the cell would be too large for a block and the item
  // and its texts are on the heap.
  static TktXMLItem* NewTagItem(TktXMLReader& r, ktxml::ItemSlab& slab, const TagBytes& tag,
                                size_t valueUnits, char16_t*& room);
  // A new child of the tag's name and text and the value, in one cell of the slab.
  static TktXMLItem* NewItem(TktXMLReader& r, ktxml::ItemSlab& slab, const TagBytes& tag,
                             const rtl::String& value);
  // The same for a leaf, with its text content (bytes as the readers keep them) as its value.
  static TktXMLItem* NewItem(TktXMLReader& r, ktxml::ItemSlab& slab, const TagBytes& tag,
                             const uint8_t* content, size_t contentBytes);
  // Reads through the children of an open element without keeping them; returns the end
  // tag's name (empty at the end of the stream) and puts the text before it into value.
  static rtl::String SkipElement(TktXMLReader& r, rtl::String& value);
};
