// The unit ktXML: the XML item tree, attribute escaping, the writer that fixes the file
// format, the strict reader, the document with partial loading and swapping, and the
// tolerant reader for files of other producers.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <doZeraDazivod23/core/ktCoreExceptions.h>
#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>
#include <doZeraDazivod23/platform/rtl/Variants.h>
#include <doZeraDazivod23/xml/ktXMLStorage.h>

// ---------------------------------------------------------------------------------------
// Format settings

// The process-wide number and date formats of attribute values ('.' decimals, "DD.MM.YYYY",
// "hh:mm:ss:zzz", ...), filled by the unit's set-up and released by its tear-down; null
// outside. The typed attribute accessors use the same values also then.
KT_API const rtl::TFormatSettings* ktxXMLFormatSettings();

// ---------------------------------------------------------------------------------------
// Escaping

// Escapes text for an attribute value: NUL becomes a blank; LF, CR, '"', '&', '<' and '>'
// become decimal character references ("&quot;" is normalised to "&#34;"). Never fails.
KT_API rtl::String ktxStrToXML(const rtl::String& text);

// Undoes ktxStrToXML: decodes "&#N;" (decimal, "$"/"0x" hex and "x" hex) to the character
// of N's low 16 bits, and &quot; &amp; &lt; &gt;. Other entities, a final '&' and a
// reference without ';' stay unchanged. A reference whose digits are not an integer raises
// rtl::EConvertError.
KT_API rtl::String ktxXMLToStr(const rtl::String& text);

// A variant as attribute text: integers (Smallint, Integer, Byte) in decimal; Single, Double
// and Currency by FloatToStr and dates as a short date, both in the user's format settings;
// texts (OleStr, String, UnicodeString and variant references to them) escaped with
// ktxStrToXML; Booleans "1" or "0"; every other type the empty string. Never fails.
KT_API rtl::String ktxValueToXML(const rtl::TVariant& value);

// With asUtf8 false, the text unchanged. With asUtf8 true, each character is taken as one
// byte (ISO 8859-1; characters above 255 become '?') and the bytes are decoded as UTF-8, which
// undoes the strict reader's one-character-per-byte text content.
KT_API rtl::WideString ktXMLStrToWStr(const rtl::String& text, bool asUtf8);

// ---------------------------------------------------------------------------------------
// Item tree

// One element: name, attribute text (attributes exactly as in the start tag, values escaped),
// text content and owned children, plus the swap bookkeeping of the document.
// The readers place the items and texts they make side by side in shared blocks, which go
// back to the heap with the last item or text in them; items are still freed one by one,
// with delete or rtl::Free, whoever made them. The children a strict read gave an item, when
// nothing in their subtrees has been moved or given heap memory since, are freed with their
// blocks at once.
class KT_API TktXMLItem : public rtl::TObject {
  RTL_CLASS(TktXMLItem, rtl::TObject)
 public:
  TktXMLItem() = default;
  // Frees the children (iteratively: any depth is safe) and leaves the parent's list.
  ~TktXMLItem() override;

  // Items made with new, of this class or a subclass, take a heap block of their own.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
  // Placement new stays as for any class: the caller owns the memory and destroys the item
  // without delete.
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

  // Frees all children, first to last; an unloadable item becomes not loaded. Name,
  // attribute text, value, offset and data stay.
  void Clear();

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  int32_t GetCount() const { return Count(); }
  // The child at index; rtl::EListError outside 0..Count()-1.
  TktXMLItem* GetItems(int32_t index) const;
  TktXMLItem* Items(int32_t index) const { return GetItems(index); }
  TktXMLItem* operator[](int32_t index) const { return GetItems(index); }

  // A new TktXMLItem (always of this base class) handed to AddItem; returns it.
  TktXMLItem* Add();
  TktXMLItem* Add(const rtl::String& name);
  // Appends item, taking it out of its former parent's list (so re-adding a child of this
  // item moves it to the end). The item becomes owned by this one.
  virtual void AddItem(TktXMLItem* item);
  // AddItem, then moves the item to index (0..Count without it); rtl::EListError beyond.
  void InsertItem(int32_t index, TktXMLItem* item);

  // Index of the first child whose name equals name ignoring case; -1 when none.
  int32_t Find(const rtl::String& name) const;
  // The first child named name (ignoring case), or a new child of that name. Never null.
  TktXMLItem* FindItem(const rtl::String& name);
  // Position of item among the children; -1 when it is not a child.
  int32_t IndexOf(const TktXMLItem* item) const;
  // The topmost ancestor; the item itself when it has no parent.
  TktXMLItem* Root();

