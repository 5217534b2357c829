// XML: our strict read, write and tolerant read against the DOM parse and save of libxml2 and
// pugixml (when found) on the same bytes: a generated ~50 MB file in the library's format and
// one real file of another producer. Then attribute access on items of five attributes, with
// the heap allocations per call. Prints MB/s and the ratio to each peer.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/xml/ktXML.h>

#ifdef KT_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif
#ifdef KT_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

// Every heap allocation of the process, so that benchmarks can report allocations per call.
// gcc takes the replaced operator delete's free() for a mismatch with the replaced operator
// new's malloc() wherever both are inlined: -Wmismatched-new-delete is off for this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<int64_t> gAllocations{0};
}
void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

// The generated document: records with five attributes, a note each, some marked unloadable.
const std::string& Generated() {
  static const std::string bytes = [] {
    TktXMLDocument doc;
    TktXMLItem* root = doc.Root();
    root->SetName(u"Catalog");
    root->SetProp(u"Version", u"3");
    for (int i = 0; i < 330000; ++i) {
      TktXMLItem* r = root->Add(u"Record");
      rtl::String n = rtl::U(std::to_string(i));
      r->SetProp(u"Id", n);
      r->SetProp(u"Name", u"Item " + n + u" & sons");
      r->SetProp(u"Price", rtl::U(std::to_string(i % 1000) + ".25"));
      r->SetProp(u"Date", u"05.03.2024 14:07:09:250");
      r->SetProp(u"Flag", i % 2 ? u"-1" : u"0");
      r->Add(u"Note")->SetValue(u"note" + n);
      if (i % 100 == 0) r->SetUnloadable(true);
    }
    doc.SetAutoIndent(true);
    rtl::TMemoryStream out;
    doc.SaveToStream(out);
    return std::string(reinterpret_cast<const char*>(out.Memory()),
                       static_cast<size_t>(out.Size()));
  }();
  return bytes;
}

// A real file of another producer, or empty when none is found.
const std::string& Foreign() {
  static const std::string bytes = [] {
    for (const char* path :
         {"/usr/share/mime/packages/freedesktop.org.xml", "/etc/fonts/fonts.conf"}) {
      std::ifstream in(path, std::ios::binary);
      if (in)
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return std::string();
  }();
  return bytes;
}

const std::string& Input(int which) {
  return which == 0 ? Generated() : Foreign();
}

// A read-only memory stream over the input, so no copy is timed.
class BytesStream : public rtl::TCustomMemoryStream {
 public:
  explicit BytesStream(const std::string& bytes) {
    SetPointer(reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())),
               static_cast<int64_t>(bytes.size()));
  }
  int64_t Write(const void*, int64_t) override { throw rtl::EWriteError(u"read-only"); }
};

class DropNestedReader : public TktValuedXMLReader {
 public:
  using TktValuedXMLReader::TktValuedXMLReader;
  void HandleNestedTagStart() override {}
};

bool Skip(benchmark::State& state) {
  if (!Input(static_cast<int>(state.range(0))).empty()) return false;
  state.SkipWithError("no foreign XML file on this machine");
  return true;
}

