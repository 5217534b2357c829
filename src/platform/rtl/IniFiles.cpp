/*
 * Keeps INI text as ordered sections and keys, and offers it through two kinds of store. Bytes
 * pass through ValidText and Parse into a TIniSections, lookups go to its indexes, and Format
 * turns it back into text for WriteFileBytes. TMemIniFile changes memory and writes its file only
 * in UpdateFile, while TIniFile rewrites the file on every change and updates its memory
 * afterwards. Both check names and values before storing them, so that written text reads back the
 * same. TCustomIniFile builds the integer and boolean access on ReadString and WriteString.
 */
#include <doZeraDazivod23/platform/rtl/IniFiles.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <doZeraDazivod23/platform/rtl/FileReplace.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace rtl {

// --- The sections of a store and their text form -------------------------------------

class TIniSections {
 public:
  // Name keeps the spelling under which the key was first added; a later Set in another letter
  // case replaces only Value.
  struct TKey {
    String Name;
    String Value;
  };
  // Keys holds the order in which keys were added, Index the way to find them. Both must change
  // together, since Index stores positions.
  struct TSection {
    String Name;
    std::vector<TKey> Keys;
    std::unordered_map<String, size_t> Index;  // upper-cased name -> position in Keys
  };

  // The pointer leads into FSections, so adding or erasing a section can invalidate it.
  const TSection* FindSection(const String& name) const {
    auto it = FIndex.find(AsciiUpperCase(name));
    return it == FIndex.end() ? nullptr : &FSections[it->second];
  }

  // Null means that the section or the key is missing. A key with an empty value gives a non-null
  // pointer, so readers return the empty text and not their default.
  const String* Find(const String& section, const String& key) const {
    const TSection* s = FindSection(section);
    if (s == nullptr) return nullptr;
    auto it = s->Index.find(AsciiUpperCase(key));
    return it == s->Index.end() ? nullptr : &s->Keys[it->second].Value;
  }

  // Adds the key, or replaces its value; with keepFirst an existing key stays as it is.
  void Set(const String& section, const String& key, const String& value, bool keepFirst) {
    TSection& s = FindOrAddSection(section);
    // One emplace both looks up and inserts. The position it stores is the one the new key gets,
    // which holds only because push_back follows directly.
    auto [it, added] = s.Index.emplace(AsciiUpperCase(key), s.Keys.size());
    if (added)
      s.Keys.push_back({key, value});
    else if (!keepFirst)
      s.Keys[it->second].Value = value;
  }

  bool EraseSection(const String& name) {
    auto it = FIndex.find(AsciiUpperCase(name));
    if (it == FIndex.end()) return false;
    // Erasing moves the later sections down, so their stored positions go stale: without position
    // 1 of four, 2 and 3 become 1 and 2. Hence the index is built anew.
    FSections.erase(FSections.begin() + static_cast<std::ptrdiff_t>(it->second));
    FIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i)
      FIndex.emplace(AsciiUpperCase(FSections[i].Name), i);
    return true;
  }

  bool DeleteKey(const String& section, const String& key) {
    auto sit = FIndex.find(AsciiUpperCase(section));
    if (sit == FIndex.end()) return false;
    TSection& s = FSections[sit->second];
    auto it = s.Index.find(AsciiUpperCase(key));
    if (it == s.Index.end()) return false;
    // Positions shift here as well, so the key index is rebuilt. A section that loses its last key
    // stays, and Format still writes its header.
    s.Keys.erase(s.Keys.begin() + static_cast<std::ptrdiff_t>(it->second));
    s.Index.clear();
    for (size_t i = 0; i < s.Keys.size(); ++i) s.Index.emplace(AsciiUpperCase(s.Keys[i].Name), i);
    return true;
  }

  const std::vector<TSection>& Sections() const { return FSections; }

  void Clear() {
    FSections.clear();
    FIndex.clear();
  }

  void Parse(std::string_view bytes);
  std::string Format() const;

 private:
  // Headers that differ only in ASCII case, such as "[Main]" and "[MAIN]", share one section under
  // the first spelling. The reference holds only until the next section is added, because the
  // vector may move.
  TSection& FindOrAddSection(const String& name) {
    auto [it, added] = FIndex.emplace(AsciiUpperCase(name), FSections.size());
    if (added) FSections.push_back({name, {}, {}});
    return FSections[it->second];
  }

  // In order of first appearance, which is also the order Format writes.
  std::vector<TSection> FSections;
  // Upper-cased section name -> position in FSections.
  std::unordered_map<String, size_t> FIndex;
};

