/*
 * Streams the published properties of objects in a tagged binary form and loads them back. A
 * process-wide registry maps each class to a property table, and both directions look properties
 * up there by walking the class's parents. The writer emits a name followed by a tagged value,
 * leaving out properties that match the ancestor or a default, so a loaded object keeps what it
 * already had for those. Names with no table entry go through the object's DefineProperties, which
 * calls back into the same writer or reader. Collections recurse: each item is a list of
 * properties closed by its own end mark.
 */
#include <doZeraDazivod23/platform/rtl/ComponentStreams.h>

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <doZeraDazivod23/platform/winapi/CodePages.h>

namespace rtl {

namespace {

// --- Published-property tables ---------------------------------------------

struct PropertyRegistry {
  std::mutex Lock;
  // Tables are immutable once stored and shared by pointer, so a lookup needs Lock only while it
  // copies the pointer, not while it scans the entries.
  std::map<TClass, std::shared_ptr<const std::vector<TPropInfo>>> Tables;
};

PropertyRegistry& Registry() {
  // Built on the first call, so classes can register from static initialisers in whatever order
  // those run.
  static PropertyRegistry registry;
  return registry;
}

// Returns null for a class that registered nothing; callers go on to its parent.
std::shared_ptr<const std::vector<TPropInfo>> OwnTable(TClass cls) {
  auto& r = Registry();
  std::lock_guard guard(r.Lock);
  auto it = r.Tables.find(cls);
  return it == r.Tables.end() ? nullptr : it->second;
}

[[noreturn]] void InvalidValue() {
  throw EReadError(u"Invalid property value");
}
[[noreturn]] void ReadPastEnd() {
  throw EReadError(u"Stream read error");
}  // as ReadBuffer

bool IsAscii(const String& s) {
  for (char16_t c : s)
    if (c >= 0x80) return false;
  return true;
}

// UTF-8 cannot hold a surrogate that is not half of a pair: such text is kept as UTF-16.
bool HasUnpairedSurrogate(const String& s) {
  const std::u16string_view text(s);
  for (size_t i = 0; i < text.size();) {
    const TUtf16Step step = Utf16Step(text.substr(i));
    if (!step.Valid) return true;
    i += step.Length;
  }
  return false;
}

// The first try assumes that one UTF-16 unit per byte is enough room. A result of 0 can mean the
// buffer was too small, so the needed size is then asked for and the conversion repeated; if that
// fails too, the text is empty. Empty input returns early because the API treats a length of zero
// as an error.
String AnsiToText(const AnsiString& bytes) {
  if (bytes.empty()) return {};
  int n = static_cast<int>(bytes.size());
  String text(bytes.size(), u'\0');
  int got = winapi::MultiByteToWideChar(winapi::CP_ACP, 0, bytes.data(), n, text.data(), n);
  if (got == 0) {
    got = winapi::MultiByteToWideChar(winapi::CP_ACP, 0, bytes.data(), n, nullptr, 0);
    text.assign(static_cast<size_t>(got), u'\0');
    if (got > 0)
      got = winapi::MultiByteToWideChar(winapi::CP_ACP, 0, bytes.data(), n, text.data(), got);
  }
  text.resize(static_cast<size_t>(got));
  return text;
}

// Used in both directions: WriteIdent turns a name into its one-byte tag, ignoring ASCII case, and
// ReadIdent turns the tag into the spelling given here. An identifier written as "TRUE" therefore
// comes back as "True".
struct SpecialIdent {
  const char16_t* Name;
  TValueType Value;
};
constexpr SpecialIdent kSpecialIdents[] = {{u"False", TValueType::vaFalse},
                                           {u"True", TValueType::vaTrue},
                                           {u"nil", TValueType::vaNil},
                                           {u"Null", TValueType::vaNull}};

// Nesting of collections inside collection items that the reader follows.
constexpr int kMaxDepth = 256;

}  // namespace

// Replaces the class's whole table, with no merging. GetPublishedProperties and
// FindPublishedProperty hand out raw pointers into the tables, so a class must not be registered
// again while such pointers are in use.
void RegisterPublishedProperties(TClass cls, std::vector<TPropInfo> properties) {
  auto table = std::make_shared<const std::vector<TPropInfo>>(std::move(properties));
  auto& r = Registry();
  std::lock_guard guard(r.Lock);
  r.Tables[cls] = std::move(table);
}

// Lists the root class's properties first. For C derived from B derived from A, the chain is
// collected as C, B, A and walked backwards, giving A, B, C; this is the order WriteProperties
// streams them in.
std::vector<const TPropInfo*> GetPublishedProperties(TClass cls) {
  std::vector<TClass> chain;
  for (TClass c = cls; c != nullptr; c = c->Parent) chain.push_back(c);
  std::vector<const TPropInfo*> result;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (auto table = OwnTable(*it))
      for (const TPropInfo& p : *table) result.push_back(&p);
  return result;
}

// The search starts at the class itself, so a property it declares again hides the parent's entry
// of the same name.
const TPropInfo* FindPublishedProperty(TClass cls, std::u16string_view name) {
  for (TClass c = cls; c != nullptr; c = c->Parent)
    if (auto table = OwnTable(c))
      for (const TPropInfo& p : *table)
        if (AsciiSameText(p.Name, name)) return &p;
  return nullptr;
}

// --- TWriter ---------------------------------------------------------------

void TWriter::DefineProperty(const String& name, const TReaderProc&, const TWriterProc& writeData,
                             bool hasData) {
  // The name goes out only together with its data: a name with no value after it would make the
  // reader take the next name for the value.
  if (hasData && writeData) {
    WritePropName(name);
    writeData(*this);
  }
}

void TWriter::WriteValue(TValueType value) {
  auto byte = static_cast<uint8_t>(value);
  WriteBytes(&byte, 1);
}

// Picks the narrowest form that holds the value: 100 takes one byte, 200 is over 127 and becomes
// vaInt16 with bytes C8 00, and 100000 becomes vaInt32 with bytes A0 86 01 00. Shifting the bytes
// out keeps the low byte first on any host.
void TWriter::WriteInteger(int32_t value) {
  if (value >= INT8_MIN && value <= INT8_MAX) {
    WriteValue(TValueType::vaInt8);
    auto v = static_cast<int8_t>(value);
    WriteBytes(&v, 1);
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    WriteValue(TValueType::vaInt16);
    auto v = static_cast<uint16_t>(value);
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    WriteBytes(b, 2);
  } else {
    WriteValue(TValueType::vaInt32);
    auto v = static_cast<uint32_t>(value);
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    WriteBytes(b, 4);
  }
}

// Values that fit 32 bits share the compact forms, so vaInt64 appears only for those outside that
// range. ReadInteger relies on this when it refuses the tag.
void TWriter::WriteInteger(int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) {
    WriteInteger(static_cast<int32_t>(value));
    return;
  }
  WriteValue(TValueType::vaInt64);
  auto v = static_cast<uint64_t>(value);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  WriteBytes(b, 8);
}

