// XML: our strict read, write and tolerant read against the DOM parse and save of libxml2 and
// pugixml (when found) on the same bytes: a generated ~50 MB file in the library's format, one
// real file of another producer and (reads only) a generated ~8 MB file in other scripts. Then
// freeing a read tree, attribute access on items of five attributes (with the heap
// allocations per call), and the heap a loaded tree holds.
//
// Two parts, in one run:
// - steady loops (Google Benchmark, medians of 5 repetitions) in a warm heap: the heap keeps
//   what is freed, blocks of any size, for reuse (mallopt), so that each iteration reuses the
//   memory its predecessor freed instead of faulting in pages that the heap gave back to the
//   system, which it did or did not do by what happened to lie above a freed tree;
// - process modes: every case once in a new process of this program, in a fresh heap and in
//   a heap that other code has used and left fragmented, five times each with the libraries'
//   cases interleaved, so that no library's freed heap is ever reused by another's case.
// `--no-processes` leaves the process modes out; `--child CASE HEAP FILE` is one such process.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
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

// A generated document of records with five attributes and a note each, in the library's
// format. ASCII, with every hundredth record marked unloadable; or in other scripts, as a
// translated resource file is: the names and the notes' texts in German, Russian and Japanese.
std::string Catalog(int records, bool scripts) {
  TktXMLDocument doc;
  TktXMLItem* root = doc.Root();
  root->SetName(u"Catalog");
  root->SetProp(u"Version", u"3");
  for (int i = 0; i < records; ++i) {
    TktXMLItem* r = root->Add(u"Record");
    rtl::String n = rtl::U(std::to_string(i));
    r->SetProp(u"Id", n);
    r->SetProp(u"Name", scripts ? u"Gr\u00f6\u00dfe " + n +
                                      u" \u2013 \u041f\u0440\u0438\u0432\u0435\u0442 "
                                      u"\u043c\u0438\u0440 \u6771\u4eac"
                                : u"Item " + n + u" & sons");
    r->SetProp(u"Price", rtl::U(std::to_string(i % 1000) + ".25"));
    r->SetProp(u"Date", u"05.03.2024 14:07:09:250");
    r->SetProp(u"Flag", i % 2 ? u"-1" : u"0");
    TktXMLItem* note = r->Add(u"Note");
    if (scripts) {
      note->SetProp(u"Text",
                    u"\u00dcberpr\u00fcfung \u041f\u0440\u043e\u0432\u0435\u0440\u043a\u0430 " + n);
    } else {
      note->SetValue(u"note" + n);
      if (i % 100 == 0) r->SetUnloadable(true);
    }
  }
  doc.SetAutoIndent(true);
  rtl::TMemoryStream out;
  doc.SaveToStream(out);
  return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}

