// kt xml: check, format and dump XML files; the XML steps of the tour.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/xml/ktXML.h>
#include "Commands.h"
#include "StreamIO.h"

namespace {

using kt::Args;
using kt::UsageError;

// A tolerant reader that drops a '<' inside a tag, and the document that uses it.
class DropNestedReader : public TktValuedXMLReader {
 public:
  using TktValuedXMLReader::TktValuedXMLReader;
  void HandleNestedTagStart() override {}
};

class TolerantDocument : public TktValuedXMLDocument {
 public:
  void BeforeReadRoot() override {}
  rtl::Owned<TktValuedXMLReader> CreateValuedReader() override {
    return rtl::New<DropNestedReader>(*ValuedXMLStream());
  }
};

rtl::String Path(const std::string& arg) {
  return rtl::U(arg);
}

// Reads the whole file with the strict reader into doc.
void LoadStrict(TktXMLDocument& doc, const std::string& file) {
  rtl::TFileStream stream(Path(file), rtl::fmOpenRead | rtl::fmShareDenyWrite);
  doc.LoadFromStream(&stream, false);
}

// Reads the file with the tolerant reader: the root and all its children under it.
void LoadTolerant(TolerantDocument& doc, const std::string& file) {
  doc.InitValuedXMLFile(Path(file));
  for (;;) {
    auto item = std::make_unique<TktXMLItem>();
    if (!doc.IsReadItem(*item)) break;
    doc.Root()->AddItem(item.release());
  }
  doc.DoneValuedXMLFile();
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
  std::vector<Entry> stack{{&top, depth}};
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    out += "{\"depth\":" + std::to_string(e.Depth) + ",\"name\":";
    AppendJsonString(out, e.Item->Name());
    out += ",\"text\":";
    AppendJsonString(out, e.Item->Text());
    out += ",\"value\":";
    AppendJsonString(out, e.Item->Value());
    out += "}\n";
    for (int i = e.Item->Count() - 1; i >= 0; --i)
      stack.push_back({e.Item->GetItems(i), e.Depth + 1});
  }
}

int Check(const Args& args) {
  if (args.size() != 1) throw UsageError{"xml check takes one FILE"};
  try {
    TktXMLDocument doc;
    LoadStrict(doc, args[0]);
  } catch (const rtl::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

int Format(const Args& args) {
  bool indent = false, tolerant = false;
  std::vector<std::string> files;
  for (const auto& a : args) {
    if (a == "--indent") {
      indent = true;
    } else if (a == "--tolerant") {
      tolerant = true;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) throw UsageError{"xml format takes IN and OUT"};
  TolerantDocument doc;
  if (tolerant) {
    LoadTolerant(doc, files[0]);
  } else {
    LoadStrict(doc, files[0]);
  }
  doc.SetAutoIndent(indent);
  // OUT may be IN: the new text takes its place only once whole.
  kt::WriteOutput(files[1], [&doc](rtl::TStream& out) { doc.SaveToStream(out); });
  return 0;
}

int Dump(const Args& args) {
  bool tolerant = false;
  std::vector<std::string> files;
  for (const auto& a : args) {
    if (a == "--tolerant") {
      tolerant = true;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 1) throw UsageError{"xml dump takes one FILE"};
  std::string out;
  if (tolerant) {
    // The root's start tag, then each top-level item as it is read.
    TolerantDocument doc;
    doc.InitValuedXMLFile(Path(files[0]));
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
    LoadStrict(doc, files[0]);
    DumpItems(out, *doc.Root(), 0);
  }
  kt::WriteStdout(out);
  return 0;
}

int Run(const Args& args) {
  if (args.empty()) throw UsageError{"xml needs a subcommand: check, format or dump"};
  Args rest(args.begin() + 1, args.end());
  if (args[0] == "check") return Check(rest);
  if (args[0] == "format") return Format(rest);
  if (args[0] == "dump") return Dump(rest);
  throw UsageError{"unknown xml subcommand '" + args[0] + "'"};
}

const kt::Register kXmlCommand{kt::Command{
    "xml",
    "  kt xml check FILE          strict read; silent and exit 0, or the error and exit 1\n"
    "  kt xml format [--indent] [--tolerant] IN OUT\n"
    "                             read IN (strictly, or tolerantly) and write it in the\n"
    "                             library's format to OUT (- for standard output)\n"
    "  kt xml dump [--tolerant] FILE\n"
    "                             one JSON line per item: depth, name, text, value",
    Run}};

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
      if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
      std::filesystem::path dir = pattern;
      rtl::String file = rtl::U((dir / "tour.xml").string());
      {
        TktXMLDocument doc;
        TktXMLItem* root = doc.Root();
        root->SetName(u"Library");
        for (int i = 1; i <= 3; ++i) {
          TktXMLItem* shelf = root->Add(u"Shelf");
          shelf->SetPropAsText(u"Name", u"Shelf " + rtl::U(std::to_string(i)));
          shelf->SetUnloadable(true);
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
      TktXMLItem* shelf = doc.Root()->GetItems(1);
      doc.LoadItem(shelf);
      std::printf("   loaded one:   %s (first title %s)\n",
                  rtl::StringToUtf8(Show(*doc.Root())).c_str(),
                  rtl::StringToUtf8(shelf->GetItems(0)->GetProp(u"Title")).c_str());
      shelf->Add(u"Book")->SetProp(u"Title", u"added while loaded");
      doc.UnloadItem(shelf);
      std::printf("   swapped out:  %s (temporary file %s)\n",
                  rtl::StringToUtf8(Show(*doc.Root())).c_str(),
                  doc.TempFile().empty() ? "none" : "in use");
      doc.LoadItem(shelf);
      std::printf("   swapped in:   %s\n", rtl::StringToUtf8(Show(*doc.Root())).c_str());
      doc.SaveToFile(file);
      doc.LoadItem(doc.Root()->GetItems(1));
      std::printf("   saved, reloaded and the changed shelf loaded: %s\n",
                  rtl::StringToUtf8(Show(*doc.Root())).c_str());
      doc.Clear();
      std::filesystem::remove_all(dir);
    }}};

}  // namespace