void TWriter::WriteBoolean(bool value) {
  WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteLength(size_t length) {
  // ReadLength takes the four bytes as a signed number and rejects negative ones, so a longer
  // length could not be read back.
  if (length > static_cast<size_t>(INT32_MAX)) throw EWriteError(u"Stream write error");
  auto v = static_cast<uint32_t>(length);
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  WriteBytes(b, 4);
}

// Only ASCII goes under the ANSI tags, because the reader decodes those by the system code page.
// 255 characters still use the one-byte length; 256 need vaLString. Other text takes the smaller
// encoding, with ties going to UTF-16: "é" is two bytes either way and is stored wide, while "aé"
// is three bytes against four and is stored as UTF-8.
void TWriter::WriteString(const String& value) {
  if (IsAscii(value)) {
    std::string bytes(value.begin(), value.end());
    if (bytes.size() <= 255) {
      WriteValue(TValueType::vaString);
      auto len = static_cast<uint8_t>(bytes.size());
      WriteBytes(&len, 1);
    } else {
      WriteValue(TValueType::vaLString);
      WriteLength(bytes.size());
    }
    WriteBytes(bytes.data(), bytes.size());
    return;
  }
  std::string utf8 = StringToUtf8(value);
  if (utf8.size() < value.size() * 2 && !HasUnpairedSurrogate(value)) {
    WriteValue(TValueType::vaUTF8String);
    WriteLength(utf8.size());
    WriteBytes(utf8.data(), utf8.size());
    return;
  }
  WriteValue(TValueType::vaWString);
  // The length counts UTF-16 units, not bytes; ReadString matches this by passing a unit size of
  // 2.
  WriteLength(value.size());
  std::string wide(value.size() * 2, '\0');
  for (size_t i = 0; i < value.size(); ++i) {
    wide[2 * i] = static_cast<char>(value[i] & 0xFF);
    wide[2 * i + 1] = static_cast<char>(value[i] >> 8);
  }
  WriteBytes(wide.data(), wide.size());
}

void TWriter::WriteStr(const String& value) {
  std::string utf8 = StringToUtf8(value);
  // The length prefix is one byte and there is no tag, so the limit is 255 UTF-8 bytes, which
  // non-ASCII names reach in fewer characters.
  if (utf8.size() > 255) throw EWriteError(u"Name too long for the stream: " + value);
  auto len = static_cast<uint8_t>(utf8.size());
  WriteBytes(&len, 1);
  WriteBytes(utf8.data(), utf8.size());
}

void TWriter::WriteIdent(const String& ident) {
  for (const auto& special : kSpecialIdents) {
    if (AsciiSameText(ident, special.Name)) {
      WriteValue(special.Value);
      return;
    }
  }
  WriteValue(TValueType::vaIdent);
  WriteStr(ident);
}

void TWriter::WriteCollection(const TCollectionAccess& collection) {
  WriteValue(TValueType::vaCollection);
  TPersistent* ancestor = FAncestor;
  // Items are not matched with items of the ancestor, so their properties are weighed against
  // defaults alone. The ancestor is put back on both exits, since the properties after this
  // collection still need it.
  FAncestor = nullptr;
  try {
    int count = collection.Count();
    for (int i = 0; i < count; ++i) {
      WriteListBegin();
      WriteProperties(collection.Item(i));
      WriteListEnd();
    }
  } catch (...) {
    FAncestor = ancestor;
    throw;
  }
  FAncestor = ancestor;
  // Closes the collection itself, after each item has closed its own list. An empty collection is
  // thus the tag followed directly by this mark.
  WriteListEnd();
}

bool TWriter::IsStored(TPersistent& instance, const TPropInfo& info) {
  // Comparing entries by address, not by name, ensures that the getter also suits the ancestor: a
  // class that redeclares the name has a different entry.
  bool ancestorHas =
      FAncestor != nullptr && FindPublishedProperty(FAncestor->ClassType(), info.Name) == &info;
  if (info.Kind == TPropKind::pkCollection) {
    TCollectionAccess mine = info.Collection(instance);
    if (!ancestorHas) return mine.Count() > 0;
    // Collections equal their ancestor's when they stream to the same bytes.
    TCollectionAccess theirs = info.Collection(*FAncestor);
    TMemoryStream a, b;
    TWriter wa(a), wb(b);
    wa.WriteCollection(mine);
    wb.WriteCollection(theirs);
    return a.Size() != b.Size() ||
           std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(a.Size())) != 0;
  }
  TPropValue value = info.Get(instance);
  // An ancestor's value takes precedence over the default. With a default of 0, an ancestor at 5
  // and a value of 0, the property is written, since an object starting from the ancestor's state
  // would otherwise stay at 5.
  if (ancestorHas) return value != info.Get(*FAncestor);
  if (info.Default) return value != *info.Default;
  if (info.Kind == TPropKind::pkString) return !std::get<String>(value).empty();
  return true;
}