namespace {

bool IsQuote(char16_t c) {
  return c == u'"' || c == u'\'';
}

// Tabs and other control characters count as blank too, not just the space.
bool IsBlank(char16_t c) {
  return c <= u' ';
}

// The valid part of a file's bytes: after a byte-order mark, up to the first NUL byte or
// malformed sequence, without the line that such a fault cuts.
std::string_view ValidText(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  size_t i = 0;
  while (i < bytes.size()) {
    const TUtf8Step step = Utf8Step(bytes.substr(i));
    if (bytes[i] == '\0' || !step.Valid) {
      // Searches back from the byte before the fault. With "a=1\nb=" and a bad byte at 6, the
      // break is found at 3 and the first four bytes are kept; a fault on the first line leaves
      // nothing.
      const size_t lineEnd = bytes.find_last_of("\r\n", i == 0 ? 0 : i - 1);
      if (i == 0 || lineEnd == std::string_view::npos) return {};
      return bytes.substr(0, lineEnd + 1);
    }
    i += step.Length;
  }
  return bytes;
}

String Unquote(String value) {
  // The length test stops a single quote character from counting as both ends of a pair. Only the
  // outer pair goes, which is what Quote relies on.
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// A value that reading would change (blank edges, or a pair of quotes around it) is
// written in double quotes.
String Quote(const String& value) {
  if (value.empty()) return value;
  const bool blankEdge = IsBlank(value.front()) || IsBlank(value.back());
  // The value 'a', quotes included, is written as "'a'", and Unquote then takes off just the
  // double quotes. Without them, reading would strip the value's own pair.
  const bool quoted = value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
  return blankEdge || quoted ? u"\"" + value + u"\"" : value;
}

bool HasLineBreakOrNul(const String& text) {
  // The explicit length 3 keeps the NUL in the set; taken as a plain literal, the text would end
  // before it.
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != String::npos;
}

// The text must not be empty, as front and back need a character. CheckNames tests for that first.
bool BlankEdged(const String& text) {
  return IsBlank(text.front()) || IsBlank(text.back());
}

// Refuses names that Parse would read differently: ']' ends a header early, '=' ends a key early,
// blank edges are trimmed away, and a leading ';', '#' or '[' turns a key line into a comment or a
// header.
void CheckNames(const String& section, const String& key) {
  if (section.empty() || BlankEdged(section) || HasLineBreakOrNul(section) ||
      section.find(u']') != String::npos)
    throw EIniFileException(u"Invalid section name \"" + section + u"\"");
  if (key.empty() || BlankEdged(key) || HasLineBreakOrNul(key) || key.find(u'=') != String::npos ||
      key.front() == u';' || key.front() == u'#' || key.front() == u'[')
    throw EIniFileException(u"Invalid key name \"" + key + u"\"");
}

// A line break would split the value over two lines, and a NUL would make ValidText drop
// everything from that line on.
void CheckValue(const String& value) {
  if (HasLineBreakOrNul(value)) throw EIniFileException(u"A value cannot hold a line break");
}

// Opens with a shared lock, so the call raises EFOpenError while another stream holds the file
// exclusively.
std::string ReadFileBytes(const String& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const int64_t got = stream.Read(buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

// Writes the text beside the file and renames it over the file once it is on the disk, so
// that neither a failed write nor a crash leaves a half-written store behind. Every failure
// is EFCreateError, with the reason in its message.
void WriteFileBytes(const String& fileName, const std::string& bytes) {
  try {
    WriteFileReplacing(fileName, [&bytes](TStream& stream) {
      stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    });
  } catch (const EOSError& e) {
    throw EFCreateError(e.Message());
  } catch (const EWriteError& e) {
    throw EFCreateError(e.Message());  // a full disk: the store says it could not be made
  }
}

// Clearing comes first, so an unknown section yields an empty list and not the caller's old
// entries.
void FillKeys(const TIniSections& sections, const String& section, TStrings& strings) {
  strings.Clear();
  if (const auto* s = sections.FindSection(section))
    for (const auto& key : s->Keys) strings.Add(key.Name);
}

void FillSections(const TIniSections& sections, TStrings& strings) {
  strings.Clear();
  for (const auto& s : sections.Sections()) strings.Add(s.Name);
}

// A header without keys counts as no section, in line with the key count in
// TCustomIniFile::SectionExists.
bool HasKeys(const TIniSections& sections, const String& section) {
  const auto* s = sections.FindSection(section);
  return s != nullptr && !s->Keys.empty();
}

}  // namespace

// Replaces the whole content. When a key occurs twice in a section, the first one stays, as Set is
// called with keepFirst: "x=1" followed by "X=2" leaves x at 1.
void TIniSections::Parse(std::string_view bytes) {
  Clear();
  // ValidText has to run first, because Utf8ToString decodes without checking whether a sequence
  // is valid.
  const String text = Utf8ToString(ValidText(bytes));
  String current;  // the open section; empty for none
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(u"\r\n", pos);
    if (end == String::npos) end = text.size();
    const String line = Trim(std::u16string_view(text).substr(pos, end - pos));
    pos = end;
    // Takes "\r\n", "\r" or "\n" as one line end.
    if (pos < text.size() && text[pos] == u'\r') ++pos;
    if (pos < text.size() && text[pos] == u'\n') ++pos;

    if (line.empty() || line.front() == u';' || line.front() == u'#') continue;
    if (line.front() == u'[') {
      const size_t close = line.find(u']');
      // Text after ']' is ignored, so "[ a ] b" opens section a. A header with no ']' or a blank
      // name leaves current empty, and the keys below it are skipped until the next usable header.
      const String name = close == String::npos ? String() : Trim(line.substr(1, close - 1));
      if (!name.empty()) FindOrAddSection(name);
      current = name;
      continue;
    }
    // Splitting at the first '=' lets values contain more of them: "k=a=b" gives k the value
    // "a=b".
    const size_t eq = line.find(u'=');
    if (current.empty() || eq == String::npos) continue;
    const String key = Trim(line.substr(0, eq));
    // Trimming before unquoting drops blanks outside the quotes and keeps those inside.
    if (!key.empty()) Set(current, key, Unquote(Trim(line.substr(eq + 1))), true);
  }
}

// Comments and skipped lines of the parsed text do not come back, since only names and values are
// stored. One blank line separates sections.
std::string TIniSections::Format() const {
  String text;
  for (size_t i = 0; i < FSections.size(); ++i) {
    if (i > 0) text += u"\n";
    text += u"[" + FSections[i].Name + u"]\n";
    for (const auto& key : FSections[i].Keys) text += key.Name + u"=" + Quote(key.Value) + u"\n";
  }
  return StringToUtf8(text);
}

// --- TCustomIniFile --------------------------------------------------------------------

TCustomIniFile::TCustomIniFile(String FileName) : FFileName(std::move(FileName)) {}

TCustomIniFile::~TCustomIniFile() = default;

// A missing key, an empty value and text that is no integer all give Default.
int32_t TCustomIniFile::ReadInteger(const String& Section, const String& Ident, int32_t Default) {
  const String text = ReadString(Section, Ident, String());
  int32_t value = 0;
  return !text.empty() && TryStrToInt(text, value) ? value : Default;
}

void TCustomIniFile::WriteInteger(const String& Section, const String& Ident, int32_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

// Any non-zero integer is true. A word such as "yes" is no integer and gives Default.
bool TCustomIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? u"1" : u"0");
}

bool TCustomIniFile::SectionExists(const String& Section) {
  TStringList keys;
  ReadSection(Section, keys);
  return keys.Count() > 0;
}

// Compares names without regard to ASCII case, matching the upper-cased indexes of TIniSections.
bool TCustomIniFile::ValueExists(const String& Section, const String& Ident) {
  TStringList keys;
  ReadSection(Section, keys);
  for (int i = 0; i < keys.Count(); ++i)
    if (AsciiSameText(keys.Get(i), Ident)) return true;
  return false;
}

// --- TMemIniFile -----------------------------------------------------------------------

TMemIniFile::TMemIniFile(const String& FileName)
    : TCustomIniFile(FileName), FSections(std::make_unique<TIniSections>()) {
  // An empty name makes a store that lives in memory only, and a file that does not exist gives an
  // empty one.
  if (!FileName.empty() && FileExists(FileName)) FSections->Parse(ReadFileBytes(FileName));
}

TMemIniFile::~TMemIniFile() = default;

String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  const String* value = FSections->Find(Section, Ident);
  return value != nullptr ? *value : Default;
}

