// The XML item tree: children, search and the attribute text.
#include <algorithm>
#include <string>

#include "xml/ktXML.h"
#include "xml/ktXMLText.h"

namespace {

[[noreturn]] void RaiseListIndex(int32_t index) {
  throw rtl::EListError(u"List index out of bounds (" + rtl::U(std::to_string(index)) + u")");
}

}  // namespace

TktXMLItem::TktXMLItem() = default;

TktXMLItem::~TktXMLItem() {
  Clear();
  if (FParent) FParent->RemoveChild(this);
}

void TktXMLItem::Clear() {
  if (FItems.capacity() > 0) {
    // Free the subtree without recursion: each item's children are taken off it before it
    // is freed, so no destructor has anything below it. Children go first to last.
    std::vector<TktXMLItem*> children;
    children.swap(FItems);
    std::vector<TktXMLItem*> pending;
    for (TktXMLItem* child : children) {
      pending.push_back(child);
      while (!pending.empty()) {
        TktXMLItem* item = pending.back();
        pending.pop_back();
        item->FParent = nullptr;
        if (!item->FItems.empty()) {
          pending.insert(pending.end(), item->FItems.rbegin(), item->FItems.rend());
          item->FItems.clear();
        }
        rtl::Free(item);
      }
    }
  }
  if (FUnloadable) FLoaded = false;
}

TktXMLItem* TktXMLItem::GetItems(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  return FItems[static_cast<size_t>(index)];
}

TktXMLItem* TktXMLItem::Add() {
  auto* item = new TktXMLItem;
  try {
    AddItem(item);
  } catch (...) {
    if (item->FParent == nullptr) rtl::Free(item);
    throw;
  }
  return item;
}

TktXMLItem* TktXMLItem::Add(const String& name) {
  TktXMLItem* item = Add();
  item->FName = name;
  return item;
}

void TktXMLItem::AddItem(TktXMLItem* item) {
  FItems.push_back(item);
  if (item->FParent) item->FParent->RemoveChild(item);
  item->FParent = this;
}

void TktXMLItem::InsertItem(int32_t index, TktXMLItem* item) {
  AddItem(item);
  // Checked before the item leaves the end of the list, so a bad index leaves it appended.
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  FItems.pop_back();
  FItems.insert(FItems.begin() + index, item);
}

void TktXMLItem::RemoveChild(TktXMLItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end()) FItems.erase(it);
}

int32_t TktXMLItem::Find(const String& name) const {
  for (int32_t i = 0, n = Count(); i < n; ++i)
    if (ktxml::SameName(FItems[static_cast<size_t>(i)]->FName, name)) return i;
  return -1;
}

TktXMLItem* TktXMLItem::FindItem(const String& name) {
  int32_t index = Find(name);
  return index >= 0 ? FItems[static_cast<size_t>(index)] : Add(name);
}

int32_t TktXMLItem::IndexOf(const TktXMLItem* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

TktXMLItem* TktXMLItem::Root() {
  TktXMLItem* item = this;
  while (item->FParent) item = item->FParent;
  return item;
}

void TktXMLItem::SetData(const String& name, const String& text, const String& value) {
  FName = name;
  FText = text;
  FValue = value;
}

size_t TktXMLItem::FindProp(const String& name) const {
  // The name matches at the start of the text or after a blank, followed by =", but only
  // outside double-quoted values: a value such as "x Text=" holds no attribute. Letters
  // compare upper-cased unit by unit, so no upper-cased copy of either text is made.
  const size_t n = name.size();
  const char16_t* text = FText.data();
  const size_t size = FText.size();
  size_t start = 0;
  for (;;) {
    if (start + n + 2 <= size && text[start + n] == u'=' && text[start + n + 1] == u'"' &&
        ktxml::SameName(std::u16string_view(text + start, n), name))
      return start;
    // On to the next blank that stands outside a quoted value.
    size_t i = start;
    for (;;) {
      while (i < size && text[i] != u' ' && text[i] != u'"') ++i;
      if (i == size) return String::npos;
      if (text[i] == u' ') break;
      // A value runs to the next quote; one without its closing quote runs to the end.
      const void* close = std::char_traits<char16_t>::find(text + i + 1, size - i - 1, u'"');
      if (close == nullptr) return String::npos;
      i = static_cast<size_t>(static_cast<const char16_t*>(close) - text) + 1;
    }
    start = i + 1;
  }
}

String TktXMLItem::GetProp(const String& name) const {
  size_t pos = FindProp(name);
  if (pos == String::npos) return {};
  size_t start = pos + name.size() + 2;
  size_t end = FText.find(u'"', start);
  if (end == String::npos) return {};
  return ktxml::XMLToStr(std::u16string_view(FText).substr(start, end - start));
}

void TktXMLItem::SetProp(const String& name, const String& value) {
  const String escaped = ktxStrToXML(value);
  size_t pos = FindProp(name);
  if (pos != String::npos) {
    size_t start = pos + name.size() + 2;
    size_t quote = FText.find(u'"', start);
    if (quote != String::npos) {
      // In place: the name takes this call's spelling (of the same length) and the value
      // between the quotes is replaced.
      std::copy(name.begin(), name.end(), FText.begin() + static_cast<std::ptrdiff_t>(pos));
      FText.replace(start, quote - start, escaped);
      return;
    }
    // No closing quote: the attribute runs to the end and is written anew there.
    FText.erase(pos);
  }
  size_t insert = FText.size();
  FText.reserve(insert + name.size() + escaped.size() + 4);
  if (insert > 0 && FText[insert - 1] != u' ') FText += u' ';
  FText += name;
  FText += u"=\"";
  FText += escaped;
  FText += u'"';
}

bool TktXMLItem::PropExists(const String& name) const { return FindProp(name) != String::npos; }

void TktXMLItem::DeleteProp(const String& name) {
  size_t pos = FindProp(name);
  if (pos == String::npos) return;
  SetProp(name, String());
  FText.erase(pos, name.size() + 4);
}