// Writes no end mark; the caller must close the list, as WriteCollection does for each item.
void TWriter::WriteProperties(TPersistent& instance) {
  for (const TPropInfo* info : GetPublishedProperties(instance.ClassType())) {
    if (!IsStored(instance, *info)) continue;
    WritePropName(info->Name);
    switch (info->Kind) {
      case TPropKind::pkInteger:
        WriteInteger(std::get<int32_t>(info->Get(instance)));
        break;
      case TPropKind::pkBoolean:
        WriteBoolean(std::get<bool>(info->Get(instance)));
        break;
      case TPropKind::pkString:
        WriteString(std::get<String>(info->Get(instance)));
        break;
      case TPropKind::pkIdent:
        WriteIdent(std::get<String>(info->Get(instance)));
        break;
      case TPropKind::pkCollection:
        WriteCollection(info->Collection(instance));
        break;
    }
  }
  instance.DefineProperties(*this);
}

// --- TReader ---------------------------------------------------------------

void TReader::DefineProperty(const String& name, const TReaderProc& readData, const TWriterProc&,
                             bool) {
  // The flag lets only the first matching definition read, because the value has then been
  // consumed from the stream.
  if (!FPropHandled && readData && AsciiSameText(name, FPropName)) {
    FPropHandled = true;
    readData(*this);
  }
}