  // Sets name, attribute text and value at once.
  virtual void SetData(const rtl::String& name, const rtl::String& text, const rtl::String& value);

  // Attributes, found by name ignoring case at the start of the text or after a blank,
  // outside double-quoted values (a value that holds ` NAME="` never matches).
  // Missing attributes and values without closing quote read as the empty string; values
  // are unescaped with ktxXMLToStr (which raises on a malformed numeric reference).
  rtl::String GetProp(const rtl::String& name) const;
  // GetProp without a copy: a view of the value in the attribute text when it holds no '&'
  // (valid until the item's text next changes), else of the start of buffer, the caller's
  // scratch, into which the value is unescaped (valid until buffer changes). buffer grows to
  // the escaped value's length when shorter and is never shrunk, so that reading many values
  // through one buffer allocates nothing once it is large enough; what it holds past the view
  // is unspecified, also when this raises. A missing attribute or a value without closing
  // quote gives an empty view and leaves buffer alone. Raises as GetProp does.
  std::u16string_view PropView(std::u16string_view name, rtl::String& buffer) const;
  // Replaces the value in place (the name takes this call's spelling) or appends the
  // attribute after one blank; the value is escaped with ktxStrToXML.
  void SetProp(const rtl::String& name, const rtl::String& value);
  bool PropExists(const rtl::String& name) const;
  // Removes the attribute and the one character after it; a no-op when absent.
  void DeleteProp(const rtl::String& name);
  rtl::String Prop(const rtl::String& name) const { return GetProp(name); }
  rtl::String PropAsText(const rtl::String& name) const { return GetProp(name); }
  void SetPropAsText(const rtl::String& name, const rtl::String& value) { SetProp(name, value); }

  // Typed attributes: a missing attribute or text that does not parse reads as the default
  // (false, 0, 0.0, 30 December 1899). Numbers and dates use the XML format settings, never
  // the user's locale. Booleans are written "-1"/"0" and read true for any non-zero number
  // and for "True" in any case. Dates are written "DD.MM.YYYY", with " hh:mm:ss:zzz" unless
  // the time is midnight, and read back to the millisecond. The getters read through
  // PropView: they make no string for a value without references.
  bool GetPropAsBoolean(const rtl::String& name) const;
  void SetPropAsBoolean(const rtl::String& name, bool value);
  int32_t GetPropAsInteger(const rtl::String& name) const;
  void SetPropAsInteger(const rtl::String& name, int32_t value);
  int64_t GetPropAsInt64(const rtl::String& name) const;
  void SetPropAsInt64(const rtl::String& name, int64_t value);
  double GetPropAsFloat(const rtl::String& name) const;
  void SetPropAsFloat(const rtl::String& name, double value);
  rtl::TDateTime GetPropAsDateTime(const rtl::String& name) const;
  void SetPropAsDateTime(const rtl::String& name, rtl::TDateTime value);
  bool PropAsBoolean(const rtl::String& name) const { return GetPropAsBoolean(name); }
  int32_t PropAsInt(const rtl::String& name) const { return GetPropAsInteger(name); }
  void SetPropAsInt(const rtl::String& name, int32_t value) { SetPropAsInteger(name, value); }
  int64_t PropAsInt64(const rtl::String& name) const { return GetPropAsInt64(name); }
  double PropAsFloat(const rtl::String& name) const { return GetPropAsFloat(name); }
  rtl::TDateTime PropAsDateTime(const rtl::String& name) const { return GetPropAsDateTime(name); }

  int64_t GetOffset() const { return FOffset; }
  void SetOffset(int64_t value) { FOffset = value; }
  int64_t Offset() const { return FOffset; }

  void* Data() const { return FData; }
  void SetData(void* data) { FData = data; }
  bool Loaded() const { return FLoaded; }
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  rtl::String Name() const { return rtl::String(FName.View()); }
  void SetName(const rtl::String& value);
  TktXMLItem* Parent() const { return FParent; }
  rtl::String Text() const { return rtl::String(FText.View()); }
  void SetText(const rtl::String& value);
  bool Unloadable() const { return FUnloadable; }
  void SetUnloadable(bool value) { FUnloadable = value; }
  rtl::String Value() const { return rtl::String(FValue.View()); }
  void SetValue(const rtl::String& value);
  // The same texts without a copy, valid until the item's text is next changed or freed.
  std::u16string_view NameView() const { return FName.View(); }
  std::u16string_view TextView() const { return FText.View(); }
  std::u16string_view ValueView() const { return FValue.View(); }

