/*
 * Tests the list, string list and interface list classes from the outside: each test edits a list
 * and compares the whole content, the error text or a log of notifications. Small subclasses of
 * TList record or act on Notify, and counting objects show when items are freed or released.
 * Behaviour that depends on input text, such as splitting, quoting, duplicates and decoding, is
 * held in parameter tables that feed one test body each. Except for one test with threads and one
 * that writes a temporary directory, the tests work on local objects in memory.
 */
#include <doZeraDazivod23/platform/rtl/Classes.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <doZeraDazivod23/platform/rtl/Streams.h>

namespace {

using rtl::U;

// Copies the strings out by index, so that one comparison covers both the count and the order, and
// a failure prints the whole list.
std::vector<rtl::String> Items(const rtl::TStrings& s) {
  std::vector<rtl::String> out;
  for (int i = 0; i < s.Count(); ++i) out.push_back(s.Get(i));
  return out;
}

// Catches EListError alone. Another kind of exception escapes and fails the test, and the text "no
// error" can't be mistaken for an expected message.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const rtl::EListError& e) {
    return e.what();
  }
  return "no error";
}

// ---------------------------------------------------------------------------------------------
// TList

class RecordingList : public rtl::TList {
 public:
  // Holds the pointer's number rather than the pointer, in the order in which the calls arrive.
  std::vector<std::pair<intptr_t, rtl::TListNotification>> Log;

 protected:
  void Notify(void* item, rtl::TListNotification action) override {
    Log.emplace_back(reinterpret_cast<intptr_t>(item), action);
  }
};

// Makes a fake item from a number. Such a pointer must not be dereferenced, so it suits lists that
// just store and compare pointers.
void* P(intptr_t v) {
  return reinterpret_cast<void*>(v);
}

TEST(TList, EditingNotifiesForNonNullItemsOnly) {
  using N = rtl::TListNotification;
  RecordingList l;
  l.Add(P(1));
  l.Add(nullptr);
  l.Insert(0, P(2));  // 2 1 0
  l.Put(1, P(3));     // 2 3 0
  l.Put(1, P(3));     // same pointer: no notification
  // Extract reports lnExtracted where Remove reports lnDeleted. With 2 gone, 3 has moved to index
  // 0, which is what the first Remove returns.
  EXPECT_EQ(l.Extract(P(2)), P(2));
  EXPECT_EQ(l.Extract(P(9)), nullptr);
  EXPECT_EQ(l.Remove(P(3)), 0);
  EXPECT_EQ(l.Remove(P(3)), -1);
  l.Add(P(4));  // 0 4
  // The exchange gives 4 0 and the move brings back 0 4. Neither adds an entry to the log, since
  // no item enters or leaves.
  l.Exchange(0, 1);
  l.Move(0, 1);
  EXPECT_EQ(l.List(), (std::vector<void*>{nullptr, P(4)}));
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  // Replacing 1 by 3 logs the old item as deleted before the new one as added. The null item
  // leaves no trace, neither when added nor when cleared.
  std::vector<std::pair<intptr_t, N>> expected{
      {1, N::lnAdded},     {2, N::lnAdded},   {1, N::lnDeleted}, {3, N::lnAdded},
      {2, N::lnExtracted}, {3, N::lnDeleted}, {4, N::lnAdded},   {4, N::lnDeleted}};
  EXPECT_EQ(l.Log, expected);
}

