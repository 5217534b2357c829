// kt xml: check, format and dump XML files; the XML steps of the tour.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <doZeraDazivod23/core/ktCoreExceptions.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "Arguments.h"
#include "Commands.h"
#include "StreamIO.h"
#include "XmlContent.h"
#include "XmlWellFormed.h"

namespace {

using kt::Args;
using kt::UsageError;

// A tolerant reader that drops a '<' inside a tag, and the document that uses it.
class DropNestedReader : public TktValuedXMLReader {
 public:
  using TktValuedXMLReader::TktValuedXMLReader;
  // The empty body replaces the base class's handling of this case, so nothing here stops the
  // read.
  void HandleNestedTagStart() override {}
};

class TolerantDocument : public TktValuedXMLDocument {
 public:
  void BeforeReadRoot() override {}
  // The reader is built on the document's current stream, so ValuedXMLStream() must already point
  // to one when this is called. The caller receives ownership of the reader.
  rtl::Owned<TktValuedXMLReader> CreateValuedReader() override {
    return rtl::New<DropNestedReader>(*ValuedXMLStream());
  }
};

// The file to read: the one named, or for "-" a temporary copy of standard input, since
// the documents read files that they open themselves.
class InputFile {
 public:
  explicit InputFile(const std::string& name) {
    if (name != "-") {
      FPath = rtl::Utf8ToString(name);
      return;
    }
    kt::RequireStdin();
    std::string pattern = (std::filesystem::temp_directory_path() / "kt-xml-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("no temporary file for standard input");
    ::close(fd);
    FCopy = pattern;
    FPath = rtl::Utf8ToString(pattern);
    try {
      CopyStdin();
    } catch (...) {
      std::filesystem::remove(FCopy);
      throw;
    }
  }
  ~InputFile() {
    if (!FCopy.empty()) std::filesystem::remove(FCopy);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const rtl::String& Path() const { return FPath; }

 private:
  // Piece by piece, so that a long input is never held whole.
  void CopyStdin() {
    rtl::TFileStream copy(FPath, rtl::fmCreate);
    char buffer[65536];
    size_t n;
    // fread returns 0 at the end of input and on an error alike. Without the ferror test after the
    // loop, a broken read would pass for a shorter document.
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
      copy.WriteBuffer(buffer, static_cast<int64_t>(n));
    if (std::ferror(stdin))
      throw rtl::EInOutError("cannot read standard input: " + std::string(std::strerror(errno)));
  }

  std::string FCopy;
  rtl::String FPath;
};

// Reads the whole file with the strict reader into doc.
void LoadStrict(TktXMLDocument& doc, const InputFile& file) {
  // The stream is closed when this function returns, so doc must have taken all it needs from it
  // by then.
  rtl::TFileStream stream(file.Path(), rtl::fmOpenRead | rtl::fmShareDenyWrite);
  doc.LoadFromStream(&stream, false);
}

// Takes off the '/' of empty-element tags that the tolerant reader leaves at the end of the
// name or attribute text of an item without children: the writer closes such tags itself.
void DropEmptyTagSlashes(TktXMLItem& top) {
  std::vector<TktXMLItem*> stack{&top};
  while (!stack.empty()) {
    TktXMLItem* item = stack.back();
    stack.pop_back();
    for (int32_t i = 0; i < item->Count(); ++i) stack.push_back(item->GetItems(i));
    if (item->Count() != 0) continue;
    if (TktValuedXMLReader::IsLastSlash(item->NameView())) {
      item->SetName(rtl::String(item->NameView().substr(0, item->NameView().size() - 1)));
    } else if (TktValuedXMLReader::IsLastSlash(item->TextView())) {
      item->SetText(rtl::String(item->TextView().substr(0, item->TextView().size() - 1)));
    }
  }
}

// Reads the file with the tolerant reader: the root and all its children under it, with the
// text before the root's end tag as its value, as the reader gives each element below it.
void LoadTolerant(TolerantDocument& doc, const InputFile& file) {
  doc.InitValuedXMLFile(file.Path());
  TktXMLItem& root = *doc.Root();
  const bool empty = TktValuedXMLReader::IsLastSlash(root.NameView()) ||
                     TktValuedXMLReader::IsLastSlash(root.TextView());
  while (!empty) {
    auto item = std::make_unique<TktXMLItem>();
    if (!doc.IsReadItem(*item)) {
      if (TktValuedXMLReader::IsFirstSlash(item->NameView())) root.SetValue(item->Value());
      break;
    }
    root.AddItem(item.release());
  }
  doc.DoneValuedXMLFile();
  DropEmptyTagSlashes(root);
}

// Runs work on the input named; an error in reading it is printed as
// "kt: FILE:LINE:COLUMN: Invalid file format (byte OFFSET)" (or "kt: FILE: MESSAGE" where
// no position is known) and gives exit code 1.
template <class F>
int Reading(const std::string& name, F work) {
  // The InputFile lives only as long as work runs, so work must not keep its path: for "-" the
  // temporary copy is deleted on return. Messages use the name as given, not the path of that
  // copy. A std::runtime_error, such as the one for a missing temporary file, is not handled here
  // and goes on to the caller.
  try {
    InputFile file(name);
    return work(file);
  } catch (const TktInvalidXMLException& e) {
    if (e.Offset() >= 0) {
      std::fprintf(stderr, "kt: %s:%d:%d: %s (byte %lld)\n", name.c_str(), e.Line(), e.Column(),
                   e.what(), static_cast<long long>(e.Offset()));
    } else {
      std::fprintf(stderr, "kt: %s: %s\n", name.c_str(), e.what());
    }
  } catch (const rtl::Exception& e) {
    std::fprintf(stderr, "kt: %s: %s\n", name.c_str(), e.what());
  }
  return 1;
}

void AppendJsonString(std::string& out, const rtl::String& text) {
  out += '"';
  for (unsigned char c : rtl::StringToUtf8(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// One JSON object per item of the subtree, in document order, with depths from depth.
void DumpItems(std::string& out, const TktXMLItem& top, int depth) {
  struct Entry {
    const TktXMLItem* Item;
    int Depth;
  };
  // An explicit stack replaces recursion, so deeply nested input cannot exhaust the call stack.
  std::vector<Entry> stack{{&top, depth}};
  while (!stack.empty()) {
    // Copied, not referenced: pop_back and the pushes below would leave a reference dangling.
    Entry e = stack.back();
    stack.pop_back();
    out += "{\"depth\":" + std::to_string(e.Depth) + ",\"name\":";
    AppendJsonString(out, e.Item->Name());
    out += ",\"text\":";
    AppendJsonString(out, e.Item->Text());
    out += ",\"value\":";
    AppendJsonString(out, e.Item->Value());
    out += "}\n";
    // Pushed last to first, so that the first child is popped next. For A with children B and C,
    // the stack gets C, then B; B and everything under it is printed before C.
    for (int i = e.Item->Count() - 1; i >= 0; --i)
      stack.push_back({e.Item->GetItems(i), e.Depth + 1});
  }
}

struct Settings {
  bool Indent = false;
  bool Tolerant = false;
  bool StrictReader = false;
  Args Operands;
};

const kt::Option<Settings> kTolerant{"--tolerant", nullptr, nullptr,
                                     [](Settings& s, const std::string&) { s.Tolerant = true; }};
const kt::Options<Settings> kCheckOptions{
    {"--strict-reader", nullptr, nullptr,
     [](Settings& s, const std::string&) { s.StrictReader = true; }},
};
const kt::Options<Settings> kFormatOptions{
    {"--indent", nullptr, nullptr, [](Settings& s, const std::string&) { s.Indent = true; }},
    kTolerant,
};
const kt::Options<Settings> kDumpOptions{kTolerant};

// The whole input named ("-": standard input) as bytes.
std::string ReadWhole(const std::string& name) {
  if (name == "-") return kt::ReadStdin();
  rtl::TFileStream in(rtl::Utf8ToString(name), rtl::fmOpenRead | rtl::fmShareDenyWrite);
  std::string bytes(static_cast<size_t>(in.Size()), '\0');
  size_t used = 0;
  for (int64_t n;
       used < bytes.size() &&
       (n = in.Read(bytes.data() + used, static_cast<int64_t>(bytes.size() - used))) > 0;)
    used += static_cast<size_t>(n);
  bytes.resize(used);
  // A file that grew meanwhile is read to its end, piece by piece.
  char piece[65536];
  for (int64_t n; (n = in.Read(piece, sizeof piece)) > 0;)
    bytes.append(piece, static_cast<size_t>(n));
  return bytes;
}

// "kt: FILE:LINE:COLUMN: REASON" for a file that is not well formed.
void PrintWellFormedFault(const std::string& name, const TktInvalidXMLException& e) {
  std::fprintf(stderr, "kt: %s:%d:%d: %s\n", name.c_str(), e.Line(), e.Column(),
               rtl::StringToUtf8(e.Reason()).c_str());
}

// One file checked for well-formedness: exit code 0, or 1 with
// "kt: FILE:LINE:COLUMN: REASON" (or "kt: FILE: MESSAGE" when it cannot be read).
int CheckWellFormedFile(const std::string& name) {
  try {
    kt::CheckWellFormed(ReadWhole(name));
    return 0;
  } catch (const TktInvalidXMLException& e) {
    PrintWellFormedFault(name, e);
  } catch (const rtl::Exception& e) {
    std::fprintf(stderr, "kt: %s: %s\n", name.c_str(), e.what());
  }
  return 1;
}

int Check(const Settings& settings) {
  // Every file is checked; one that fails makes the exit code 1.
  int status = 0;
  for (const std::string& name :
       kt::Operands(settings.Operands, 1, SIZE_MAX, "check needs a FILE")) {
    if (!settings.StrictReader) {
      status |= CheckWellFormedFile(name);
      continue;
    }
    status |= Reading(name, [](const InputFile& file) {
      TktXMLDocument doc;
      LoadStrict(doc, file);
      return 0;
    });
  }
  return status;
}

// Makes each line end of text (CR LF, a CR alone, LF) CR LF when crlf, else LF.
void SetLineEnds(std::string& text, bool crlf) {
  if (!crlf) {
    // Only CRs change, and the text can only shrink: in place.
    size_t to = text.find('\r');
    for (size_t at = to; at < text.size();) {
      const size_t end = text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
      text[to++] = '\n';
      at += end;
      const size_t next = std::min(text.find('\r', at), text.size());
      std::memmove(text.data() + to, text.data() + at, next - at);
      to += next - at;
      at = next;
    }
    if (to < text.size()) text.resize(to);
    return;
  }
  // The writer ends its lines with CR LF: only line ends of other kinds need a new copy.
  size_t at = text.find_first_of("\r\n");
  while (at != std::string::npos && text.compare(at, 2, "\r\n") == 0)
    at = text.find_first_of("\r\n", at + 2);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (at = 0; at < text.size();) {
    const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    out.append(text, at, end - at);
    if (end == text.size()) break;
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    out += "\r\n";
  }
  text.swap(out);
}

// A stream that keeps what is written to it.
class StringOutput : public kt::ForwardOutput {
 public:
  std::string Bytes;

 protected:
  void Take(const void* buffer, int64_t count) override {
    Bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
  }
};

// The document in the library's format, with line ends as crlf says.
std::string Written(TktXMLDocument& doc, bool indent, bool crlf) {
  StringOutput out;
  doc.SetAutoIndent(indent);
  doc.SaveToStream(out);
  SetLineEnds(out.Bytes, crlf);
  return std::move(out.Bytes);
}

// Writes OUT only when its content is IN's (XmlContent.h): IN is read by the reader chosen,
// written by the library's writer, and the result walked beside IN. An IN that is not well
// formed is reported as kt xml check reports it; a change of content as
// "kt: IN:LINE:COLUMN: content would change", where it starts in IN.
int Format(const Settings& settings) {
  const bool indent = settings.Indent, tolerant = settings.Tolerant;
  const Args& files = kt::Operands(settings.Operands, 2, 2, "format takes IN and OUT");
  const std::string& name = files[0];
  std::string output;
  const int read = Reading(name, [&](const InputFile& file) {
    // IN whole in memory: walked for its content and, for the strict reader, loaded from
    // there partially, so that items marked unloadable keep their marker when written and
    // are read back where their bytes lie. The document lets go of it before OUT is written.
    rtl::Owned<rtl::TStream> source = rtl::New<rtl::TMemoryStream>();
    auto& memory = static_cast<rtl::TMemoryStream&>(*source);
    memory.LoadFromFile(file.Path());
    const std::string_view input(reinterpret_cast<const char*>(memory.Memory()),
                                 static_cast<size_t>(memory.Size()));
    std::optional<kt::XmlContent> content;
    try {
      content.emplace(input);
    } catch (const TktInvalidXMLException& e) {
      PrintWellFormedFault(name, e);
      return 1;
    }
    TolerantDocument doc;
    if (tolerant) {
      LoadTolerant(doc, file);
    } else {
      memory.SetPosition(0);
      doc.LoadFromStream(source, true);
    }
    output = Written(doc, indent, content->CrLf());
    if (const std::optional<kt::XmlPosition> where = content->FirstDifference(output)) {
      std::fprintf(stderr, "kt: %s:%d:%d: content would change\n", name.c_str(), where->Line,
                   where->Column);
      return 1;
    }
    return 0;
  });
  if (read != 0) return read;
  // OUT may be IN: the new text takes its place only once whole.
  const auto write = [&] {
    kt::WriteOutput(files[1], [&output](rtl::TStream& out) {
      out.WriteBuffer(output.data(), static_cast<int64_t>(output.size()));
    });
  };
  if (files[1] == "-") {
    write();
  } else {
    kt::ForFile(files[1], write);
  }
  return 0;
}

int Dump(const Settings& settings) {
  const bool tolerant = settings.Tolerant;
  const std::string& name = kt::Operands(settings.Operands, 1, 1, "dump takes one FILE")[0];
  return Reading(name, [tolerant](const InputFile& file) {
    std::string out;
    if (tolerant) {
      // The root's start tag, then each top-level item as it is read.
      TolerantDocument doc;
      doc.InitValuedXMLFile(file.Path());
      TktXMLItem root;
      root.SetData(doc.Root()->Name(), doc.Root()->Text(), doc.Root()->Value());
      DumpItems(out, root, 0);
      for (;;) {
        TktXMLItem item;
        if (!doc.IsReadItem(item)) break;
        DumpItems(out, item, 1);
        kt::WriteStdout(out);
        out.clear();
      }
      doc.DoneValuedXMLFile();
    } else {
      TktXMLDocument doc;
      LoadStrict(doc, file);
      DumpItems(out, *doc.Root(), 0);
    }
    kt::WriteStdout(out);
    return 0;
  });
}

struct Subcommand {
  const char* Name;
  const kt::Options<Settings>& Options;
  int (*Run)(const Settings&);
};

const Subcommand kSubcommands[] = {
    {"check", kCheckOptions, Check},
    {"format", kFormatOptions, Format},
    {"dump", kDumpOptions, Dump},
};

// The subcommand args name, and the settings its options give.
const Subcommand& Scan(const Args& args, Settings& settings) {
  if (args.empty()) throw UsageError{"needs a subcommand: check, format or dump"};
  for (const Subcommand& sub : kSubcommands) {
    if (args[0] != sub.Name) continue;
    settings.Operands = kt::ScanOptions(Args(args.begin() + 1, args.end()), sub.Options, settings);
    return sub;
  }
  throw UsageError{"unknown subcommand '" + args[0] + "'"};
}

int Run(const Args& args) {
  Settings settings;
  return Scan(args, settings).Run(settings);
}

const kt::Register kXmlCommand{kt::Command{
    "xml",
    kt::RenderUsage(
        "  kt xml check [{--strict-reader}] FILE...\n"
        "                             XML 1.0 well-formedness of each (or, with --strict-reader,\n"
        "                             a read by the library's strict reader); silent and exit 0,\n"
        "                             or exit 1 and FILE:LINE:COLUMN: what is wrong\n"
        "  kt xml format [{--indent}] [{--tolerant}] IN OUT\n"
        "                             read IN (strictly, or tolerantly) and write it in the\n"
        "                             library's format to OUT, only when that keeps IN's\n"
        "                             content; else exit 1 and IN:LINE:COLUMN: content would\n"
        "                             change; line ends as IN's first\n"
        "  kt xml dump [{--tolerant}] FILE\n"
        "                             one JSON line per item: depth, name, text, value\n"
        "                             (FILE, IN or OUT -: standard input or output)",
        kCheckOptions, kFormatOptions, kDumpOptions),
    Run, [](const Args& args) {
      Settings ignored;
      Scan(args, ignored);
    }}};

// Draws a subtree on one line. An unloadable item is marked "*" while loaded and "(out)" while
// not, and children stand in braces, so a loaded shelf with two books reads Shelf*{Book Book}.
rtl::String Show(const TktXMLItem& item) {
  rtl::String s = item.Name() + (item.Unloadable() ? (item.Loaded() ? u"*" : u"(out)") : u"");
  if (item.Count() > 0) {
    s += u"{";
    for (int i = 0; i < item.Count(); ++i) s += (i ? u" " : u"") + Show(*item.GetItems(i));
    s += u"}";
  }
  return s;
}

const kt::Register kXmlTour{kt::TourStep{
    30, "XML: build, save, partial load, swap out and in, reload", [] {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "kt-tour-xml-XXXXXX").string();
      // mkdtemp makes a new folder and puts its name into pattern, so the remove_all at the end
      // deletes nothing but what the tour put there.
      if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
      std::filesystem::path dir = pattern;
      rtl::String file = rtl::U((dir / "tour.xml").string());
      {
        // This document has a block of its own, so it is gone before the second one opens the same
        // file.
        TktXMLDocument doc;
        TktXMLItem* root = doc.Root();
        root->SetName(u"Library");
        for (int i = 1; i <= 3; ++i) {
          TktXMLItem* shelf = root->Add(u"Shelf");
          shelf->SetPropAsText(u"Name", u"Shelf " + rtl::U(std::to_string(i)));
          shelf->SetUnloadable(true);
          // The titles contain quotation marks, which the saved file has to carry intact; the
          // first title printed after the reload shows whether it did.
          for (int j = 1; j <= 2; ++j)
            shelf->Add(u"Book")->SetProp(u"Title", u"Book \"" + rtl::U(std::to_string(j)) + u"\"");
        }
        std::printf("   built:        %s\n", rtl::StringToUtf8(Show(*root)).c_str());
        doc.SetAutoIndent(true);
        doc.SaveToFile(file);
        std::printf("   saved %ju bytes; reloaded partially: %s\n",
                    static_cast<uintmax_t>(std::filesystem::file_size(dir / "tour.xml")),
                    rtl::StringToUtf8(Show(*doc.Root())).c_str());
      }
      TktXMLDocument doc;
      doc.LoadFromFile(file);
      // Items count from 0, so this is "Shelf 2". Loading it alone lets the printed line contrast
      // it with its neighbours.
      TktXMLItem* shelf = doc.Root()->GetItems(1);
      doc.LoadItem(shelf);
      std::printf("   loaded one:   %s (first title %s)\n",
                  rtl::StringToUtf8(Show(*doc.Root())).c_str(),
                  rtl::StringToUtf8(shelf->GetItems(0)->GetProp(u"Title")).c_str());
      // This book is not in tour.xml, so unloading the shelf cannot simply drop it and rely on
      // that file; the next line printed tells whether a temporary file is in use.
      shelf->Add(u"Book")->SetProp(u"Title", u"added while loaded");
      doc.UnloadItem(shelf);
      std::printf("   swapped out:  %s (temporary file %s)\n",
                  rtl::StringToUtf8(Show(*doc.Root())).c_str(),
                  doc.TempFile().empty() ? "none" : "in use");
      doc.LoadItem(shelf);
      std::printf("   swapped in:   %s\n", rtl::StringToUtf8(Show(*doc.Root())).c_str());
      doc.SaveToFile(file);
      // The shelf is looked up again and not reached through the older pointer, because the items
      // may have been replaced when the document was saved and reloaded.
      doc.LoadItem(doc.Root()->GetItems(1));
      std::printf("   saved, reloaded and the changed shelf loaded: %s\n",
                  rtl::StringToUtf8(Show(*doc.Root())).c_str());
      // The document is emptied before its file is deleted, so that it no longer depends on
      // tour.xml.
      doc.Clear();
      std::filesystem::remove_all(dir);
    }}};

}  // namespace
