// The XML item tree: children, search and the attribute text.
#include <algorithm>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktXMLText.h"

namespace {

// Every item is preceded by one word: null for an item in a heap block of its own, else the
// slab block it lies in. The cell of an item, word included, keeps 8-byte alignment.
constexpr size_t kWord = 8;

ktxml::ItemBlock*& WordOf(char* cell) {
  return *reinterpret_cast<ktxml::ItemBlock**>(cell);
}

char* CellOf(const TktXMLItem* item) {
  return const_cast<char*>(reinterpret_cast<const char*>(item)) - kWord;
}

[[noreturn]] void RaiseListIndex(int32_t index) {
  throw rtl::EListError(u"List index out of bounds (" + rtl::U(std::to_string(index)) + u")");
}

}  // namespace

void* TktXMLItem::operator new(size_t size) {
  char* cell = static_cast<char*>(::operator new(kWord + size));
  WordOf(cell) = nullptr;
  return cell + kWord;
}

TktXMLItem* TktXMLItem::NewInSlab(ktxml::ItemSlab& slab, size_t units, char16_t*& room) {
  constexpr size_t head = kWord + (sizeof(TktXMLItem) + 7) / 8 * 8;
  ktxml::ItemBlock* block = nullptr;
  // A cell too large for a block is refused by the slab, which notes that the read has an
  // item on the heap.
  constexpr size_t kMaxUnits = ktxml::ItemSlab::kMaxPieceBytes / sizeof(char16_t);
  char* cell = static_cast<char*>(slab.Allocate(
      units <= kMaxUnits ? head + units * sizeof(char16_t) : ktxml::ItemSlab::kMaxPieceBytes + 1,
      block));
  if (cell == nullptr) {
    room = nullptr;
    return new TktXMLItem;
  }
  WordOf(cell) = block;
  room = reinterpret_cast<char16_t*>(cell + head);
  auto* item = ::new (cell + kWord) TktXMLItem;
  item->FInBlock = true;
  return item;
}

void TktXMLItem::operator delete(void* p, size_t size) noexcept {
  if (p == nullptr) return;
  char* cell = static_cast<char*>(p) - kWord;
  if (ktxml::ItemBlock* block = WordOf(cell)) {
    ktxml::ItemSlab::Drop(block, cell, kWord + size);
  } else {
    ::operator delete(cell);
  }
}

TktXMLItem::~TktXMLItem() {
  Clear();
  if (FParent) FParent->RemoveChild(this);
}

void TktXMLItem::Clear() {
  // A subtree that a read gave this item and that is still as the read made it goes with the
  // read's blocks, without a visit to each item.
  if (!FItems.empty() && FItems[0]->FInBlock &&
      ktxml::ItemSlab::ReleaseSubtree(this, FItems.size(), WordOf(CellOf(FItems[0])))) {
    FItems.Release();
  }
  if (FItems.HasStorage()) {
    // Free the subtree without recursion: each item's children are taken off it before it
    // is freed, so no destructor has anything below it. Children go first to last: the
    // pending ones wait in reverse order, each item's children on top of its later siblings.
    ktxml::ItemSlab::DropBatch batch;
    std::vector<TktXMLItem*> pending;
    auto takeChildren = [&pending](const TktXMLItem* item) {
      const size_t count = item->FItems.size();
      const size_t size = pending.size();
      pending.resize(size + count);
      TktXMLItem** to = pending.data() + size + count;
      for (TktXMLItem* child : item->FItems) *--to = child;
    };
    takeChildren(this);
    FItems.Release(batch);
    while (!pending.empty()) {
      TktXMLItem* item = pending.back();
      pending.pop_back();
      if (item->FItems.HasStorage()) takeChildren(item);
      FreeInClear(item, batch);
    }
  }
  if (FUnloadable) FLoaded = false;
}

void TktXMLItem::FreeInClear(TktXMLItem* item, ktxml::ItemSlab::DropBatch& batch) {
  char* cell = reinterpret_cast<char*>(item) - kWord;
  ktxml::ItemBlock* block = WordOf(cell);
  if (block == nullptr || typeid(*item) != typeid(TktXMLItem)) {
    // Its children are pending already: it goes as a childless item without a parent.
    item->FParent = nullptr;
    if (item->FItems.HasStorage()) item->FItems.Release(batch);
    rtl::Free(item);
    return;
  }
  // A read item of this very class: its destructor would only give back its child list and
  // its texts and rtl::Free and operator delete would only drop its cell, which is done here
  // through the batch, without writing to the item, whose memory goes.
  item->FItems.GiveBack(batch);
  item->FName.GiveBack(batch);
  item->FText.GiveBack(batch);
  item->FValue.GiveBack(batch);
  batch.Drop(block, cell, kWord + sizeof(TktXMLItem));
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

TktXMLItem* TktXMLItem::Add(const rtl::String& name) {
  TktXMLItem* item = Add();
  item->FName.Assign(name);
  return item;
}

void TktXMLItem::Spoil() const noexcept {
  // Only an item in a block has the word before it: others may live anywhere.
  if (FInBlock) ktxml::ItemSlab::Spoil(WordOf(CellOf(this)));
}

void TktXMLItem::AddItem(TktXMLItem* item) {
  Spoil();
  item->Spoil();
  FItems.push_back(item);
  if (item->FParent) item->FParent->RemoveChild(item);
  item->FParent = this;
}

void TktXMLItem::InsertItem(int32_t index, TktXMLItem* item) {
  AddItem(item);
  // Checked before the item leaves the end of the list, so a bad index leaves it appended.
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  FItems.pop_back();
  FItems.insert(static_cast<size_t>(index), item);
}

void TktXMLItem::RemoveChild(TktXMLItem* item) {
  Spoil();
  item->Spoil();
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end()) FItems.erase(static_cast<size_t>(it - FItems.begin()));
}