TEST(TList, IndexErrorsNameTheIndex) {
  rtl::TList l;
  l.Add(P(1));
  EXPECT_EQ(ErrorOf([&] { l.Get(1); }), "List index out of bounds (1)");
  EXPECT_EQ(ErrorOf([&] { l.Put(-1, nullptr); }), "List index out of bounds (-1)");
  // With one item, inserting at 1 would append, so 2 is the first index that is refused.
  EXPECT_EQ(ErrorOf([&] { l.Insert(2, nullptr); }), "List index out of bounds (2)");
  EXPECT_EQ(ErrorOf([&] { l.Move(0, 1); }), "List index out of bounds (1)");
  EXPECT_EQ(ErrorOf([&] { l.Exchange(0, 5); }), "List index out of bounds (5)");
  l.Delete(0);
  EXPECT_EQ(ErrorOf([&] { l.Delete(0); }), "List index out of bounds (0)");
  EXPECT_EQ(ErrorOf([&] { l.First(); }), "List index out of bounds (0)");
  // Last asks for index Count - 1, which is -1 on an empty list, and the message shows that
  // number.
  EXPECT_EQ(ErrorOf([&] { l.Last(); }), "List index out of bounds (-1)");
  EXPECT_EQ(ErrorOf([&] { l.SetCount(-1); }), "List count out of bounds (-1)");
  // Growing the count fills the new places with null. A capacity of 2 is then refused because it
  // could not hold the three items.
  l.SetCount(3);
  EXPECT_EQ(ErrorOf([&] { l.SetCapacity(2); }), "List capacity out of bounds (2)");
  EXPECT_EQ(l.List(), (std::vector<void*>{nullptr, nullptr, nullptr}));
  l.Put(1, P(7));
  // Pack removes the null entries and closes the gaps, so 7 moves from index 1 to 0.
  l.Pack();
  EXPECT_EQ(l.List(), (std::vector<void*>{P(7)}));
}

TEST(TList, SortIsStableAndSafeWithBadComparators) {
  rtl::TList l;
  for (intptr_t v : {31, 12, 22, 11, 32, 21}) l.Add(P(v));
  // Order by tens only: equal keys keep their order.
  l.Sort([](void* a, void* b) {
    return static_cast<int>(reinterpret_cast<intptr_t>(a) / 10 -
                            reinterpret_cast<intptr_t>(b) / 10);
  });
  EXPECT_EQ(l.List(), (std::vector<void*>{P(12), P(11), P(22), P(21), P(31), P(32)}));

  // The comparator below throws on its third call, in the middle of the sort. The list must then
  // still have the order saved here, not a half-sorted one.
  std::vector<void*> before = l.List();
  int calls = 0;
  EXPECT_THROW(l.Sort([&](void*, void*) -> int {
    if (++calls == 3) throw rtl::Exception(u"stop");
    return 1;
  }),
               rtl::Exception);
  EXPECT_EQ(l.List(), before);

  // A comparator that always claims "less" still yields a permutation of the items.
  l.Sort([](void*, void*) { return -1; });
  std::vector<void*> after = l.List();
  // Sorting both copies takes the order out of the comparison, leaving the question whether an
  // item was lost or doubled.
  std::sort(after.begin(), after.end());
  std::sort(before.begin(), before.end());
  EXPECT_EQ(after, before);
}

// Adds one to the caller's counter when destroyed. The counter is held by reference, so it must
// outlive the object.
struct Counted : rtl::TObject {
  explicit Counted(int& freed) : Freed(freed) {}
  ~Counted() override { ++Freed; }
  int& Freed;
};

// Frees an item when it is deleted but not when it is extracted, so Extract hands ownership to the
// caller. The items must be Counted objects made with new, because the cast is not checked.
class OwningList : public rtl::TList {
 protected:
  void Notify(void* item, rtl::TListNotification action) override {
    if (action == rtl::TListNotification::lnDeleted) delete static_cast<Counted*>(item);
  }
};

TEST(TList, FreeClearsThroughNotifySoOwningListsFreeTheirItems) {
  int freed = 0;
  auto list = rtl::New<OwningList>();
  list->Add(new Counted(freed));
  list->Add(new Counted(freed));
  auto* kept = static_cast<Counted*>(list->Extract(list->Get(0)));
  // Once the base class destructor runs, a virtual call no longer reaches OwningList::Notify. The
  // count of 1 therefore needs the list to be cleared while the derived part still exists. The
  // extracted item is not counted.
  list.reset();
  EXPECT_EQ(freed, 1);
  delete kept;
}

// ---------------------------------------------------------------------------------------------
// Text

struct TextCase {
  // Becomes part of the test's name, so it must be unique in its table and made of letters, digits
  // and underscores.
  const char* Name;
  rtl::String Text;
  std::vector<rtl::String> Lines;
};
// Lets GoogleTest show the row's name where it would otherwise dump the bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.Name;
}
class TextSplit : public testing::TestWithParam<TextCase> {};