void TReader::ReadBytes(void* data, size_t count) {
  if (count > 0) FStream.ReadBuffer(data, static_cast<int64_t>(count));
}

// Checks the claimed length against what is left before the caller allocates for it. With a unit
// size of 2, a length of 1000 needs 2000 bytes and is refused if 1500 remain. The product is taken
// in 64 bits so that it cannot overflow.
size_t TReader::ReadLength(size_t unitSize) {
  uint8_t b[4];
  ReadBytes(b, 4);
  int32_t length = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (uint32_t{b[1]} << 8) |
                                        (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24));
  if (length < 0) InvalidValue();
  int64_t left = FStream.Size() - FStream.Position();
  if (static_cast<int64_t>(length) * static_cast<int64_t>(unitSize) > left) ReadPastEnd();
  return static_cast<size_t>(length);
}

TValueType TReader::ReadValue() {
  uint8_t byte;
  ReadBytes(&byte, 1);
  if (byte > static_cast<uint8_t>(TValueType::vaDouble)) InvalidValue();
  return static_cast<TValueType>(byte);
}

// Peeks by reading the tag and stepping back one byte, so the stream has to support seeking.
TValueType TReader::NextValue() {
  TValueType value = ReadValue();
  FStream.Seek(-1, TSeekOrigin::soCurrent);
  return value;
}

void TReader::CheckValue(TValueType value) {
  if (ReadValue() != value) InvalidValue();
}

// Each payload is cast to the signed type of its own width before it widens, which keeps the sign:
// the vaInt8 byte FE gives -2, not 254.
int64_t TReader::ReadInt64() {
  uint8_t b[8] = {};
  switch (ReadValue()) {
    case TValueType::vaInt8:
      ReadBytes(b, 1);
      return static_cast<int8_t>(b[0]);
    case TValueType::vaInt16:
      ReadBytes(b, 2);
      return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
    case TValueType::vaInt32: {
      ReadBytes(b, 4);
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v |= uint32_t{b[i]} << (8 * i);
      return static_cast<int32_t>(v);
    }
    case TValueType::vaInt64: {
      ReadBytes(b, 8);
      uint64_t v = 0;
      for (int i = 0; i < 8; ++i) v |= uint64_t{b[i]} << (8 * i);
      return static_cast<int64_t>(v);
    }
    default:
      InvalidValue();
  }
}

int32_t TReader::ReadInteger() {
  // Refused by tag, even if the number would fit; the cast below therefore never loses bits.
  if (NextValue() == TValueType::vaInt64) InvalidValue();
  return static_cast<int32_t>(ReadInt64());
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
    case TValueType::vaTrue:
      return true;
    case TValueType::vaFalse:
      return false;
    default:
      InvalidValue();
  }
}

AnsiString TReader::ReadAnsiBytes() {
  size_t length;
  switch (ReadValue()) {
    case TValueType::vaString: {
      uint8_t len;
      ReadBytes(&len, 1);
      length = len;
      break;
    }
    case TValueType::vaLString:
      length = ReadLength(1);
      break;
    default:
      InvalidValue();
  }
  AnsiString bytes(length, '\0');
  ReadBytes(bytes.data(), length);
  return bytes;
}