// The ~50 MB document and the ~8 MB one in other scripts.
const std::string& Generated() {
  static const std::string bytes = Catalog(330000, false);
  return bytes;
}
const std::string& GeneratedScripts() {
  static const std::string bytes = Catalog(40000, true);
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
  return which == 0 ? Generated() : which == 1 ? Foreign() : GeneratedScripts();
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

// The bytes in a memory stream of the library, made once: the strict reader reads such a
// stream where its bytes lie, as pugixml parses its own copy of the buffer it is given.
rtl::TMemoryStream& MemoryOf(const std::string& bytes) {
  static std::map<const std::string*, std::unique_ptr<rtl::TMemoryStream>> streams;
  auto& stream = streams[&bytes];
  if (!stream) {
    stream = std::make_unique<rtl::TMemoryStream>();
    stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  stream->SetPosition(0);
  return *stream;
}

void OursStrictRead(benchmark::State& state) {
  if (Skip(state)) return;
  const std::string& bytes = Input(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rtl::TMemoryStream& stream = MemoryOf(bytes);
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
  try {
    doc.LoadFromStream(&MemoryOf(bytes), false);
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

// Attribute access on an item of five attributes, the last one the farthest to find: GetProp,
// PropView and SetProp against pugixml's lookup and set.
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

// The value without a copy: a view of the attribute text, or of a buffer that the value with
// a reference is unescaped into. The buffer is the caller's and kept between calls, as a
// reader of many items would keep it; one call before the count gives it its room.
void OursPropView(benchmark::State& state) {
  TktXMLItem item;
  PrepareItem(item);
  const rtl::String name = kNames[state.range(0)];
  rtl::String buffer;
  benchmark::DoNotOptimize(item.PropView(name, buffer));
  int64_t before = gAllocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(item.PropView(name, buffer));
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

// Freeing a read tree, timed alone: the tree is read outside the timed part.
void OursFree(benchmark::State& state) {
  const std::string& bytes = Generated();
  for (auto _ : state) {
    auto doc = std::make_unique<TktXMLDocument>();
    doc->LoadFromStream(&MemoryOf(bytes), false);
    auto start = std::chrono::steady_clock::now();
    doc.reset();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

#ifdef KT_HAVE_PUGIXML
void PugiFree(benchmark::State& state) {
  const std::string& bytes = Generated();
  for (auto _ : state) {
    auto doc = std::make_unique<pugi::xml_document>();
    doc->load_buffer(bytes.data(), bytes.size());
    auto start = std::chrono::steady_clock::now();
    doc.reset();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
#endif

#ifdef KT_HAVE_LIBXML2
void Libxml2Free(benchmark::State& state) {
  const std::string& bytes = Generated();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE);
    auto start = std::chrono::steady_clock::now();
    xmlFreeDoc(doc);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
#endif

// The median of every case's repetitions: MB/s for the byte cases, else ns (or ms) per call.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
        continue;
      std::string name = run.run_name.str();
      // A case with a minimum time of its own has it in its name; looked up without.
      if (const size_t at = name.find("/min_time:"); at != std::string::npos)
        name.erase(at, name.find('/', at + 1) - at);
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) {
        Rates[name] = it->second.value / 1e6;
      } else {
        Times[name] = run.GetAdjustedRealTime();  // in the case's time unit
      }
      auto allocs = run.counters.find("allocs/call");
      if (allocs != run.counters.end()) Allocs[name] = allocs->second.value;
    }
  }
  std::map<std::string, double> Rates, Times, Allocs;
};

double Find(const std::map<std::string, double>& values, const std::string& name) {
  auto it = values.find(name);
  return it == values.end() ? 0.0 : it->second;
}

void PrintRatio(const char* what, double ours, double peer, const char* unit, bool higherWins) {
  if (ours <= 0) return;
  if (peer <= 0) {
    std::printf("  %-48s ours %9.1f %s   peer not run\n", what, ours, unit);
    return;
  }
  std::printf("  %-48s ours %9.1f %s   peer %9.1f %s   %s %5.2f\n", what, ours, unit, peer, unit,
              higherWins ? "ours/peer" : "peer/ours", higherWins ? ours / peer : peer / ours);
}

void PrintSteady(const MedianReporter& r) {
  std::printf("\nSteady loops (medians of 5; above 1: ours is faster)\n");
  const auto& R = r.Rates;
  for (int i = 0; i < 3; ++i) {
    const std::string arg = "/" + std::to_string(i);
    const std::string in = i == 0 ? "generated" : i == 1 ? "foreign" : "other scripts";
    for (const char* peer : {"PugiParse", "Libxml2Parse"}) {
      PrintRatio(("strict read, " + in + ", vs " + peer).c_str(), Find(R, "OursStrictRead" + arg),
                 Find(R, peer + arg), "MB/s", true);
      PrintRatio(("tolerant read, " + in + ", vs " + peer).c_str(),
                 Find(R, "OursTolerantRead" + arg), Find(R, peer + arg), "MB/s", true);
    }
    for (const char* peer : {"PugiSave", "Libxml2Save"})
      PrintRatio(("write indented, " + in + ", vs " + peer).c_str(), Find(R, "OursWrite" + arg),
                 Find(R, peer + arg), "MB/s", true);
  }
  for (const char* peer : {"PugiFree", "Libxml2Free"})
    PrintRatio((std::string("free the generated tree, vs ") + peer).c_str(),
               Find(r.Times, "OursFree/iterations:4/manual_time"),
               Find(r.Times, peer + std::string("/iterations:4/manual_time")), "ms", false);
  for (int k = 0; k < 5; ++k) {
    const std::string arg = "/" + std::to_string(k);
    char what[64];
    std::snprintf(what, sizeof what, "attribute get %-5s (%g allocs/call), vs pugixml",
                  rtl::StringToUtf8(kNames[k]).c_str(), Find(r.Allocs, "OursGetProp" + arg));
    PrintRatio(what, Find(r.Times, "OursGetProp" + arg), Find(r.Times, "PugiGetProp" + arg), "ns",
               false);
    std::snprintf(what, sizeof what, "attribute view %-5s (%g allocs/call), vs pugixml",
                  rtl::StringToUtf8(kNames[k]).c_str(), Find(r.Allocs, "OursPropView" + arg));
    PrintRatio(what, Find(r.Times, "OursPropView" + arg), Find(r.Times, "PugiGetProp" + arg), "ns",
               false);
    std::snprintf(what, sizeof what, "attribute set %-5s (%g allocs/call), vs pugixml",
                  rtl::StringToUtf8(kNames[k]).c_str(), Find(r.Allocs, "OursSetProp" + arg));
    PrintRatio(what, Find(r.Times, "OursSetProp" + arg), Find(r.Times, "PugiSetProp" + arg), "ns",
               false);
  }
}

// ---------------------------------------------------------------------------------------
// Process modes

// Bytes the heap holds now (arena and mapped blocks).
size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Leaves the heap as other code would: many small blocks of mixed sizes made, most of them
// freed in an order unlike the one they were made in, the rest kept.
std::vector<void*> UseHeap() {
  std::vector<void*> blocks(1 << 21);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (void*& b : blocks) b = std::malloc(16 + (next() >> 8) % 240);
  std::vector<void*> kept;
  for (size_t i = 0; i < blocks.size(); ++i) {
    size_t j = (i * 7919) % blocks.size();
    if (next() % 8 == 0) {
      kept.push_back(blocks[j]);
    } else {
      std::free(blocks[j]);
    }
    blocks[j] = nullptr;
  }
  return kept;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One case in this process: prints the seconds of the timed part and the heap bytes the
// read tree holds (0 where the case builds none).
int RunChild(const std::string& name, bool usedHeap, const char* file) {
  const std::string bytes = ReadFile(file);
  std::vector<void*> kept;
  if (usedHeap) kept = UseHeap();
  double seconds = 0;
  size_t heap = 0;
  auto clock = [] { return std::chrono::steady_clock::now(); };
  if (name == "OursRead" || name == "OursWrite" || name == "OursFree") {
    rtl::TMemoryStream& stream = MemoryOf(bytes);
    const size_t before = HeapInUse();
    auto start = clock();
    auto doc = std::make_unique<TktXMLDocument>();
    doc->LoadFromStream(&stream, false);
    seconds = Seconds(start);
    heap = HeapInUse() - before;
    if (name == "OursWrite") {
      doc->SetAutoIndent(true);
      start = clock();
      rtl::TMemoryStream out;
      doc->SaveToStream(out);
      seconds = Seconds(start);
    }
    start = clock();
    doc.reset();
    if (name == "OursFree") seconds = Seconds(start);
  } else if (name == "OursTolerantRead") {
    const size_t before = HeapInUse();
    auto start = clock();
    BytesStream stream(bytes);
    DropNestedReader reader(stream);
    auto root = std::make_unique<TktXMLItem>();
    reader.IsReadValuedXMLRootItem(*root);
    for (;;) {
      auto* item = new TktXMLItem;
      if (!reader.IsReadValuedXMLItem(*item)) {
        delete item;
        break;
      }
      root->AddItem(item);
    }
    seconds = Seconds(start);
    heap = HeapInUse() - before;
#ifdef KT_HAVE_PUGIXML
  } else if (name == "PugiRead" || name == "PugiWrite" || name == "PugiFree") {
    const size_t before = HeapInUse();
    auto start = clock();
    auto doc = std::make_unique<pugi::xml_document>();
    doc->load_buffer(bytes.data(), bytes.size());
    seconds = Seconds(start);
    heap = HeapInUse() - before;
    if (name == "PugiWrite") {
      start = clock();
      StringWriter writer;
      doc->save(writer);
      seconds = Seconds(start);
    }
    start = clock();
    doc.reset();
    if (name == "PugiFree") seconds = Seconds(start);
#endif
#ifdef KT_HAVE_LIBXML2
  } else if (name == "Libxml2Read" || name == "Libxml2Write") {
    const size_t before = HeapInUse();
    auto start = clock();
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE);
    seconds = Seconds(start);
    heap = HeapInUse() - before;
    if (name == "Libxml2Write") {
      start = clock();
      xmlChar* out = nullptr;
      int size = 0;
      xmlDocDumpMemory(doc, &out, &size);
      seconds = Seconds(start);
      xmlFree(out);
    }
    xmlFreeDoc(doc);
#endif
  } else {
    return 2;
  }
  std::printf("%.6f %zu\n", seconds, heap);
  for (void* b : kept) std::free(b);
  return 0;
}

struct ProcessCase {
  const char* Name;  // the child's case
  int Input;         // 0 generated, 1 foreign
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void RunProcesses() {
  // The generated input goes to a file that every child reads; the foreign one is read where
  // it lies.
  char path[] = "/tmp/bench_xml_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return;
  const std::string& generated = Generated();
  if (write(fd, generated.data(), generated.size()) != static_cast<ssize_t>(generated.size())) {
    close(fd);
    unlink(path);
    return;
  }
  close(fd);
  const std::string foreignPath = [] {
    for (const char* p : {"/usr/share/mime/packages/freedesktop.org.xml", "/etc/fonts/fonts.conf"})
      if (std::ifstream(p)) return std::string(p);
    return std::string();
  }();
  // This program, by its path: a shell runs the children.
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) {
    unlink(path);
    return;
  }
  const std::string self(exe, static_cast<size_t>(length));
  std::vector<ProcessCase> cases = {
      {"OursRead", 0}, {"OursWrite", 0}, {"OursFree", 0}, {"OursTolerantRead", 0}};
  if (!foreignPath.empty()) cases.push_back({"OursTolerantRead", 1});
#ifdef KT_HAVE_PUGIXML
  for (const char* c : {"PugiRead", "PugiWrite", "PugiFree"}) cases.push_back({c, 0});
  if (!foreignPath.empty()) cases.push_back({"PugiRead", 1});
#endif
#ifdef KT_HAVE_LIBXML2
  for (const char* c : {"Libxml2Read", "Libxml2Write"}) cases.push_back({c, 0});
  if (!foreignPath.empty()) cases.push_back({"Libxml2Read", 1});
#endif
  // seconds and heap bytes of each case and heap state
  std::map<std::string, std::vector<double>> seconds;
  std::map<std::string, double> heap;
  for (int round = 0; round < 5; ++round) {
    for (int used = 0; used < 2; ++used) {
      for (const ProcessCase& c : cases) {
        const std::string input = c.Input == 0 ? std::string(path) : foreignPath;
        const std::string command = "'" + self + "' --child " + std::string(c.Name) + " " +
                                    (used ? "used" : "fresh") + " '" + input + "'";
        FILE* child = popen(command.c_str(), "r");
        if (child == nullptr) continue;
        double s = 0;
        size_t h = 0;
        const bool ok = std::fscanf(child, "%lf %zu", &s, &h) == 2;
        if (pclose(child) != 0 || !ok) continue;
        const std::string key =
            std::string(c.Name) + "/" + std::to_string(c.Input) + (used ? "/used" : "/fresh");
        seconds[key].push_back(s);
        if (!used)
          heap[std::string(c.Name) + "/" + std::to_string(c.Input)] = static_cast<double>(h);
      }
    }
  }
  unlink(path);

  auto rate = [&](const std::string& key, int input) {
    double s = Median(seconds[key]);
    size_t size = input == 0 ? generated.size() : ReadFile(foreignPath.c_str()).size();
    return s > 0 ? static_cast<double>(size) / s / 1e6 : 0.0;
  };
  std::printf("\nOne case per process (medians of 5; above 1: ours is faster)\n");
  for (const char* state : {"/fresh", "/used"}) {
    const std::string st = state;
    const std::string heapName = st == "/fresh" ? "fresh heap" : "used heap";
    for (const char* peer : {"PugiRead", "Libxml2Read"})
      PrintRatio(("strict read, generated, " + heapName + ", vs " + peer).c_str(),
                 rate("OursRead/0" + st, 0), rate(peer + std::string("/0") + st, 0), "MB/s", true);
    for (const char* peer : {"PugiWrite", "Libxml2Write"})
      PrintRatio(("write indented, generated, " + heapName + ", vs " + peer).c_str(),
                 rate("OursWrite/0" + st, 0), rate(peer + std::string("/0") + st, 0), "MB/s", true);
    for (int input = 0; input < 2; ++input)
      PrintRatio(("tolerant read, " + std::string(input ? "foreign" : "generated") + ", " +
                  heapName + ", vs PugiRead")
                     .c_str(),
                 rate("OursTolerantRead/" + std::to_string(input) + st, input),
                 rate("PugiRead/" + std::to_string(input) + st, input), "MB/s", true);
    PrintRatio(("free the generated tree, " + heapName + ", vs PugiFree").c_str(),
               Median(seconds["OursFree/0" + st]) * 1e3, Median(seconds["PugiFree/0" + st]) * 1e3,
               "ms", false);
  }
  std::printf(
      "\nHeap of a loaded tree, bytes per input byte (fresh heap; below 1: ours is "
      "smaller)\n");
  for (const char* peer : {"PugiRead", "Libxml2Read"}) {
    const double ours = heap["OursRead/0"] / static_cast<double>(generated.size());
    const double other = heap[peer + std::string("/0")] / static_cast<double>(generated.size());
    if (ours > 0 && other > 0)
      std::printf("  %-48s ours %9.2f        peer %9.2f        ours/peer %5.2f\n",
                  ("strict read, generated, vs " + std::string(peer)).c_str(), ours, other,
                  ours / other);
  }
}

}  // namespace

// The libraries' cases interleaved, each library's own steady loop apart from the others.
// The freeing cases run a fixed count: each iteration reads a tree outside the timed part.
BENCHMARK(OursStrictRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
#ifdef KT_HAVE_PUGIXML
BENCHMARK(PugiParse)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
#endif
#ifdef KT_HAVE_LIBXML2
BENCHMARK(Libxml2Parse)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(OursTolerantRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(OursWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#ifdef KT_HAVE_PUGIXML
BENCHMARK(PugiSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif
#ifdef KT_HAVE_LIBXML2
BENCHMARK(Libxml2Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(OursFree)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
#ifdef KT_HAVE_PUGIXML
BENCHMARK(PugiFree)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
#endif
#ifdef KT_HAVE_LIBXML2
BENCHMARK(Libxml2Free)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
#endif
namespace {

// The attribute cases one attribute at a time, ours beside the peers', each repetition a
// tenth of a second, so that each ratio compares runs made close together on a machine whose
// speed drifts.
const bool kAttributeCases = [] {
  constexpr double kSeconds = 0.1;
  for (int k = 0; k < 5; ++k) {
    benchmark::RegisterBenchmark("OursGetProp", OursGetProp)->Arg(k)->MinTime(kSeconds);
    benchmark::RegisterBenchmark("OursPropView", OursPropView)->Arg(k)->MinTime(kSeconds);
#ifdef KT_HAVE_PUGIXML
    benchmark::RegisterBenchmark("PugiGetProp", PugiGetProp)->Arg(k)->MinTime(kSeconds);
#endif
#ifdef KT_HAVE_LIBXML2
    benchmark::RegisterBenchmark("Libxml2GetProp", Libxml2GetProp)->Arg(k)->MinTime(kSeconds);
#endif
    benchmark::RegisterBenchmark("OursSetProp", OursSetProp)->Arg(k)->MinTime(kSeconds);
#ifdef KT_HAVE_PUGIXML
    benchmark::RegisterBenchmark("PugiSetProp", PugiSetProp)->Arg(k)->MinTime(kSeconds);
#endif
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
    return RunChild(argv[2], std::strcmp(argv[3], "used") == 0, argv[4]);
  bool processes = true;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-processes") == 0) {
      processes = false;
    } else {
      args.push_back(argv[i]);
    }
  }
  // Medians of five repetitions unless the command line says otherwise.
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregates[] = "--benchmark_display_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  // The warm heap of the steady loops; the process modes' children start without this.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSteady(reporter);
  if (processes) RunProcesses();
  benchmark::Shutdown();
  return 0;
}