 protected:
  // The children in order; holds no memory until the first child is added and after Clear.
  ktxml::ItemList FItems;

 private:
  friend class TktXMLReader;
  friend class TktValuedXMLReader;
  friend class TktXMLDocument;

  // A new item in one cell of the slab's current block with room for units characters after
  // it, at room; room is null when that is too large for a block and the item is on the heap.
  static TktXMLItem* NewInSlab(ktxml::ItemSlab& slab, size_t units, char16_t*& room);

  // Notes that the read that made this item (if one did) no longer has its tree as made:
  // called before the item's children or texts change (see ktxml::ItemSlab).
  void Spoil() const noexcept {
    if (FInBlock) SpoilRead();
  }
  void SpoilRead() const noexcept;
  // Frees an item whose children are already taken off it, for Clear.
  static void FreeInClear(TktXMLItem* item, ktxml::DropBatch& batch);
  // Takes item out of this item's list (first occurrence) without freeing it.
  void RemoveChild(TktXMLItem* item);
  // 0-based index of the attribute name's first character in FText, or npos.
  size_t FindProp(std::u16string_view name) const;

  // The flags together after the texts: an item takes two cache lines.
  void* FData = nullptr;
  int64_t FOffset = 0;
  TktXMLItem* FParent = nullptr;
  ktxml::ItemText FName;
  ktxml::ItemText FText;
  ktxml::ItemText FValue;
  bool FLoaded = true;
  bool FModified = false;
  bool FUnloadable = false;
  bool FInBlock = false;  // made by a read in one of its blocks (the word before it says which)
};

// ---------------------------------------------------------------------------------------
// Writer

// Writes an item tree in the library's file format through a buffer that reaches the stream
// in pieces of a little more than 4096 bytes. Bytes still buffered when the writer is
// destroyed are lost: every use ends with WriteRootItem.
class KT_API TktXMLWriter : public rtl::TObject {
  RTL_CLASS(TktXMLWriter, rtl::TObject)
 public:
  // The stream is not owned and must outlive the writer.
  explicit TktXMLWriter(rtl::TStream& stream);

  // When true, lines end with CR LF and items are indented by two blanks a level.
  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool value) { FAutoIndent = value; }
  // Where swapped-out subtrees are read back from while they are written; not owned.
  rtl::TStream* TempStream() const { return FTempStream; }
  void SetTempStream(rtl::TStream* value) { FTempStream = value; }

  // Buffers the header line.
  void WriteHeader();
  // Writes the item and its subtree at depth 0 (iteratively) and flushes. Swapped-out
  // subtrees are read back from TempStream when it is set and swapped out again after.
  // Stream errors and read-back format errors pass through.
  void WriteRootItem(TktXMLItem& rootItem);

 protected:
  void WriteLn(const rtl::AnsiString& line);
  // Builds and buffers the start line of item at the indent (in blanks).
  void WriteItem(const TktXMLItem& item, int32_t indent);
  void FlushBuffer();

 private:
  void EndLine();
  void WriteEndLine(const TktXMLItem& item, int32_t indent);

  bool FAutoIndent = false;
  rtl::AnsiString FBuffer;
  rtl::TStream* FStream;
  rtl::TStream* FTempStream = nullptr;
};

// ---------------------------------------------------------------------------------------
// Strict reader

// Reads the library's file format from a stream through a read-ahead buffer of 4 to 64 KiB;
// an rtl::TMemoryStream or rtl::TResourceStream (exactly those classes, whose Read only copies)
// is read where its bytes lie instead. Malformed input raises TktInvalidXMLException
// ("Invalid file format"); stream errors pass.
class KT_API TktXMLReader : public rtl::TObject {
  RTL_CLASS(TktXMLReader, rtl::TObject)
 public:
  // Reads from the stream's current position up to the size it has now. Not owned.
  explicit TktXMLReader(rtl::TStream& stream);
  // Puts the stream right after the last byte consumed (not after the read-ahead).
  ~TktXMLReader() override;

