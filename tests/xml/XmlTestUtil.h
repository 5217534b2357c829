// Helpers of the XML tests: streams from and to byte strings, and a tree dump to compare.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/xml/ktXML.h>

namespace xmltest {

// A memory stream holding bytes, positioned at the start.
inline rtl::Owned<rtl::TStream> StreamOf(std::string_view bytes) {
  auto stream = rtl::New<rtl::TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

inline std::string BytesOf(rtl::TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

inline std::string Utf8(const rtl::String& text) {
  return rtl::StringToUtf8(text);
}

// One line per item, depth-first: indentation, name, [text], =value and the swap state.
inline std::string Dump(const TktXMLItem& root) {
  std::string out;
  struct Entry {
    const TktXMLItem* Item;
    int Depth;
  };
  std::vector<Entry> stack{{&root, 0}};
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    out += std::string(static_cast<size_t>(e.Depth) * 2, ' ') + Utf8(e.Item->Name());
    if (!e.Item->Text().empty()) out += " [" + Utf8(e.Item->Text()) + "]";
    if (!e.Item->Value().empty()) out += " =" + Utf8(e.Item->Value());
    if (e.Item->Unloadable()) out += e.Item->Loaded() ? " (unloadable)" : " (swapped)";
    out += "\n";
    for (int i = e.Item->Count() - 1; i >= 0; --i)
      stack.push_back({e.Item->GetItems(i), e.Depth + 1});
  }
  return out;
}

// The writer's output for root, with or without indentation.
inline std::string Write(TktXMLItem& root, bool autoIndent, bool header = true) {
  rtl::TMemoryStream out;
  TktXMLWriter writer(out);
  writer.SetAutoIndent(autoIndent);
  if (header) writer.WriteHeader();
  writer.WriteRootItem(root);
  return BytesOf(out);
}

// Names parameterised cases after their Name field.
struct CaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& param) const {
    return param.param.Name;
  }
};

inline constexpr std::string_view kHeader =
    R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)";

}  // namespace xmltest