void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  CheckNames(Section, Ident);
  CheckValue(Value);
  FSections->Set(Section, Ident, Value, false);
}

void TMemIniFile::ReadSection(const String& Section, TStrings& Strings) {
  FillKeys(*FSections, Section, Strings);
}

void TMemIniFile::ReadSections(TStrings& Strings) {
  FillSections(*FSections, Strings);
}

void TMemIniFile::EraseSection(const String& Section) {
  FSections->EraseSection(Section);
}

void TMemIniFile::DeleteKey(const String& Section, const String& Ident) {
  FSections->DeleteKey(Section, Ident);
}

bool TMemIniFile::SectionExists(const String& Section) {
  return HasKeys(*FSections, Section);
}

bool TMemIniFile::ValueExists(const String& Section, const String& Ident) {
  return FSections->Find(Section, Ident) != nullptr;
}

void TMemIniFile::UpdateFile() {
  if (!FileName().empty()) WriteFileBytes(FileName(), FSections->Format());
}

String TMemIniFile::Text() const {
  return Utf8ToString(FSections->Format());
}

// Goes through UTF-8 so that the text meets the same limits as file bytes, such as the cut at a
// NUL.
void TMemIniFile::SetText(const String& AText) {
  FSections->Parse(StringToUtf8(AText));
}