TEST_P(TextSplit, SplitsAtCrLfAndCrLf) {
  rtl::TStringList l;
  // Must be gone afterwards: SetText replaces the content instead of adding to it.
  l.Add(u"old");
  l.SetText(GetParam().Text);
  EXPECT_EQ(Items(l), GetParam().Lines);
}

// A break ends a line, so "a\r\n" is one line and "a\n\n" is two. CR LF counts as one break but LF
// CR as two, hence the empty line in "a\n\rb". The text with an embedded zero needs its length of
// 3, or the string would stop at the zero.
INSTANTIATE_TEST_SUITE_P(
    Table, TextSplit,
    testing::Values(TextCase{"empty", u"", {}}, TextCase{"one", u"a", {u"a"}},
                    TextCase{"crlf", u"a\r\nb", {u"a", u"b"}},
                    TextCase{"cr_and_lf", u"a\rb\nc", {u"a", u"b", u"c"}},
                    TextCase{"final_break_adds_nothing", u"a\r\n", {u"a"}},
                    TextCase{"empty_lines", u"a\n\n", {u"a", u""}},
                    TextCase{"only_break", u"\r\n", {u""}},
                    TextCase{"cr_then_crlf", u"a\r\r\nb", {u"a", u"", u"b"}},
                    TextCase{"lf_then_cr", u"a\n\rb", {u"a", u"", u"b"}},
                    TextCase{"embedded_nul", rtl::String(u"a\0b", 3), {rtl::String(u"a\0b", 3)}}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(TStrings, TextJoinsWithLineBreakAfterEveryLine) {
  rtl::TStringList l;
  EXPECT_EQ(l.Text(), u"");
  l.SetText(u"a\nb");
  EXPECT_EQ(l.Text(), u"a\r\nb\r\n");
  l.SetLineBreak(u"\n");
  // Drops just the break after the last line; the one between a and b stays.
  l.SetTrailingLineBreak(false);
  EXPECT_EQ(l.Text(), u"a\nb");
}

// ---------------------------------------------------------------------------------------------
// Delimited text

struct DelimCase {
  const char* Name;
  char16_t Delimiter;
  // When set, blanks and control characters are ordinary text, and just the delimiter splits.
  bool Strict;
  rtl::String Text;
  std::vector<rtl::String> Items;
};
void PrintTo(const DelimCase& c, std::ostream* os) {
  *os << c.Name;
}
class DelimitedParse : public testing::TestWithParam<DelimCase> {};

TEST_P(DelimitedParse, GivesItems) {
  const DelimCase& c = GetParam();
  rtl::TStringList l;
  l.SetDelimiter(c.Delimiter);
  l.SetStrictDelimiter(c.Strict);
  l.SetDelimitedText(c.Text);
  EXPECT_EQ(Items(l), c.Items);
}

// Without strict mode a blank splits like a delimiter, and blanks beside a delimiter are skipped.
// A delimiter at the very end adds an empty item, but not when blanks follow it: "a," gives two
// items and "a,  " gives one. The literal after \x01 is written in two parts because the hex
// escape would otherwise take in the letter b.
INSTANTIATE_TEST_SUITE_P(
    Table, DelimitedParse,
    testing::Values(
        DelimCase{"empty", ',', false, u"", {}},
        DelimCase{
            "blanks_split_and_empty_item_kept", ',', false, u"a b,,c", {u"a", u"b", u"", u"c"}},
        DelimCase{"blanks_around_items_skipped", ',', false, u"  a  ,\t b  ", {u"a", u"b"}},
        DelimCase{"control_chars_split",
                  ',',
                  false,
                  u"a\x01"
                  u"b",
                  {u"a", u"b"}},
        DelimCase{"nul_splits", ',', false, rtl::String(u"a\0b", 3), {u"a", u"b"}},
        DelimCase{
            "quoted_keeps_blanks_and_delimiter", ',', false, u"\" a, b \",c", {u" a, b ", u"c"}},
        DelimCase{"doubled_quote", ',', false, u"\"a\"\"b\"", {u"a\"b"}},
        DelimCase{"unterminated_quote_runs_to_end", ',', false, u"x,\"ab c", {u"x", u"ab c"}},
        DelimCase{"text_after_closing_quote_is_next_item", ',', false, u"\"ab\"cd", {u"ab", u"cd"}},
        DelimCase{"final_delimiter_adds_empty", ',', false, u"a,", {u"a", u""}},
        DelimCase{"final_delimiter_then_blanks", ',', false, u"a,  ", {u"a"}},
        DelimCase{"empty_quoted", ',', false, u"\"\"", {u""}},
        DelimCase{"other_delimiter", ';', false, u"a;b,c", {u"a", u"b,c"}},
        DelimCase{"strict_keeps_blanks", ',', true, u"a b, c", {u"a b", u" c"}},
        DelimCase{"strict_quotes", ',', true, u"\"a,b\",c", {u"a,b", u"c"}}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(TStrings, DelimitedTextQuotesWhatWouldNotReadBack) {
  rtl::TStringList l;
  for (const char16_t* s : {u"a", u"b c", u"d\"e", u"f,g", u"", u"tab\there"}) l.Add(s);
  // An item is quoted if it holds a blank, a control character, the quote or the delimiter, and a
  // quote inside it is doubled. The empty item needs no quotes here, since two delimiters in a row
  // read back as an empty item.
  EXPECT_EQ(l.DelimitedText(), u"a,\"b c\",\"d\"\"e\",\"f,g\",,\"tab\there\"");
  rtl::TStringList back;
  back.SetDelimitedText(l.DelimitedText());
  EXPECT_TRUE(back.Equals(l));

  rtl::TStringList single;
  // A lone empty string has no delimiter to show it. Without the quotes the text would be empty
  // and read back as no items.
  single.Add(u"");
  EXPECT_EQ(single.DelimitedText(), u"\"\"");
  // In strict mode blanks no longer split, so they need no quotes. None of the items holds the new
  // delimiter or the new quote, so all come out bare.
  l.SetStrictDelimiter(true);
  l.SetDelimiter(u'|');
  l.SetQuoteChar(u'\'');
  EXPECT_EQ(l.DelimitedText(), u"a|b c|d\"e|f,g||tab\there");
}

TEST(TStrings, CommaTextUsesCommaAndQuoteWithoutChangingSettings) {
  rtl::TStringList l;
  l.SetDelimiter(u';');
  l.SetQuoteChar(u'\'');
  l.SetStrictDelimiter(true);
  // Read with comma and double quote and not strictly, whatever the list is set to. So the blank
  // splits a from b, and the single quotes stay as part of the item.
  l.SetCommaText(u"a b,'c'");
  EXPECT_EQ(Items(l), (std::vector<rtl::String>{u"a", u"b", u"'c'"}));
  EXPECT_EQ(l.CommaText(), u"a,b,'c'");
  EXPECT_EQ(l.Delimiter(), u';');
  EXPECT_EQ(l.QuoteChar(), u'\'');
  EXPECT_TRUE(l.StrictDelimiter());
}

// ---------------------------------------------------------------------------------------------
// Names and values, look-up

TEST(TStrings, NamesAndValues) {
  rtl::TStringList l;
  // Items 0 and 2 have names that differ in case only, item 1 has no separator, item 3 has an
  // empty value and item 4 an empty name.
  l.SetText(u"Key=1\nnovalue\nkey=2\nEmpty=\n=x");
  EXPECT_EQ(l.IndexOfName(u"KEY"), 0);
  EXPECT_EQ(l.Values(u"key"), u"1");
  EXPECT_EQ(l.Values(u"novalue"), u"");
  // A line without a separator does not count as having an empty name, so the match is "=x" at
  // index 4 and not "novalue" at index 1.
  EXPECT_EQ(l.Values(u""), u"x");
  EXPECT_EQ(l.Names(1), u"");
  EXPECT_EQ(l.ValueFromIndex(1), u"");
  EXPECT_EQ(l.Names(3), u"Empty");
  l.SetValues(u"KEY", u"a=b");  // replaces in place, spelled as given
  EXPECT_EQ(l.Get(0), u"KEY=a=b");
  EXPECT_EQ(l.ValueFromIndex(0), u"a=b");
  l.SetValues(u"new", u"3");
  EXPECT_EQ(l.Get(l.Count() - 1), u"new=3");
  l.SetValues(u"key", u"");  // an empty value deletes the first match
  EXPECT_EQ(l.Get(0), u"novalue");
  // The item had no separator and so no name. The new text is the empty name, the separator and
  // the value.
  l.SetValueFromIndex(0, u"v");
  EXPECT_EQ(l.Get(0), u"=v");
  l.SetNameValueSeparator(u':');
  l.Add(u"p:q");
  EXPECT_EQ(l.Values(u"P"), u"q");
}

TEST(TStringList, IndexOfIgnoresCaseUnlessCaseSensitive) {
  rtl::TStringList l;
  l.SetText(u"Alpha\nSTRASSE\n\u00C9t\u00E9");
  EXPECT_EQ(l.IndexOf(u"alpha"), 0);
  EXPECT_EQ(l.IndexOf(u"\u00E9T\u00C9"), 2);  // beyond ASCII
  EXPECT_EQ(l.IndexOf(u"missing"), -1);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf(u"alpha"), -1);
  EXPECT_EQ(l.IndexOf(u"Alpha"), 0);
  rtl::TObject obj;
  // Attaches the object to the second string. A plain list does not own its objects, so one on the
  // stack is fine.
  l.PutObject(1, &obj);
  EXPECT_EQ(l.IndexOfObject(&obj), 1);
}

// ---------------------------------------------------------------------------------------------
// Sorting

struct DupCase {
  const char* Name;
  rtl::TDuplicates Duplicates;
  std::vector<rtl::String> After;
  // The index that adding "apple" returns. It is not read in the dupError row, where Add throws.
  int SecondIndex;
};
void PrintTo(const DupCase& c, std::ostream* os) {
  *os << c.Name;
}
class SortedDuplicates : public testing::TestWithParam<DupCase> {};

// "apple" equals the stored "Apple" because case is ignored. With dupIgnore, Add returns the index
// of the stored string and leaves its spelling; with dupAccept the new string goes in before its
// equal, so both rows expect 0. With dupError the list must be unchanged after the exception.
TEST_P(SortedDuplicates, SecondEqualString) {
  rtl::TStringList l;
  l.SetSorted(true);
  l.SetDuplicates(GetParam().Duplicates);
  for (const char16_t* s : {u"pear", u"Apple", u"fig"}) l.Add(s);
  if (GetParam().Duplicates == rtl::TDuplicates::dupError) {
    EXPECT_EQ(ErrorOf([&] { l.Add(u"apple"); }), "String list does not allow duplicates");
  } else {
    EXPECT_EQ(l.Add(u"apple"), GetParam().SecondIndex);
  }
  EXPECT_EQ(Items(l), GetParam().After);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SortedDuplicates,
    testing::Values(
        DupCase{"ignore", rtl::TDuplicates::dupIgnore, {u"Apple", u"fig", u"pear"}, 0},
        DupCase{"accept", rtl::TDuplicates::dupAccept, {u"apple", u"Apple", u"fig", u"pear"}, 0},
        DupCase{"error", rtl::TDuplicates::dupError, {u"Apple", u"fig", u"pear"}, -1}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(TStringList, SortedListFindsAndRefusesPositionalEdits) {
  rtl::TStringList l;
  l.SetText(u"d\nB\na\nc");
  l.SetSorted(true);
  EXPECT_EQ(Items(l), (std::vector<rtl::String>{u"a", u"B", u"c", u"d"}));
  int index = -1;
  EXPECT_TRUE(l.Find(u"C", index));
  EXPECT_EQ(index, 2);
  // On a miss, index is the place where the string would go: "bb" belongs after "B" at 1 and
  // before "c", so 2.
  EXPECT_FALSE(l.Find(u"bb", index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(l.IndexOf(u"b"), 1);
  EXPECT_EQ(l.Add(u"e"), 4);
  EXPECT_EQ(ErrorOf([&] { l.Insert(0, u"x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(ErrorOf([&] { l.Put(0, u"x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(ErrorOf([&] { l.Move(0, 1); }), "Operation not allowed on sorted list");
  // Case-sensitive order is by UTF-16 code unit; switching re-sorts.
  l.SetCaseSensitive(true);
  // "B" is 0x42 and "a" is 0x61, so capitals now come before small letters.
  EXPECT_EQ(Items(l), (std::vector<rtl::String>{u"B", u"a", u"c", u"d", u"e"}));
  EXPECT_EQ(l.IndexOf(u"b"), -1);
}

TEST(TStringList, CustomSortSeesTheListAndIsStable) {
  rtl::TStringList l;
  l.SetText(u"b2\na1\nb1\na2");
  // The comparator gets the list and two indices, not the strings. It compares first letters only,
  // so b2 stays ahead of b1, as it was in the text.
  l.CustomSort([](rtl::TStringList& list, int i, int j) {
    return static_cast<int>(list.Get(i)[0]) - static_cast<int>(list.Get(j)[0]);
  });
  EXPECT_EQ(Items(l), (std::vector<rtl::String>{u"a1", u"a2", u"b2", u"b1"}));
  EXPECT_THROW(l.CustomSort([](rtl::TStringList&, int, int) -> int { throw rtl::Exception(u"x"); }),
               rtl::Exception);
  EXPECT_EQ(Items(l), (std::vector<rtl::String>{u"a1", u"a2", u"b2", u"b1"}));
  // The plain sort compares whole strings, which now puts b1 before b2.
  l.Sort();
  EXPECT_EQ(Items(l), (std::vector<rtl::String>{u"a1", u"a2", u"b1", u"b2"}));
}

// ---------------------------------------------------------------------------------------------
// Objects, notifications, assignment

TEST(TStringList, OwnsObjectsFreesOnDeleteClearAndDestroy) {
  int freed = 0;
  {
    // The argument true makes the list own its objects.
    rtl::TStringList l(true);
    for (int i = 0; i < 5; ++i) l.AddObject(u"x", new Counted(freed));
    l.Delete(0);
    EXPECT_EQ(freed, 1);
    rtl::TObject* taken = l.GetObject(0);
    l.PutObject(0, nullptr);  // detaches without freeing
    EXPECT_EQ(freed, 1);
    delete taken;
    l.Move(1, 3);  // moving keeps the object alive
    l.Exchange(1, 2);
    // The two are the object deleted with item 0 and the one freed by hand through taken. Moving
    // and exchanging added none.
    EXPECT_EQ(freed, 2);
    l.Clear();
    EXPECT_EQ(freed, 5);  // the three still owned; the detached slot held null
    // Left in the list on purpose: the end of the block must free it, taking the count from 5 to
    // 6.
    l.AddObject(u"y", new Counted(freed));
  }
  EXPECT_EQ(freed, 6);
  {
    rtl::TStringList notOwning;
    Counted c(freed);
    notOwning.AddObject(u"z", &c);
    notOwning.Clear();
  }
  EXPECT_EQ(freed, 7);  // only c's own destruction
}

TEST(TStringList, ChangeEventsFireOutsideUpdatesOnly) {
  rtl::TStringList l;
  std::string log;
  l.OnChanging = [&](rtl::TObject* sender) {
    EXPECT_EQ(sender, &l);
    log += '<';
  };
  l.OnChange = [&](rtl::TObject*) { log += '>'; };
  l.Add(u"a");
  EXPECT_EQ(log, "<>");
  log.clear();
  // Updates nest. After the inner EndUpdate the log still holds just "<", and the closing event
  // waits for the outer one, however many edits lie between.
  l.BeginUpdate();
  l.BeginUpdate();
  l.Add(u"b");
  l.Delete(0);
  l.EndUpdate();
  EXPECT_EQ(log, "<");
  l.EndUpdate();
  EXPECT_EQ(log, "<>");
  log.clear();
  l.SetText(u"1\n2\n3");  // one update around the whole replacement
  EXPECT_EQ(log, "<>");
  log.clear();
  // If the extra call took the update count below zero, the next Add would not fire its pair of
  // events.
  l.EndUpdate();  // unbalanced: ignored
  l.Add(u"4");
  EXPECT_EQ(log, "<>");
  log.clear();
  rtl::TStringList empty;
  empty.OnChange = [&](rtl::TObject*) { log += '>'; };
  // Clearing a list that is already empty is no change, so no event is fired.
  empty.Clear();
  EXPECT_EQ(log, "");
}

TEST(TStrings, AssignCopiesStringsObjectsAndSettings) {
  rtl::TStringList src;
  src.SetDelimiter(u';');
  src.SetNameValueSeparator(u':');
  // Set before the strings are added, so "a" goes in front of "b" and the object ends up at index
  // 1.
  src.SetSorted(true);
  src.SetCaseSensitive(true);
  rtl::TObject o;
  src.AddObject(u"b", &o);
  src.Add(u"a");
  rtl::TWideStringList dst;
  dst.Add(u"old");
  dst.Assign(&src);
  EXPECT_EQ(Items(dst), (std::vector<rtl::String>{u"a", u"b"}));
  // The same pointer, not a copy of the object.
  EXPECT_EQ(dst.GetObject(1), &o);
  EXPECT_EQ(dst.Delimiter(), u';');
  EXPECT_EQ(dst.NameValueSeparator(), u':');
  EXPECT_TRUE(dst.Sorted());
  EXPECT_TRUE(dst.CaseSensitive());
  EXPECT_TRUE(dst.Equals(src));
  // A sorted list refuses Put, so sorting has to go off first.
  dst.SetSorted(false);
  dst.Put(0, u"A");
  EXPECT_FALSE(dst.Equals(src));  // Equals compares exactly
  dst.AddStrings(src);
  EXPECT_EQ(dst.Count(), 4);

  // Not a string list, so there is nothing to copy from it. The error names the source class first
  // and then the target.
  rtl::TPersistent other;
  try {
    dst.Assign(&other);
    ADD_FAILURE() << "no error";
  } catch (const rtl::EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TPersistent to a TWideStringList");
  }
  EXPECT_EQ(dst.ClassName(), u"TWideStringList");
  EXPECT_TRUE(dst.InheritsFrom(rtl::TStringList::StaticClass()));
}

// ---------------------------------------------------------------------------------------------
// Streams and files

struct LoadCase {
  const char* Name;
  // A std::string built with a length where the bytes include zeros, as UTF-16 text does.
  std::string Bytes;
  std::vector<rtl::String> Lines;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.Name;
}
class LoadEncoding : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadEncoding, DecodesByByteOrderMark) {
  rtl::TMemoryStream s;
  s.WriteBuffer("skip", 4);  // loading starts at the position
  s.WriteBuffer(GetParam().Bytes.data(), static_cast<int64_t>(GetParam().Bytes.size()));
  s.SetPosition(4);
  rtl::TStringList l;
  l.LoadFromStream(s);
  EXPECT_EQ(Items(l), GetParam().Lines);
}

// Without a mark the bytes are read as UTF-8, and a mark is not part of the first line. Bytes that
// can't be decoded give U+FFFD instead of an error: the odd fifth byte of the UTF-16 row leaves
// half a unit, and a lone 0xFF is no UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadEncoding,
    testing::Values(
        LoadCase{"utf8_no_bom", "\xC3\xA9\r\nb", {u"\u00E9", u"b"}},
        LoadCase{"utf8_bom",
                 "\xEF\xBB\xBF"
                 "a\nb",
                 {u"a", u"b"}},
        LoadCase{"utf16le_bom",
                 std::string("\xFF\xFE"
                             "a\0\n\0\xE9\0",
                             8),
                 {u"a", u"\u00E9"}},
        LoadCase{"utf16be_bom", std::string("\xFE\xFF\0a\0\n\x20\xAC", 8), {u"a", u"\u20AC"}},
        LoadCase{"utf16le_odd_byte",
                 std::string("\xFF\xFE"
                             "a\0b",
                             5),
                 {u"a\uFFFD"}},
        LoadCase{"malformed_utf8",
                 "a\xFF"
                 "b",
                 {u"a\uFFFDb"}},
        LoadCase{"empty", "", {}}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(TStrings, SaveAndLoadFileRoundTripInUtf8) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/ktclassesXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::filesystem::path dir = tmpl;
  rtl::String file = rtl::Utf8ToString((dir / "list.txt").string());
  rtl::TStringList l;
  // Given with LF breaks but saved with the list's own CR LF, as the bytes below show. The second
  // line lies outside the 16-bit range and takes four bytes in UTF-8.
  l.SetText(u"caf\u00E9\n\U0001F600\n");
  l.SaveToFile(file);
  rtl::TMemoryStream raw;
  raw.LoadFromFile(file);
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(raw.Memory()), static_cast<size_t>(raw.Size())),
      "caf\xC3\xA9\r\n\xF0\x9F\x98\x80\r\n");
  l.SetWriteBOM(true);
  l.SaveToFile(file);
  rtl::TStringList back;
  back.LoadFromFile(file);
  // Equal again although the file now starts with a mark, so loading has removed it.
  EXPECT_TRUE(back.Equals(l));
  EXPECT_THROW(back.LoadFromFile(rtl::Utf8ToString((dir / "missing.txt").string())),
               rtl::EFOpenError);
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// TInterfaceList

class Probe : public rtl::TInterfacedObject {
 public:
  explicit Probe(std::atomic<int>& destroyed) : Destroyed(destroyed) {}
  ~Probe() override { ++Destroyed; }
  // Atomic because the test with threads destroys objects on several of them at once.
  std::atomic<int>& Destroyed;
};

TEST(TInterfaceList, HoldsOneReferencePerEntry) {
  std::atomic<int> destroyed = 0;
  auto* a = rtl::New<Probe>(destroyed).release();
  auto* b = rtl::New<Probe>(destroyed).release();
  rtl::IntfPtr<rtl::IInterface> keepA(a);
  {
    rtl::TInterfaceList list;
    list.Add(a);
    list.Add(b);
    list.Add(a);
    // One reference from keepA and one for each of the two entries.
    EXPECT_EQ(a->RefCount(), 3);
    EXPECT_EQ(list.IndexOf(a), 0);
    // Removes the first entry of a only, leaving b at 0 and a at 1.
    EXPECT_EQ(list.Remove(a), 0);
    EXPECT_EQ(a->RefCount(), 2);
    {
      // Get hands out a counted reference, so b has two until got goes out of scope.
      rtl::IntfPtr<rtl::IInterface> got = list.Get(0);
      EXPECT_EQ(got.get(), static_cast<rtl::IInterface*>(b));
      EXPECT_EQ(b->RefCount(), 2);
    }
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(ErrorOf([&] { list.Get(2); }), "List index out of bounds (2)");
    list.Delete(0);  // b's last reference
    EXPECT_EQ(destroyed, 1);
    // The old b was destroyed with its entry, so the pointer must be set anew before it is used.
    // The list is its sole owner from here.
    list.Insert(0, b = rtl::New<Probe>(destroyed).release());
    // Replacing the entry releases a, but a null entry still counts as one of the two.
    list.Put(1, nullptr);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(list.Count(), 2);
  }
  EXPECT_EQ(destroyed, 2);  // the list's end released the new b
  EXPECT_EQ(a->RefCount(), 1);
}

TEST(TInterfaceList, ConcurrentAddsAndRemovesKeepCountsRight) {
  std::atomic<int> destroyed = 0;
  rtl::TInterfaceList list;
  constexpr int kThreads = 4, kPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      // Keeps this thread's objects alive, so that the pointers passed to Remove stay valid while
      // other threads edit the list.
      std::vector<rtl::IntfPtr<rtl::IInterface>> mine;
      for (int i = 0; i < kPerThread; ++i) {
        mine.emplace_back(rtl::New<Probe>(destroyed).release());
        list.Add(mine.back().get());
      }
      // Removes the even ones, 100 in each thread. They live on through mine until it is cleared.
      for (int i = 0; i < kPerThread; i += 2)
        EXPECT_GE(list.Remove(mine[static_cast<size_t>(i)].get()), 0);
      // Holds the list still for the whole loop. Otherwise another thread could remove an entry
      // between Count and Get, and the index would be out of bounds.
      list.Lock();
      for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(list.Get(i));
      list.Unlock();
      mine.clear();  // the list's references keep the odd ones alive
    });
  for (auto& t : threads) t.join();
  // Four threads each leave 100 of their 200 objects in the list, so 400 remain and the other 400
  // are destroyed. The threads have been joined, so the numbers are final.
  EXPECT_EQ(list.Count(), kThreads * kPerThread / 2);
  EXPECT_EQ(destroyed, kThreads * kPerThread / 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(destroyed, kThreads * kPerThread);
}

}  // namespace