  bool EndOfStream() const { return FPosition >= FSize; }
  // Refills the read-ahead buffer from the stream.
  void ReadBuffer();
  // The next byte; callers check EndOfStream first. A stream that delivers less than its
  // size raises rtl::EReadError.
  uint8_t ReadFromBuffer();
  int64_t Position() const { return FPosition; }
  // Moves the stream and the reader to value and empties the read-ahead buffer.
  void SetPosition(int64_t value);
  int64_t Size() const { return FSize; }
  bool OldFormat() const { return FOldFormat; }

  // Raises TktInvalidXMLException at the current position (the bytes consumed so far).
  [[noreturn]] void RaiseException();
  // Reads the first tag; it must be "?xml". Sets OldFormat for version "1.0" headers
  // without "standalone=".
  void ReadHeader();
  // Reads up to the end of the next tag, skipping comments. Text content before the tag is
  // appended to value, one character per byte, without blanks, tabs or line breaks. At the
  // end of the stream the tag is empty; the end inside a tag or a '<' in a tag raises.
  void ReadItem(rtl::String& name, rtl::String& text, rtl::String& value);
  void ReadItem(rtl::String& name, rtl::String& text);
  // Reads one element with its subtree into item (iteratively: any depth is safe). With
  // readChildren false, items marked unloadable at any depth are swapped out: cleared and
  // left with the offset of their markup. Returns true when the tag read was an end tag or
  // the end of the stream. A mismatched end tag raises; missing end tags at the end of the
  // stream are accepted. On error the completed items stay in the tree.
  bool ReadRootItem(TktXMLItem& item, bool readChildren);

 protected:
  // Bytes available in the buffer before FSize; refills when empty. 0 at the end.
  int64_t Available() {
    if (FBufPos < FBufEnd && FPosition < FSize) {
      int64_t inBuffer = FBufEnd - FBufPos, left = FSize - FPosition;
      return inBuffer < left ? inBuffer : left;
    }
    return Refill();
  }
  const uint8_t* BufferAt() const { return FBufferData + FBufPos; }
  void Consume(int64_t count) {
    FBufPos += static_cast<int32_t>(count);
    FPosition += count;
  }

 private:
  std::unique_ptr<uint8_t[]> FBuffer;    // made on the first read
  const uint8_t* FBufferData = nullptr;  // FBuffer, or the memory stream's bytes
  int32_t FBufferSize = 0;
  int32_t FBufPos = 0;
  int32_t FBufEnd = 0;
  int64_t FPosition = 0;
  int64_t FSize = 0;
  int64_t FTagStart = 0;  // offset of the last tag's '<'; -1 when the last read found none
  int64_t Refill();
  // TktInvalidXMLException with the offset in the stream, and its line and column (counted
  // here by reading the stream again from its start). The reader stays usable after it.
  [[noreturn]] void RaiseAt(int64_t offset);
  // The same at the start of the last tag read (the end when there was none).
  [[noreturn]] void RaiseAtTag();
  // Puts the stream at the reader's position and empties the read-ahead buffer.
  void SetPositionQuietly() noexcept;
  // The steps of the reads (the tag scanner, the item makers and the unrolled descent of
  // ReadRootItem), private to the library.
  struct Steps;

  rtl::TStream* FStream;
  bool FOldFormat = false;
  rtl::AnsiString FTag;            // the tag being collected, reused between calls
  bool FTagMayHoldMarker = false;  // the last tag has ` ld="0"` in some letter case
};

// ---------------------------------------------------------------------------------------
// Document