void TMemIniFile::LoadFromBytes(std::string_view bytes) {
  FSections->Parse(bytes);
}

void TMemIniFile::Clear() {
  FSections->Clear();
}

// --- TIniFile --------------------------------------------------------------------------

TIniFile::TIniFile(const String& FileName)
    : TCustomIniFile(FileName), FSections(std::make_unique<TIniSections>()) {
  if (FileExists(FileName)) FSections->Parse(ReadFileBytes(FileName));
}

TIniFile::~TIniFile() = default;

String TIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  const String* value = FSections->Find(Section, Ident);
  return value != nullptr ? *value : Default;
}

// Each call copies the store and rewrites the whole file, so many writes in a row cost far more
// than in TMemIniFile.
void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  CheckNames(Section, Ident);
  CheckValue(Value);
  // The file is the store: write a copy, and keep it only once it is on disk.
  TIniSections changed = *FSections;
  changed.Set(Section, Ident, Value, false);
  WriteFileBytes(FileName(), changed.Format());
  *FSections = std::move(changed);
}

void TIniFile::ReadSection(const String& Section, TStrings& Strings) {
  FillKeys(*FSections, Section, Strings);
}

void TIniFile::ReadSections(TStrings& Strings) {
  FillSections(*FSections, Strings);
}

void TIniFile::EraseSection(const String& Section) {
  TIniSections changed = *FSections;
  // With nothing to erase the file is neither rewritten nor created.
  if (!changed.EraseSection(Section)) return;
  WriteFileBytes(FileName(), changed.Format());
  *FSections = std::move(changed);
}

void TIniFile::DeleteKey(const String& Section, const String& Ident) {
  TIniSections changed = *FSections;
  if (!changed.DeleteKey(Section, Ident)) return;
  WriteFileBytes(FileName(), changed.Format());
  *FSections = std::move(changed);
}

bool TIniFile::SectionExists(const String& Section) {
  return HasKeys(*FSections, Section);
}

bool TIniFile::ValueExists(const String& Section, const String& Ident) {
  return FSections->Find(Section, Ident) != nullptr;
}

// Nothing is pending here: each change is on disk before the method that made it returns.
void TIniFile::UpdateFile() {}

}  // namespace rtl
