// Component streaming: the binary property format of persistent objects. A TWriter writes
// typed values (lists, integers, Booleans, strings, identifiers, collections) to a stream and
// a TReader reads them back; an object's published properties come from a per-class table,
// and DefineProperties adds properties with read and write procedures of their own.
//
// Format: each value is one byte of TValueType followed by its data, little-endian. A list
// is vaList, values, vaNull. A property is its name as a short string (one length byte, then
// the UTF-8 bytes) followed by its value. A collection is vaCollection, then for each item
// vaList, the item's properties, vaNull, and a closing vaNull.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <doZeraDazivod23/platform/Export.h>
#include <doZeraDazivod23/platform/rtl/Exceptions.h>
#include <doZeraDazivod23/platform/rtl/Persistent.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/Strings.h>

namespace rtl {

enum class TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

class TReader;
class TWriter;

using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;

// What streaming needs of a collection: its items in order, and emptying and growing it
// while it is read.
struct KT_PLATFORM_API TCollectionAccess {
  std::function<int()> Count;
  std::function<TPersistent&(int index)> Item;
  std::function<void()> Clear;
  std::function<TPersistent&()> Add;
};

// Published properties. Identifiers (enumerations) are held as their names.
enum class TPropKind { pkInteger, pkBoolean, pkString, pkIdent, pkCollection };
using TPropValue = std::variant<int32_t, bool, String>;

struct KT_PLATFORM_API TPropInfo {
  String Name;
  TPropKind Kind;
  std::function<TPropValue(TPersistent&)> Get;
  std::function<void(TPersistent&, const TPropValue&)> Set;
  std::function<TCollectionAccess(TPersistent&)> Collection;  // pkCollection only
  // The value that is not written. None: always written, except that a string without a
  // default is not written when empty and a collection not when it has no items.
  std::optional<TPropValue> Default;
};

// Adds a class's own published properties (its parents' are registered for the parents).
// Registering a class again replaces its table.
KT_PLATFORM_API void RegisterPublishedProperties(TClass cls, std::vector<TPropInfo> properties);
// The published properties of a class, its ancestors' first; pointers stay valid until the
// class is registered again.
KT_PLATFORM_API std::vector<const TPropInfo*> GetPublishedProperties(TClass cls);
// The published property of that name (ASCII letters compared case-insensitively), or null.
KT_PLATFORM_API const TPropInfo* FindPublishedProperty(TClass cls, std::u16string_view name);

// Table builders for a class T derived from TPersistent, over a field or a getter and setter.
template <class T>
TPropInfo IntegerProperty(String name, std::function<int32_t(T&)> get,
                          std::function<void(T&, int32_t)> set,
                          std::optional<int32_t> def = std::nullopt) {
  TPropInfo p{std::move(name), TPropKind::pkInteger, nullptr, nullptr, nullptr, std::nullopt};
  p.Get = [get](TPersistent& o) { return TPropValue(get(static_cast<T&>(o))); };
  p.Set = [set](TPersistent& o, const TPropValue& v) {
    set(static_cast<T&>(o), std::get<int32_t>(v));
  };
  if (def) p.Default = TPropValue(*def);
  return p;
}

template <class T>
TPropInfo IntegerProperty(String name, int32_t T::*field,
                          std::optional<int32_t> def = std::nullopt) {
  return IntegerProperty<T>(
      std::move(name), [field](T& o) { return o.*field; },
      [field](T& o, int32_t v) { o.*field = v; }, def);
}

template <class T>
TPropInfo BooleanProperty(String name, std::function<bool(T&)> get,
                          std::function<void(T&, bool)> set,
                          std::optional<bool> def = std::nullopt) {
  TPropInfo p{std::move(name), TPropKind::pkBoolean, nullptr, nullptr, nullptr, std::nullopt};
  p.Get = [get](TPersistent& o) { return TPropValue(get(static_cast<T&>(o))); };
  p.Set = [set](TPersistent& o, const TPropValue& v) {
    set(static_cast<T&>(o), std::get<bool>(v));
  };
  if (def) p.Default = TPropValue(*def);
  return p;
}

template <class T>
TPropInfo BooleanProperty(String name, bool T::*field, std::optional<bool> def = std::nullopt) {
  return BooleanProperty<T>(
      std::move(name), [field](T& o) { return o.*field; }, [field](T& o, bool v) { o.*field = v; },
      def);
}

// kind is pkString or pkIdent.
template <class T>
TPropInfo TextProperty(TPropKind kind, String name, std::function<String(T&)> get,
                       std::function<void(T&, const String&)> set,
                       std::optional<String> def = std::nullopt) {
  TPropInfo p{std::move(name), kind, nullptr, nullptr, nullptr, std::nullopt};
  p.Get = [get](TPersistent& o) { return TPropValue(get(static_cast<T&>(o))); };
  p.Set = [set](TPersistent& o, const TPropValue& v) {
    set(static_cast<T&>(o), std::get<String>(v));
  };
  if (def) p.Default = TPropValue(std::move(*def));
  return p;
}

template <class T>
TPropInfo StringProperty(String name, std::function<String(T&)> get,
                         std::function<void(T&, const String&)> set,
                         std::optional<String> def = std::nullopt) {
  return TextProperty<T>(TPropKind::pkString, std::move(name), std::move(get), std::move(set),
                         std::move(def));
}

template <class T>
TPropInfo StringProperty(String name, String T::*field, std::optional<String> def = std::nullopt) {
  return StringProperty<T>(
      std::move(name), [field](T& o) { return o.*field; },
      [field](T& o, const String& v) { o.*field = v; }, std::move(def));
}

template <class T>
TPropInfo IdentProperty(String name, std::function<String(T&)> get,
                        std::function<void(T&, const String&)> set,
                        std::optional<String> def = std::nullopt) {
  return TextProperty<T>(TPropKind::pkIdent, std::move(name), std::move(get), std::move(set),
                         std::move(def));
}

template <class T>
TPropInfo CollectionProperty(String name, std::function<TCollectionAccess(T&)> access) {
  TPropInfo p{std::move(name), TPropKind::pkCollection, nullptr, nullptr, nullptr, std::nullopt};
  p.Collection = [access](TPersistent& o) { return access(static_cast<T&>(o)); };
  return p;
}

// The common part of reader and writer: the stream and the ancestor that values are
// compared with when writing (an inherited form's original), or null.
class KT_PLATFORM_API TFiler : public TObject {
  RTL_CLASS(TFiler, TObject)
 public:
  explicit TFiler(TStream& stream) : FStream(stream) {}
  TStream& Stream() { return FStream; }
  TPersistent* Ancestor() const { return FAncestor; }
  void SetAncestor(TPersistent* ancestor) { FAncestor = ancestor; }