// Owns a tree and loads and saves it in the library's format. Subtrees of unloadable items
// can stay in the stream of a partial load or be swapped out to a temporary file ("kt"
// prefix, in TempDir or the system's temporary folder) and read back on demand.
class KT_API TktXMLDocument : public rtl::TObject {
  RTL_CLASS(TktXMLDocument, rtl::TObject)
 public:
  TktXMLDocument();
  // Deletes the temporary file, frees every owned stream and the tree.
  ~TktXMLDocument() override;

  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool value) { FAutoIndent = value; }
  const rtl::String& TempDir() const { return FTempDir; }
  void SetTempDir(const rtl::String& value) { FTempDir = value; }
  // The root item: owned, never replaced, never null.
  TktXMLItem* Root() const { return FRoot.get(); }
  bool OldVersion() const { return FOldVersion; }
  // Path of the temporary file while it exists, else empty.
  rtl::String TempFile() const { return FTempFileCreated ? FTempFile : rtl::String(); }

  // Frees every item below the root (the root keeps its name, attribute text and value)
  // and drops all swap data.
  void Clear();
  // Loads the stream from its current position (without partial loading the caller keeps
  // it). With allowPartialLoading, marked subtrees stay in the stream and the document takes
  // the stream over once the load succeeds (it must come from new or rtl::New); when the load
  // raises, the caller keeps it. The root is replaced by the stream's root element.
  void LoadFromStream(rtl::TStream* stream, bool allowPartialLoading);
  // The same with an owning pointer: on a successful partial load it is moved out.
  void LoadFromStream(rtl::Owned<rtl::TStream>& stream, bool allowPartialLoading);
  // Opens the file (others may read, not write) and loads it with partial loading; the file
  // stays open until the swap data is dropped. A failing load closes it.
  void LoadFromFile(const rtl::String& fileName);
  // Writes the whole tree, swapped-out subtrees included, which stay swapped out. The stream
  // must not be one the document holds.
  void SaveToStream(rtl::TStream& stream);
  // Writes the document beside FileName, renames it over FileName (see
  // rtl::WriteFileReplacing: links are replaced where they point, the file keeps its mode)
  // and reloads it with partial loading. On any failure the old file and the document stay
  // as they were, the temporary file is removed and the error passes (a failed rename raises
  // rtl::EOSError).
  void SaveToFile(const rtl::String& fileName);
  // Reads back the children and value of a swapped-out item; nothing for other items.
  void LoadItem(TktXMLItem* item);
  // Swaps a loaded unloadable item's subtree out to the temporary file; nothing otherwise.
  void UnloadItem(TktXMLItem* item);

 protected:
  void CreateTempFile();
  // Deletes the temporary file and frees every stream the document holds.
  void DeleteTempFile();
  // The stream that swapped-out markup is read from, or null.
  rtl::TStream* TempStream() const { return FTempStream; }
  // Takes over a stream to be freed with the swap data; when nothing is swapped to a
  // temporary file it also becomes the temp stream.
  void AdoptStream(rtl::Owned<rtl::TStream> stream);

 private:
  void ResetRoot();

  bool FAutoIndent = false;
  rtl::String FTempDir;
  rtl::String FTempFile;
  bool FTempFileCreated = false;
  rtl::Owned<TktXMLItem> FRoot;
  // FTempStream is the source of a partial load, the temporary file, or a view of both
  // joined (positions below the source's size lie in the source, the rest in the file).
  rtl::TStream* FTempStream = nullptr;
  rtl::Owned<rtl::TStream> FSourceStream;
  rtl::Owned<rtl::TStream> FTempFileStream;
  rtl::Owned<rtl::TStream> FJoinedStream;
  std::vector<rtl::Owned<rtl::TStream>> FAdoptedStreams;
  bool FOldVersion = false;
};

// ---------------------------------------------------------------------------------------
// Tolerant reader and document

// Reads XML of other producers as a stream of items: declarations, doctypes and comments are
// skipped, single-quoted attributes become double-quoted, text content is decoded as UTF-8
// and trimmed, CDATA and empty-element tags come through as items, and any end tag closes
// the innermost open element. It raises no format errors of its own.
class KT_API TktValuedXMLReader : public TktXMLReader {
  RTL_CLASS(TktValuedXMLReader, TktXMLReader)
 public:
  explicit TktValuedXMLReader(rtl::TStream& stream);
  ~TktValuedXMLReader() override;

  // Reads the text before the next tag into value (UTF-8) and the tag into name and text
  // (split at the first blank or CR LF). At the end of the stream all three are empty; a
  // tag cut off by the end of the stream comes whole as the name.
  virtual void ReadValuedItem(rtl::String& name, rtl::String& value, rtl::String& text);
  // Called for a '<' inside a tag, which is then dropped. Raises rtl::EAbstractError here.
  virtual void HandleNestedTagStart();
  // The item for each element read below the first; a TktXMLItem here, in the read's blocks.
  virtual TktXMLItem* CreateItem();

  // Reads the next significant tag (skipping declarations, doctypes and comments) into item
  // through its SetData, with the trimmed text before it as value. True for a start tag;
  // false for an end tag (item holds it) or at the end of the stream.
  bool IsReadValuedXMLRootItem(TktXMLItem& item);
  // Reads the next element with its subtree into item (iteratively: any depth is safe).
  // False when an end tag or the end of the stream came first.
  bool IsReadValuedXMLItem(TktXMLItem& item);