int32_t TktXMLItem::Find(const rtl::String& name) const {
  for (int32_t i = 0, n = Count(); i < n; ++i)
    if (ktxml::SameName(FItems[static_cast<size_t>(i)]->FName.View(), name)) return i;
  return -1;
}

TktXMLItem* TktXMLItem::FindItem(const rtl::String& name) {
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

void TktXMLItem::SetData(const rtl::String& name, const rtl::String& text,
                         const rtl::String& value) {
  Spoil();
  FName.Assign(name);
  FText.Assign(text);
  FValue.Assign(value);
}

void TktXMLItem::SetName(const rtl::String& value) {
  Spoil();
  FName.Assign(value);
}
void TktXMLItem::SetText(const rtl::String& value) {
  Spoil();
  FText.Assign(value);
}
void TktXMLItem::SetValue(const rtl::String& value) {
  Spoil();
  FValue.Assign(value);
}

size_t TktXMLItem::FindProp(const rtl::String& name) const {
  // The name matches at the start of the text or after a blank, followed by =", but only
  // outside double-quoted values: a value such as "x Text=" holds no attribute. Letters
  // compare upper-cased unit by unit, so no upper-cased copy of either text is made.
  const size_t n = name.size();
  const char16_t* text = FText.View().data();
  const size_t size = FText.Size();
  size_t start = 0;
  for (;;) {
    if (start + n + 2 <= size && text[start + n] == u'=' && text[start + n + 1] == u'"' &&
        ktxml::SameName(std::u16string_view(text + start, n), name))
      return start;
    // On to the next blank that stands outside a quoted value.
    size_t i = start;
    for (;;) {
      while (i < size && text[i] != u' ' && text[i] != u'"') ++i;
      if (i == size) return rtl::String::npos;
      if (text[i] == u' ') break;
      // A value runs to the next quote; one without its closing quote runs to the end.
      const void* close = std::char_traits<char16_t>::find(text + i + 1, size - i - 1, u'"');
      if (close == nullptr) return rtl::String::npos;
      i = static_cast<size_t>(static_cast<const char16_t*>(close) - text) + 1;
    }
    start = i + 1;
  }
}

rtl::String TktXMLItem::GetProp(const rtl::String& name) const {
  size_t pos = FindProp(name);
  if (pos == rtl::String::npos) return {};
  const std::u16string_view text = FText.View();
  size_t start = pos + name.size() + 2;
  size_t end = text.find(u'"', start);
  if (end == rtl::String::npos) return {};
  return ktxml::XMLToStr(text.substr(start, end - start));
}

void TktXMLItem::SetProp(const rtl::String& name, const rtl::String& value) {
  Spoil();
  const rtl::String escaped = ktxStrToXML(value);
  size_t pos = FindProp(name);
  if (pos != rtl::String::npos) {
    size_t start = pos + name.size() + 2;
    size_t quote = FText.View().find(u'"', start);
    if (quote != rtl::String::npos) {
      // In place: the name takes this call's spelling (of the same length) and the value
      // between the quotes is replaced.
      FText.Overwrite(pos, name);
      FText.Replace(start, quote - start, escaped);
      return;
    }
    // No closing quote: the attribute runs to the end and is written anew there.
    FText.Erase(pos, FText.Size() - pos);
  }
  // Appended in one piece: a blank unless the text is empty or ends with one, name="value".
  const size_t size = FText.Size();
  const bool blank = size > 0 && FText.View()[size - 1] != u' ';
  FText.Reserve(size + blank + name.size() + escaped.size() + 3);
  if (blank) FText.Append(u" ");
  FText.Append(name);
  FText.Append(u"=\"");
  FText.Append(escaped);
  FText.Append(u"\"");
}

bool TktXMLItem::PropExists(const rtl::String& name) const {
  return FindProp(name) != rtl::String::npos;
}

void TktXMLItem::DeleteProp(const rtl::String& name) {
  Spoil();
  size_t pos = FindProp(name);
  if (pos == rtl::String::npos) return;
  SetProp(name, rtl::String());
  FText.Erase(pos, std::min(name.size() + 4, FText.Size() - pos));
}