  // A property that the object streams itself. The writer calls writeData after the name
  // when hasData is true and writeData is set; the reader calls readData when the property
  // being read has this name (ASCII case-insensitive) and readData is set.
  virtual void DefineProperty(const String& name, const TReaderProc& readData,
                              const TWriterProc& writeData, bool hasData) = 0;

 protected:
  TStream& FStream;
  TPersistent* FAncestor = nullptr;
};

class KT_PLATFORM_API TWriter : public TFiler {
  RTL_CLASS(TWriter, TFiler)
 public:
  using TFiler::TFiler;

  void DefineProperty(const String& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;

  void WriteValue(TValueType value);
  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaNull); }
  // The smallest of vaInt8, vaInt16, vaInt32 (and vaInt64 for the 64-bit overload).
  void WriteInteger(int32_t value);
  void WriteInteger(int64_t value);
  void WriteBoolean(bool value);
  // Text of ASCII characters as vaString (up to 255) or vaLString; other text as
  // vaUTF8String when its UTF-8 form is shorter than its UTF-16 form, else as vaWString.
  void WriteString(const String& value);
  // vaFalse, vaTrue, vaNil and vaNull for "False", "True", "nil" and "Null" (any case),
  // else vaIdent. EWriteError for a name longer than 255 UTF-8 bytes.
  void WriteIdent(const String& ident);
  // A short string without value type (property names): EWriteError beyond 255 bytes.
  void WriteStr(const String& value);
  void WritePropName(const String& name) { WriteStr(name); }
  // vaCollection, each item as a list of its properties, the closing vaNull.
  void WriteCollection(const TCollectionAccess& collection);
  // The object's stored published properties, then those of its DefineProperties. Writes
  // no list end. A property is stored when it differs from the ancestor's value (with an
  // ancestor that has the property) or else from its default.
  void WriteProperties(TPersistent& instance);

 private:
  void WriteBytes(const void* data, size_t count) {
    FStream.WriteBuffer(data, static_cast<int64_t>(count));
  }
  void WriteLength(size_t length);
  bool IsStored(TPersistent& instance, const TPropInfo& info);
};

// Reading. Malformed or truncated input raises EReadError: "Invalid property value" for an
// unexpected value type, "Stream read error" for missing bytes or a length beyond the end.
class KT_PLATFORM_API TReader : public TFiler {
  RTL_CLASS(TReader, TFiler)
 public:
  using TFiler::TFiler;

  void DefineProperty(const String& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;

  // The next value type, consumed or not.
  TValueType ReadValue();
  TValueType NextValue();
  bool EndOfList() { return NextValue() == TValueType::vaNull; }
  // Reads a value type and raises unless it is the one given.
  void CheckValue(TValueType value);
  void ReadListBegin() { CheckValue(TValueType::vaList); }
  void ReadListEnd() { CheckValue(TValueType::vaNull); }
  // vaInt8, vaInt16, vaInt32 (and vaInt64 for ReadInt64).
  int32_t ReadInteger();
  int64_t ReadInt64();
  // vaTrue or vaFalse.
  bool ReadBoolean();
  // Any string kind. 8-bit strings (vaString, vaLString) are text in the system's ANSI code
  // page; vaUTF8String is UTF-8 and vaWString UTF-16.
  String ReadString();
  // The bytes of an 8-bit string value (vaString, vaLString), as stored.
  AnsiString ReadAnsiBytes();
  // vaIdent, or the names of vaFalse, vaTrue, vaNil and vaNull.
  String ReadIdent();
  // A short string without value type.
  String ReadStr();
  // Reads vaCollection and its items into the collection, which is cleared first unless
  // the stream holds no items.
  void ReadCollection(const TCollectionAccess& collection);
  // Reads property names and values into the object until the end of the list, which it
  // leaves unread. A name that is neither published nor defined by DefineProperties raises
  // EReadError "Property NAME does not exist".
  void ReadProperties(TPersistent& instance);
  // Reads one property name and its value.
  void ReadProperty(TPersistent& instance);

 private:
  void ReadBytes(void* data, size_t count);
  // A 32-bit length followed by that many units of unitSize bytes, checked against the
  // bytes left in the stream.
  size_t ReadLength(size_t unitSize);
  void ReadCollectionItems(const TCollectionAccess& collection);
  String FPropName;
  bool FPropHandled = false;
  int FDepth = 0;
};

}  // namespace rtl