  // Puts b at buffer[count] and counts it, doubling the buffer's length first when full.
  static void AddChar(rtl::AnsiString& buffer, int32_t& count, uint8_t b);
  static bool IsFirstNumberSign(std::u16string_view text) {
    return !text.empty() && text[0] == u'#';
  }
  static bool IsFirstSlash(std::u16string_view text) { return !text.empty() && text[0] == u'/'; }
  static bool IsLastSlash(std::u16string_view text) { return !text.empty() && text.back() == u'/'; }

 private:
  // An element of IsReadValuedXMLItem whose end tag has not come yet.
  struct OpenElement {
    TktXMLItem* Item;
    ktxml::ItemBlock* Block;  // the block of an item of our own (see Own), else null
    size_t Children;          // where its children waiting in FChildren begin
    // Made by CreateItem here and seen by no one else: its texts may lie beside its cell and
    // its children wait in FChildren until it closes, to get their list in one piece.
    bool Own;
    bool Waiting;  // its children still wait (false once some went through AddItem)
  };
  // The steps of the two reads (one significant tag, filling an item, handing children on),
  // private to the library.
  struct Steps;

  rtl::AnsiString FValueBytes;  // scratch of ReadValuedItem, reused between calls
  rtl::AnsiString FTagBytes;
  rtl::String FCollected, FName, FPiece, FText;  // scratch of IsReadValuedXMLRootItem
  // The stacks of IsReadValuedXMLItem, shared by nested calls (each works above where they
  // stood when it began), so that their memory serves every call.
  std::vector<OpenElement> FOpen;
  std::vector<TktXMLItem*> FChildren;
  // The last item the default CreateItem made, until IsReadValuedXMLItem takes it as its own,
  // and the block it lies in (null when not in one).
  TktXMLItem* FMade = nullptr;
  ktxml::ItemBlock* FMadeBlock = nullptr;
  // An item of our own that was made for an end tag and never filled: the default CreateItem
  // hands it out again instead of making a new one.
  TktXMLItem* FSpare = nullptr;
  ktxml::ItemBlock* FSpareBlock = nullptr;
  // The blocks of the items CreateItem makes here and of the texts of items of the base
  // class; what is in them outlives the reader. A ktxml::ItemSlab, which is private to the
  // library, made in place here (Slab()) so that reaching it costs no more than a member.
  static constexpr size_t kSlabBytes = 48;
  alignas(8) unsigned char FSlab[kSlabBytes];
  ktxml::ItemSlab& Slab() noexcept;
};

// A base for documents that walk a foreign file one top-level element at a time: the root's
// start tag is read by InitValuedXMLFile, each child with its subtree by IsReadItem.
class KT_API TktValuedXMLDocument : public TktXMLDocument {
  RTL_CLASS(TktValuedXMLDocument, TktXMLDocument)
 public:
  TktValuedXMLDocument();
  ~TktValuedXMLDocument() override;

  // Drops the swap data, opens the file (others may read, not write), makes the reader with
  // CreateValuedReader, clears the root, calls BeforeReadRoot and reads the root's start tag.
  // Open errors pass; a second call closes the first file.
  void InitValuedXMLFile(const rtl::String& fileName);
  // The root's next child element with its subtree; false at the root's end tag, at the end
  // of the file, and when no file is open.
  bool IsReadItem(TktXMLItem& item);
  // Frees the reader and hands the file to the document, to be freed with its swap data.
  // Does nothing when no file is open.
  void DoneValuedXMLFile();

  // Called after the root is cleared and before its tag is read. Raises rtl::EAbstractError
  // here.
  virtual void BeforeReadRoot();
  // The reader to use on ValuedXMLStream(). Raises rtl::EAbstractError here.
  virtual rtl::Owned<TktValuedXMLReader> CreateValuedReader();

 protected:
  rtl::TStream* ValuedXMLStream() const { return FValuedXMLStream.get(); }
  TktValuedXMLReader* ValuedXMLStreamReader() const { return FValuedXMLStreamReader.get(); }

 private:
  // Declared in this order so that the reader, which positions the stream when it is freed,
  // goes first.
  rtl::Owned<rtl::TStream> FValuedXMLStream;
  rtl::Owned<TktValuedXMLReader> FValuedXMLStreamReader;
};
