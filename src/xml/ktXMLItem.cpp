// The XML item tree: children, search and the attribute text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <doZeraDazivod23/xml/ktXML.h>
#include "xml/ktXMLScan.h"
#include "xml/ktXMLSlab.h"
#include "xml/ktXMLText.h"
#include "xml/ktXMLUnescape.h"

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
    // The walk waits on memory: the items a few places on are asked for ahead, and the
    // texts and lists of nearer ones, whose cells have arrived by then.
    constexpr size_t kAhead = 16, kNear = 8;
    while (!pending.empty()) {
      const size_t left = pending.size();
      if (left > kAhead) __builtin_prefetch(pending[left - 1 - kAhead]);
      if (left > kNear) {
        const TktXMLItem* soon = pending[left - 1 - kNear];
        soon->FName.Prefetch();
        soon->FText.Prefetch();
        soon->FValue.Prefetch();
        soon->FItems.Prefetch();
      }
      TktXMLItem* item = pending.back();
      pending.pop_back();
      if (item->FItems.HasStorage()) takeChildren(item);
      FreeInClear(item, batch);
    }
  }
  if (FUnloadable) FLoaded = false;
}

void TktXMLItem::FreeInClear(TktXMLItem* item, ktxml::ItemSlab::DropBatch& batch) {
  char* cell = CellOf(item);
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

void TktXMLItem::SpoilRead() const noexcept {
  // Only an item in a block has the word before it: others may live anywhere.
  ktxml::ItemSlab::Spoil(WordOf(CellOf(this)));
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

namespace {

constexpr size_t kNone = std::u16string_view::npos;

// How the name.size() units at text compare with name under SameName (ASCII here, the rest
// by SameName): not alike, alike, or the very same units.
enum class Alike { No, IgnoringCase, Exactly };

inline Alike NameAt(const char16_t* text, std::u16string_view name) {
  size_t i = 0;
  // Four units alike at a time first: names mostly come in the text's own spelling.
  for (; i + 4 <= name.size(); i += 4) {
    uint64_t a, b;
    std::memcpy(&a, text + i, sizeof a);
    std::memcpy(&b, name.data() + i, sizeof b);
    if (a != b) break;
  }
  Alike alike = Alike::Exactly;
  for (; i < name.size(); ++i) {
    const char16_t x = text[i], y = name[i];
    if (x == y) continue;
    if ((x | y) >= 0x80)
      return ktxml::SameName(std::u16string_view(text + i, name.size() - i), name.substr(i))
                 ? Alike::IgnoringCase
                 : Alike::No;
    // Two ASCII units differ in case only when they are the same letter.
    if ((x | 0x20) != (y | 0x20) || static_cast<unsigned>((x | 0x20) - u'a') > 25) return Alike::No;
    alike = Alike::IgnoringCase;
  }
  return alike;
}

// A name in the attribute text: where it starts (kNone when nowhere) and how it is spelt.
struct NameFound {
  size_t Pos;
  Alike Spelling;
};

// The attribute named name: at the start of the text or after a blank, followed by =", and
// only outside double-quoted values (a value such as "x Text=" holds no attribute; one
// without its closing quote runs to the end). The first attribute is tried at once, the rest
// by the attribute scanner.
inline Alike FirstName(std::u16string_view text, std::u16string_view name) {
  const char16_t* t = text.data();
  const size_t n = name.size();
  return n + 2 <= text.size() && t[n] == u'=' && t[n + 1] == u'"' ? NameAt(t, name) : Alike::No;
}

[[gnu::always_inline]] inline NameFound LaterName(std::u16string_view text,
                                                  std::u16string_view name) {
  const char16_t* t = text.data();
  const size_t n = name.size();
  // The text and the name are copied into the test, and its answer comes back with the
  // place: nothing the search shares with the test has to live in memory.
  const auto found =
      ktxml::scan::FindAttribute(t, text.size(), n, n > 0 ? name[0] : u'\0',
                                 [t, name](size_t at) { return NameAt(t + at, name); });
  return {found.Pos, found.Said};
}

[[gnu::always_inline]] inline NameFound FindName(std::u16string_view text,
                                                 std::u16string_view name) {
  if (const Alike spelling = FirstName(text, name); spelling != Alike::No) return {0, spelling};
  return LaterName(text, name);
}

// An attribute in the attribute text.
struct PropAt {
  size_t Name;   // where its name starts; kNone when there is no such attribute
  size_t Start;  // the unit after the opening quote
  size_t End;    // the closing quote; kNone when there is none
  size_t Amp;    // the value's first '&', End when it holds none
  Alike Spelling;
};

[[gnu::always_inline]] inline PropAt ValueOf(std::u16string_view text, std::u16string_view name,
                                             NameFound found) {
  if (found.Pos == kNone) return {kNone, kNone, kNone, kNone, Alike::No};
  const size_t start = found.Pos + name.size() + 2;
  const ktxml::ValueEnd value = ktxml::scan::ValueFrom(text.data(), text.size(), start);
  return {found.Pos, start, value.End, value.Amp, found.Spelling};
}

[[gnu::always_inline]] inline PropAt Locate(std::u16string_view text, std::u16string_view name) {
  return ValueOf(text, name, FindName(text, name));
}

// For SetProp: the first attribute in line, the later ones in a call of their own. Inlined
// there, beside the escaping, the search kept its vectors on the stack, in a slot that a
// narrower store had just written, and each set waited on that store: a fifth of its time
// for the third to fifth attribute; and a call for the first attribute too would pay for
// the search's registers on every set.
[[gnu::noinline]] PropAt LocateLaterForSet(std::u16string_view text, std::u16string_view name) {
  return ValueOf(text, name, LaterName(text, name));
}

inline PropAt LocateForSet(std::u16string_view text, std::u16string_view name) {
  if (const Alike spelling = FirstName(text, name); spelling != Alike::No)
    return ValueOf(text, name, {0, spelling});
  return LocateLaterForSet(text, name);
}

}  // namespace

size_t TktXMLItem::FindProp(std::u16string_view name) const {
  return FindName(FText.View(), name).Pos;
}

std::u16string_view TktXMLItem::PropView(std::u16string_view name, rtl::String& buffer) const {
  const std::u16string_view text = FText.View();
  const PropAt at = Locate(text, name);
  if (at.End == kNone) return {};
  const std::u16string_view value = text.substr(at.Start, at.End - at.Start);
  if (at.Amp == at.End) return value;
  return ktxml::XMLToStr(value, at.Amp - at.Start, buffer);
}

rtl::String TktXMLItem::GetProp(const rtl::String& name) const {
  const std::u16string_view text = FText.View();
  const PropAt at = Locate(text, name);
  if (at.End == kNone) return {};
  const std::u16string_view value = text.substr(at.Start, at.End - at.Start);
  if (at.Amp == at.End) return rtl::String(value);
  return ktxml::XMLToStr(value, at.Amp - at.Start);
}

void TktXMLItem::SetProp(const rtl::String& name, const rtl::String& value) {
  Spoil();
  // The escaped value: the value itself when nothing in it needs escaping, else written to
  // the stack (or, when long, to the heap) and put into the text from there.
  constexpr size_t kOnStack = 128;
  char16_t onStack[kOnStack];
  std::unique_ptr<char16_t[]> onHeap;
  std::u16string_view escaped = value;
  if (ktxml::FirstToEscape(value) != value.size()) {
    const size_t size = ktxml::EscapedSize(value);
    char16_t* room = onStack;
    if (size > kOnStack) {
      onHeap.reset(new char16_t[size]);
      room = onHeap.get();
    }
    escaped = std::u16string_view(room, ktxml::EscapeTo(value, room));
  }
  const PropAt at = LocateForSet(FText.View(), name);
  if (at.Name != kNone) {
    if (at.End != kNone) {
      // In place: the name takes this call's spelling (of the same length) and the value
      // between the quotes is replaced.
      if (at.Spelling != Alike::Exactly) FText.Overwrite(at.Name, name);
      if (escaped.size() == at.End - at.Start) {
        FText.Overwrite(at.Start, escaped);
      } else {
        FText.Replace(at.Start, at.End - at.Start, escaped);
      }
      return;
    }
    // No closing quote: the attribute runs to the end and is written anew there.
    FText.Erase(at.Name, FText.Size() - at.Name);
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
