// The writer: the library's XML file format, byte for byte.
#include <vector>

#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktXMLText.h"

namespace {

constexpr const char kHeader[] = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)";
constexpr size_t kPieceSize = 4096;

}  // namespace

TktXMLWriter::TktXMLWriter(rtl::TStream& stream) : FStream(&stream) {}

void TktXMLWriter::EndLine() {
  if (FAutoIndent) FBuffer.append("\r\n", 2);
  if (FBuffer.size() > kPieceSize) FlushBuffer();
}

void TktXMLWriter::WriteLn(const rtl::AnsiString& line) {
  FBuffer += line;
  EndLine();
}

void TktXMLWriter::FlushBuffer() {
  if (FBuffer.empty()) return;
  FStream->WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
  FBuffer.clear();
}

void TktXMLWriter::WriteHeader() {
  WriteLn(rtl::AnsiString(kHeader, sizeof kHeader - 1));
}

void TktXMLWriter::WriteItem(const TktXMLItem& item, int32_t indent) {
  // The line is built in the buffer itself; EndLine ends it as WriteLn would.
  FBuffer.append(static_cast<size_t>(indent), ' ');
  FBuffer += '<';
  ktxml::AppendUtf8(FBuffer, item.NameView());
  const std::u16string_view text = item.TextView();
  if (!text.empty() || item.Unloadable()) {
    if (!text.empty() && text[0] != u' ') FBuffer += ' ';
    ktxml::AppendUtf8(FBuffer, text);
    if (item.Unloadable()) FBuffer.append(" ld=\"0\"", 7);
  }
  if (item.Count() > 0) {
    FBuffer += '>';
  } else if (!item.ValueView().empty()) {
    FBuffer += '>';
    ktxml::AppendUtf8(FBuffer, item.ValueView());
    FBuffer.append("</", 2);
    ktxml::AppendUtf8(FBuffer, item.NameView());
    FBuffer += '>';
  } else {
    FBuffer.append("/>", 2);
  }
  EndLine();
}

void TktXMLWriter::WriteEndLine(const TktXMLItem& item, int32_t indent) {
  FBuffer.append(static_cast<size_t>(indent), ' ');
  FBuffer.append("</", 2);
  ktxml::AppendUtf8(FBuffer, item.NameView());
  FBuffer += '>';
  EndLine();
}

void TktXMLWriter::WriteRootItem(TktXMLItem& rootItem) {
  // Depth-first with an explicit stack, so that the depth of the tree does not matter.
  struct Frame {
    TktXMLItem* Item;
    int32_t Next;
    int32_t Indent;
    bool ReadBack;
  };
  std::vector<Frame> stack;
  const int32_t step = FAutoIndent ? 2 : 0;

  auto open = [&](TktXMLItem* item, int32_t indent) {
    bool readBack = false;
    try {
      if (FTempStream && item->Unloadable() && !item->Loaded()) {
        // The subtree lies in the temp stream: bring it in for the time of writing it.
        readBack = true;
        TktXMLReader reader(*FTempStream);
        reader.SetPosition(item->GetOffset());
        reader.ReadRootItem(*item, true);
      }
      WriteItem(*item, indent);
    } catch (...) {
      // A part read back must not stay: the next read-back would add to it.
      if (readBack) item->Clear();
      throw;
    }
    if (item->Count() > 0) {
      stack.push_back(Frame{item, 0, indent, readBack});
    } else if (readBack) {
      item->Clear();
    }
  };

  try {
    open(&rootItem, 0);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.Next < top.Item->Count()) {
        TktXMLItem* child = top.Item->GetItems(top.Next++);
        open(child, top.Indent + step);
        continue;
      }
      WriteEndLine(*top.Item, top.Indent);
      if (top.ReadBack) top.Item->Clear();
      stack.pop_back();
    }
    FlushBuffer();
  } catch (...) {
    // A failed write leaves every subtree swapped out again, as a finished one does.
    for (const Frame& frame : stack) {
      if (frame.ReadBack) frame.Item->Clear();
    }
    throw;
  }
}