String TReader::ReadString() {
  // Only peeks, because ReadAnsiBytes consumes the tag itself; the other two branches have to
  // consume it before reading their length.
  switch (NextValue()) {
    case TValueType::vaString:
    case TValueType::vaLString:
      return AnsiToText(ReadAnsiBytes());
    case TValueType::vaUTF8String: {
      ReadValue();
      std::string utf8(ReadLength(1), '\0');
      ReadBytes(utf8.data(), utf8.size());
      return Utf8ToString(utf8);
    }
    case TValueType::vaWString: {
      ReadValue();
      size_t length = ReadLength(2);
      std::string bytes(length * 2, '\0');
      ReadBytes(bytes.data(), bytes.size());
      String text(length, u'\0');
      for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
      return text;
    }
    default:
      InvalidValue();
  }
}

String TReader::ReadStr() {
  uint8_t len;
  ReadBytes(&len, 1);
  std::string utf8(len, '\0');
  ReadBytes(utf8.data(), len);
  return Utf8ToString(utf8);
}

String TReader::ReadIdent() {
  TValueType value = ReadValue();
  if (value == TValueType::vaIdent) return ReadStr();
  for (const auto& special : kSpecialIdents)
    if (special.Value == value) return special.Name;
  InvalidValue();
}

void TReader::ReadCollectionItems(const TCollectionAccess& collection) {
  // Existing items are dropped only when the stream brings new ones; an empty list leaves the
  // collection as it was.
  if (!EndOfList()) collection.Clear();
  while (!EndOfList()) {
    // Older streams put an item's position before its list; it is not used.
    switch (NextValue()) {
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
        ReadInteger();
        break;
      default:
        break;
    }
    TPersistent& item = collection.Add();
    ReadListBegin();
    ReadProperties(item);
    ReadListEnd();
  }
  ReadListEnd();
}

void TReader::ReadCollection(const TCollectionAccess& collection) {
  CheckValue(TValueType::vaCollection);
  // Nested collections come back here through ReadProperties and ReadProperty, so the limit bounds
  // the call stack whatever the stream contains. FDepth is lowered on failure too, keeping the
  // count right for a reader that is used further.
  if (FDepth >= kMaxDepth) throw EReadError(u"Collections nested too deeply");
  ++FDepth;
  try {
    ReadCollectionItems(collection);
  } catch (...) {
    --FDepth;
    throw;
  }
  --FDepth;
}

// Tries the published tables first, then offers the name to the object's DefineProperties. The
// value must be consumed by one of them, as the next property's name follows directly after it.
void TReader::ReadProperty(TPersistent& instance) {
  String name = ReadStr();
  if (const TPropInfo* info = FindPublishedProperty(instance.ClassType(), name)) {
    switch (info->Kind) {
      case TPropKind::pkInteger:
        info->Set(instance, TPropValue(ReadInteger()));
        return;
      case TPropKind::pkBoolean: {
        // Booleans are enumerations: their names are read as well.
        bool value;
        if (NextValue() == TValueType::vaIdent) {
          String ident = ReadIdent();
          if (AsciiSameText(ident, u"True"))
            value = true;
          else if (AsciiSameText(ident, u"False"))
            value = false;
          else
            InvalidValue();
        } else {
          value = ReadBoolean();
        }
        info->Set(instance, TPropValue(value));
        return;
      }
      case TPropKind::pkString:
        info->Set(instance, TPropValue(ReadString()));
        return;
      case TPropKind::pkIdent:
        info->Set(instance, TPropValue(ReadIdent()));
        return;
      case TPropKind::pkCollection:
        ReadCollection(info->Collection(instance));
        return;
    }
  }
  // A callback run by DefineProperties may itself read an object's properties and so re-enter this
  // method. Saving the pending name and flag keeps the inner call from disturbing the outer one.
  String saved = std::move(FPropName);
  bool savedHandled = FPropHandled;
  FPropName = name;
  FPropHandled = false;
  try {
    instance.DefineProperties(*this);
  } catch (...) {
    FPropName = std::move(saved);
    FPropHandled = savedHandled;
    throw;
  }
  // Taken before the restore below overwrites it with the outer property's flag.
  bool handled = FPropHandled;
  FPropName = std::move(saved);
  FPropHandled = savedHandled;
  // Nothing consumed the value, so the stream stands at it and not at a name; reading cannot go on
  // from there.
  if (!handled) throw EReadError(u"Property " + name + u" does not exist");
}

void TReader::ReadProperties(TPersistent& instance) {
  while (!EndOfList()) ReadProperty(instance);
}

}  // namespace rtl