void OursStrictRead(benchmark::State& state) {
  if (Skip(state)) return;
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    BytesStream stream(bytes);
    TktXMLDocument doc;
    try {
      doc.LoadFromStream(&stream, false);
    } catch (const TktInvalidXMLException&) {
      state.SkipWithError("not in the library's format: the strict reader refuses it");
      return;
    }
    benchmark::DoNotOptimize(doc.Root()->Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void OursWrite(benchmark::State& state) {
  if (Skip(state)) return;
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  TktXMLDocument doc;
  BytesStream stream(bytes);
  try {
    doc.LoadFromStream(&stream, false);
  } catch (const TktInvalidXMLException&) {
    state.SkipWithError("not in the library's format: nothing to write");
    return;
  }
  doc.SetAutoIndent(true);
  for (auto _ : state) {
    rtl::TMemoryStream out;
    doc.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void OursTolerantRead(benchmark::State& state) {
  if (Skip(state)) return;
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    BytesStream stream(bytes);
    DropNestedReader reader(stream);
    TktXMLItem root;
    reader.IsReadValuedXMLRootItem(root);
    for (;;) {
      auto* item = new TktXMLItem;
      if (!reader.IsReadValuedXMLItem(*item)) {
        delete item;
        break;
      }
      root.AddItem(item);
    }
    benchmark::DoNotOptimize(root.Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

#ifdef KT_HAVE_LIBXML2
void Libxml2Parse(benchmark::State& state) {
  if (Skip(state)) return;
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc) {
      state.SkipWithError("libxml2 refused the input");
      return;
    }
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Libxml2Save(benchmark::State& state) {
  if (Skip(state)) return;
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_HUGE);
  if (!doc) {
    state.SkipWithError("libxml2 refused the input");
    return;
  }
  for (auto _ : state) {
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &out, &size);
    benchmark::DoNotOptimize(out);
    xmlFree(out);
  }
  xmlFreeDoc(doc);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
#endif

#ifdef KT_HAVE_PUGIXML
void PugiParse(benchmark::State& state) {
  if (Skip(state)) return;
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size())) {
      state.SkipWithError("pugixml refused the input");
      return;
    }
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

struct StringWriter : pugi::xml_writer {
  std::string Out;
  void write(const void* data, size_t size) override {
    Out.append(static_cast<const char*>(data), size);
  }
};

void PugiSave(benchmark::State& state) {
  if (Skip(state)) return;
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  pugi::xml_document doc;
  doc.load_buffer(bytes.data(), bytes.size());
  for (auto _ : state) {
    StringWriter writer;
    doc.save(writer);
    benchmark::DoNotOptimize(writer.Out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
#endif

// Attribute access on an item of five attributes, the last one the farthest to find.
const char16_t* const kNames[] = {u"Id", u"Name", u"Price", u"Date", u"Flag"};

void PrepareItem(TktXMLItem& item) {
  item.SetText(
      u"Id=\"123456\" Name=\"Item 1 &#38; sons\" Price=\"12.25\" Date=\"05.03.2024\" "
      u"Flag=\"-1\"");
}

void OursGetProp(benchmark::State& state) {
  TktXMLItem item;
  PrepareItem(item);
  const rtl::String name = kNames[state.range(0)];
  int64_t before = gAllocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(item.GetProp(name));
  state.counters["allocs/call"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

void OursSetProp(benchmark::State& state) {
  TktXMLItem item;
  PrepareItem(item);
  const rtl::String name = kNames[state.range(0)];
  const rtl::String value = u"99.5";
  int64_t before = gAllocations.load();
  for (auto _ : state) {
    item.SetProp(name, value);
    benchmark::DoNotOptimize(item.TextView().data());
  }
  state.counters["allocs/call"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

#ifdef KT_HAVE_PUGIXML
void PugiGetProp(benchmark::State& state) {
  pugi::xml_document doc;
  doc.load_string(
      "<i Id=\"123456\" Name=\"Item 1 &amp; sons\" Price=\"12.25\" Date=\"05.03.2024\" "
      "Flag=\"-1\"/>");
  pugi::xml_node item = doc.first_child();
  std::string name = rtl::StringToUtf8(kNames[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(item.attribute(name.c_str()).value());
}

void PugiSetProp(benchmark::State& state) {
  pugi::xml_document doc;
  doc.load_string(
      "<i Id=\"123456\" Name=\"Item 1 &amp; sons\" Price=\"12.25\" Date=\"05.03.2024\" "
      "Flag=\"-1\"/>");
  pugi::xml_node item = doc.first_child();
  std::string name = rtl::StringToUtf8(kNames[state.range(0)]);
  for (auto _ : state) item.attribute(name.c_str()).set_value("99.5");
}
#endif

#ifdef KT_HAVE_LIBXML2
void Libxml2GetProp(benchmark::State& state) {
  const char xml[] =
      "<i Id=\"123456\" Name=\"Item 1 &amp; sons\" Price=\"12.25\" Date=\"05.03.2024\" "
      "Flag=\"-1\"/>";
  xmlDocPtr doc = xmlReadMemory(xml, sizeof xml - 1, nullptr, nullptr, XML_PARSE_NONET);
  xmlNodePtr item = xmlDocGetRootElement(doc);
  std::string name = rtl::StringToUtf8(kNames[state.range(0)]);
  for (auto _ : state) {
    xmlChar* v = xmlGetProp(item, reinterpret_cast<const xmlChar*>(name.c_str()));
    benchmark::DoNotOptimize(v);
    xmlFree(v);
  }
  xmlFreeDoc(doc);
}
#endif

// Remembers the throughput of every run, so that ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) Rates[run.benchmark_name()] = it->second.value / 1e6;
    }
  }
  std::map<std::string, double> Rates;
};

void PrintRatios(const RatioReporter& reporter) {
  auto rate = [&](const std::string& name) {
    auto it = reporter.Rates.find(name);
    return it == reporter.Rates.end() ? 0.0 : it->second;
  };
  const char* inputs[] = {"generated", "foreign"};
  std::printf("\nThroughput in MB/s of the input, and ours / peer (above 1: ours is faster)\n");
  for (int i = 0; i < 2; ++i) {
    std::string arg = "/" + std::to_string(i);
    std::printf("%s input (%zu bytes):\n", inputs[i], Input(i).size());
    struct Pair {
      const char* Ours;
      const char* Peer;
    };
    for (Pair p : {Pair{"OursStrictRead", "Libxml2Parse"}, Pair{"OursStrictRead", "PugiParse"},
                   Pair{"OursTolerantRead", "Libxml2Parse"}, Pair{"OursTolerantRead", "PugiParse"},
                   Pair{"OursWrite", "Libxml2Save"}, Pair{"OursWrite", "PugiSave"}}) {
      double ours = rate(p.Ours + arg), peer = rate(p.Peer + arg);
      if (ours > 0 && peer > 0)
        std::printf("  %-16s %8.1f MB/s   %-12s %8.1f MB/s   ratio %5.2f\n", p.Ours, ours, p.Peer,
                    peer, ours / peer);
      else if (ours > 0)
        std::printf("  %-16s %8.1f MB/s   %-12s not run\n", p.Ours, ours, p.Peer);
    }
  }
}

}  // namespace

BENCHMARK(OursStrictRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursTolerantRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#ifdef KT_HAVE_LIBXML2
BENCHMARK(Libxml2Parse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Libxml2Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Libxml2GetProp)->DenseRange(0, 4);
#endif
#ifdef KT_HAVE_PUGIXML
BENCHMARK(PugiParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PugiSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PugiGetProp)->DenseRange(0, 4);
BENCHMARK(PugiSetProp)->DenseRange(0, 4);
#endif
BENCHMARK(OursGetProp)->DenseRange(0, 4);
BENCHMARK(OursSetProp)->DenseRange(0, 4);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
