// The item tree: children, ownership and the attribute text.
#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

// Tests items without a document: first the tree, then the attributes. A parent owns its children,
// and a child that is deleted or added elsewhere leaves its old parent's list, so the raw pointers
// used here need no cleanup. Attributes are kept as one text that is searched and edited in place,
// with names matched regardless of case and only where an attribute starts. Tables cover the edits
// and the edges of reading, and a loop then shifts one attribute through many offsets and lengths.
TEST(XMLItem, NewItemIsLoadedAndEmpty) {
  TktXMLItem item;
  EXPECT_TRUE(item.Loaded());
  EXPECT_FALSE(item.Unloadable());
  EXPECT_EQ(item.Count(), 0);
  EXPECT_EQ(item.Parent(), nullptr);
  EXPECT_EQ(item.GetOffset(), 0);
  EXPECT_EQ(item.Root(), &item);
}

TEST(XMLItem, ChildrenAreOwnedAndDetachWhenFreed) {
  TktXMLItem root;
  TktXMLItem* a = root.Add(u"a");
  TktXMLItem* b = root.Add(u"b");
  TktXMLItem* c = root.Add(u"c");
  EXPECT_EQ(b->Parent(), &root);
  EXPECT_EQ(c->Add(u"d")->Root(), &root);
  // Deleting a child directly takes it out of its parent's list, so root does not free it a second
  // time and c moves from index 2 to 1.
  delete b;
  ASSERT_EQ(root.Count(), 2);
  EXPECT_EQ(root[0], a);
  EXPECT_EQ(root[1], c);
  EXPECT_EQ(root.IndexOf(c), 1);
  EXPECT_EQ(root.IndexOf(&root), -1);
  EXPECT_THROW(root.GetItems(2), rtl::EListError);
  EXPECT_THROW(root.GetItems(-1), rtl::EListError);
}

TEST(XMLItem, AddItemMovesBetweenParentsAndToTheEnd) {
  TktXMLItem one, two;
  TktXMLItem* x = one.Add(u"x");
  TktXMLItem* y = one.Add(u"y");
  two.AddItem(x);
  EXPECT_EQ(one.Count(), 1);
  EXPECT_EQ(two.Count(), 1);
  EXPECT_EQ(x->Parent(), &two);
  TktXMLItem* z = two.Add(u"z");
  two.AddItem(x);  // already a child: moves to the end
  EXPECT_EQ(two[0], z);
  EXPECT_EQ(two[1], x);
  // one closed the gap that x left, so y is now its first child.
  EXPECT_EQ(one[0], y);
}

TEST(XMLItem, InsertItemPlacesAtIndexAndRejectsIndexBeyondTheEnd) {
  TktXMLItem root;
  root.Add(u"a");
  root.Add(u"b");
  auto* n = new TktXMLItem;
  // The root takes ownership of the raw pointer here, and the test must not delete it.
  root.InsertItem(1, n);
  EXPECT_EQ(root.IndexOf(n), 1);
  auto* m = new TktXMLItem;
  root.InsertItem(3, m);  // at the end
  EXPECT_EQ(root.IndexOf(m), 3);
  auto* bad = new TktXMLItem;
  // There are four children by now, so 4 is the last index allowed. The item is taken over before
  // the error is raised, so a caller that catches it must not free the item.
  EXPECT_THROW(root.InsertItem(6, bad), rtl::EListError);
  // Still owned by the root, at the end, so nothing leaks.
  EXPECT_EQ(bad->Parent(), &root);
  EXPECT_EQ(root.IndexOf(bad), 4);
}

TEST(XMLItem, FindIgnoresCaseAndFindItemAddsOnce) {
  TktXMLItem root;
  root.Add(u"Other");
  TktXMLItem* page = root.FindItem(u"Page");
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(page->Name(), u"Page");
  // A name that differs only in case finds the existing item, which keeps its first spelling.
  EXPECT_EQ(root.FindItem(u"PAGE"), page);
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(root.Find(u"page"), 1);
  EXPECT_EQ(root.Find(u"\u00c9t\u00e9"), -1);
  root.Add(u"\u00e9t\u00e9");
  // Case is ignored beyond ASCII too: a capital E with an acute accent matches the small one.
  EXPECT_EQ(root.Find(u"\u00c9T\u00c9"), 2);
}

TEST(XMLItem, ClearFreesChildrenAndSwapsOutUnloadableItems) {
  TktXMLItem root;
  root.SetData(u"n", u"a=\"1\"", u"v");
  root.Add(u"a")->Add(u"b");
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
  // An ordinary item stays loaded when cleared and keeps its name, attributes and value; only the
  // children go.
  EXPECT_TRUE(root.Loaded());
  EXPECT_EQ(root.Name(), u"n");
  EXPECT_EQ(root.Text(), u"a=\"1\"");
  EXPECT_EQ(root.Value(), u"v");
  root.SetUnloadable(true);
  root.Clear();
  // For an unloadable item, having no children after Clear means swapped out, not empty.
  EXPECT_FALSE(root.Loaded());
}

// Attribute texts after a sequence of edits.
struct PropCase {
  const char* Name;
  rtl::String Start;
  std::vector<std::pair<rtl::String, rtl::String>> Sets;  // value "\x7f" means DeleteProp
  rtl::String Expected;
  friend void PrintTo(const PropCase& c, std::ostream* os) { *os << c.Name; }
};

class PropEditTest : public ::testing::TestWithParam<PropCase> {};

TEST_P(PropEditTest, EditsTheAttributeText) {
  const PropCase& c = GetParam();
  TktXMLItem item;
  item.SetText(c.Start);
  for (const auto& [name, value] : c.Sets) {
    // A value can't be absent in the table, so a control character stands for deletion. It has to
    // equal kDelete below.
    if (value == u"\x7f") {
      item.DeleteProp(name);
    } else {
      item.SetProp(name, value);
    }
  }
  EXPECT_EQ(item.Text(), c.Expected);
}

const rtl::String kDelete = u"\x7f";

// Deleting an attribute removes the blank after it but not the one before, so deleting the last
// leaves a trailing blank. Appending adds a blank only where none is there: after "Left" and its
// trailing blank, "W" follows directly. A replaced attribute keeps its place and takes the new
// spelling of the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropEditTest,
    ::testing::Values(
        PropCase{"first", u"", {{u"Left", u"10"}}, u"Left=\"10\""},
        PropCase{"append", u"", {{u"Left", u"10"}, {u"Top", u"5"}}, u"Left=\"10\" Top=\"5\""},
        PropCase{"replace_in_place_with_new_spelling",
                 u"Left=\"10\" Top=\"5\"",
                 {{u"LEFT", u"20"}},
                 u"LEFT=\"20\" Top=\"5\""},
        PropCase{"delete_first", u"Left=\"10\" Top=\"5\"", {{u"Left", kDelete}}, u"Top=\"5\""},
        PropCase{"delete_last_keeps_blank",
                 u"Left=\"10\" Top=\"5\"",
                 {{u"Top", kDelete}},
                 u"Left=\"10\" "},
        PropCase{"append_after_trailing_blank",
                 u"Left=\"10\" Top=\"5\"",
                 {{u"Top", kDelete}, {u"W", u"1"}},
                 u"Left=\"10\" W=\"1\""},
        PropCase{"delete_missing", u"A=\"1\"", {{u"B", kDelete}}, u"A=\"1\""},
        PropCase{"escaped", u"", {{u"A", u"x\"y<z"}}, u"A=\"x&#34;y&#60;z\""},
        PropCase{"unclosed_value_replaced", u"A=\"1", {{u"A", u"2"}}, u"A=\"2\""},
        PropCase{
            "suffix_name_is_another", u"Left=\"1\"", {{u"eft", u"2"}}, u"Left=\"1\" eft=\"2\""},
        // Escaped longer than the room on the stack: written through the heap.
        PropCase{"escaped_long",
                 u"A=\"1\"",
                 {{u"A", rtl::String(40, u'"')}},
                 u"A=\"" +
                     [] {
                       rtl::String quotes;
                       // Each quote becomes five characters, so the 40 of them grow to 200.
                       for (int i = 0; i < 40; ++i) quotes += u"&#34;";
                       return quotes;
                     }() +
                     u"\""}),
    xmltest::CaseName());

TEST(XMLItemProp, FindsNamesOnlyAtAttributeStartsIgnoringCase) {
  TktXMLItem item;
  item.SetText(u"Left=\"10\" Top=\"a&#38;b\" Broken=\"x");
  EXPECT_EQ(item.GetProp(u"left"), u"10");
  EXPECT_EQ(item.GetProp(u"eft"), u"");
  EXPECT_EQ(item.GetProp(u"TOP"), u"a&b");
  EXPECT_EQ(item.GetProp(u"Broken"), u"");  // no closing quote
  // The name and its opening quote are enough for existence, while reading also needs the closing
  // quote. Such an attribute exists but reads as empty.
  EXPECT_TRUE(item.PropExists(u"Broken"));
  EXPECT_FALSE(item.PropExists(u"Missing"));
  EXPECT_EQ(item.PropAsText(u"Left"), u"10");
}

TEST(XMLItemProp, NamesInsideQuotedValuesDoNotCount) {
  TktXMLItem item;
  // The name Text first occurs within the value of Name, after a blank and followed by =", just as
  // a real attribute would look. Only a search that steps over whole quoted values gets to the
  // second one.
  item.SetText(u"Name=\"x Text=\" Text=\"real\"");
  EXPECT_EQ(item.GetProp(u"Text"), u"real");
  EXPECT_EQ(item.GetProp(u"Name"), u"x Text=");
  item.SetProp(u"Text", u"new");
  EXPECT_EQ(item.Text(), u"Name=\"x Text=\" Text=\"new\"");
  item.DeleteProp(u"Text");
  EXPECT_EQ(item.Text(), u"Name=\"x Text=\" ");

  // Only in a value: absent, and setting it appends instead of writing into the value.
  item.SetText(u"A=\"1 B=\"");
  EXPECT_FALSE(item.PropExists(u"B"));
  item.SetProp(u"B", u"2");
  EXPECT_EQ(item.Text(), u"A=\"1 B=\" B=\"2\"");

  // Everything after a value without its closing quote belongs to that value.
  item.SetText(u"A=\"1 B=\"2");
  EXPECT_EQ(item.GetProp(u"A"), u"1 B=");
  EXPECT_FALSE(item.PropExists(u"C"));
  // The quote after "B=" closes the value of A. The next pair of quotes then encloses " C=", so
  // neither B nor C stands where an attribute can start.
  item.SetText(u"A=\"x B=\"2\" C=\"3\"");
  EXPECT_FALSE(item.PropExists(u"B"));
  EXPECT_FALSE(item.PropExists(u"C"));
}

// PropView against GetProp at the edges of the attribute text; Copied says whether the value
// comes through the caller's buffer (it holds a reference) rather than straight from the text.
struct ViewCase {
  const char* Name;
  rtl::String Text;
  rtl::String Prop;
  rtl::String Value;
  bool Copied;
  friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.Name; }
};

class PropViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(PropViewTest, ReadsWhatGetPropReads) {
  const ViewCase& c = GetParam();
  TktXMLItem item;
  item.SetText(c.Text);
  rtl::String buffer;
  // The view points either into the item's text or into buffer, so it is valid only while both
  // stay unchanged.
  const std::u16string_view view = item.PropView(c.Prop, buffer);
  EXPECT_EQ(rtl::String(view), c.Value);
  EXPECT_EQ(item.GetProp(c.Prop), c.Value);
  const std::u16string_view text = item.TextView();
  // Compares addresses, not content: the view came straight from the text if it lies wholly within
  // it.
  const bool inText =
      view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size();
  // An empty view may point anywhere, so its address says nothing.
  if (!c.Value.empty()) {
    EXPECT_EQ(!inText, c.Copied);
  }
  if (!c.Copied) {
    EXPECT_TRUE(buffer.empty());  // left alone
  }
}

// This is 40 characters long, which puts the attribute under test well behind the start of the
// text. The cases without it cover short texts.
const rtl::String kFiller = u"Filler=\"" + rtl::String(30, u'x') + u"\" ";

INSTANTIATE_TEST_SUITE_P(
    Cases, PropViewTest,
    ::testing::Values(
        ViewCase{"first", u"A=\"1\" B=\"2\"", u"a", u"1", false},
        ViewCase{"reference", u"A=\"x &#38; y\"", u"A", u"x & y", true},
        ViewCase{"only_a_reference", kFiller + u"A=\"&lt;\"", u"A", u"<", true},
        ViewCase{"at_the_very_end", kFiller + u"A=\"1\" Last=\"end\"", u"LAST", u"end", false},
        ViewCase{"reference_at_the_very_end", kFiller + u"Last=\"a&amp;\"", u"Last", u"a&", true},
        ViewCase{"empty", kFiller + u"A=\"\" B=\"2\"", u"A", u"", false},
        ViewCase{"no_closing_quote", kFiller + u"A=\"1 B=2", u"A", u"", false},
        ViewCase{"no_closing_quote_short", u"A=\"1", u"A", u"", false},
        ViewCase{"missing", kFiller, u"A", u"", false},
        ViewCase{"only_inside_another_value", kFiller + u"A=\"x B=\" C=\"3\"", u"B", u"", false},
        ViewCase{"after_one_inside_a_value", kFiller + u"A=\"x B=\" B=\"real\"", u"B", u"real",
                 false},
        ViewCase{"blank_needed_before", kFiller + u"AB=\"1\"", u"B", u"", false},
        ViewCase{"non_ascii_case", kFiller + u"\u0131d=\"7\"", u"ID", u"7", false},
        ViewCase{"name_with_a_quote", kFiller + u"a\"b=\"q\" c=\"2\"", u"a\"b", u"q", false}),
    xmltest::CaseName());

TEST(XMLItemProp, ViewReusesTheCallersBufferAndRaisesAsGetPropDoes) {
  TktXMLItem item;
  item.SetText(u"A=\"one &#38; two &#38; three\" B=\"&#38;\" Bad=\"&#1x;\"");
  rtl::String buffer;
  EXPECT_EQ(item.PropView(u"A", buffer), u"one & two & three");
  // Taken after the longest value has been read, so the buffer already has room for the reads that
  // follow.
  const char16_t* room = buffer.data();
  EXPECT_EQ(item.PropView(u"B", buffer), u"&");
  EXPECT_EQ(item.PropView(u"A", buffer), u"one & two & three");
  EXPECT_EQ(buffer.data(), room);  // no new room for values that fit the old
  // The value holds "1x" where a decimal number belongs.
  EXPECT_THROW(item.PropView(u"Bad", buffer), rtl::EConvertError);
  EXPECT_THROW(item.GetProp(u"Bad"), rtl::EConvertError);
}

// Every offset of the attribute in texts long enough for the search by blocks, after a value
// that holds the name, with values of every length up to past a block, plain and escaped.
TEST(XMLItemProp, FindsAttributesAtEveryOffsetAndLength) {
  for (size_t pad = 0; pad < 40; ++pad) {
    // Lengths from 0 to 19 cover the empty value, those shorter than a block and those reaching
    // past one.
    for (size_t length = 0; length < 20; ++length) {
      for (const bool escaped : {false, true}) {
        const rtl::String plain(length, u'v');
        const rtl::String value = escaped ? u"&#38;" + plain : plain;
        // With pad 2 and length 1 the plain text is P="pp Key=" Key="v" Tail="t". The first Key
        // belongs to the value of P, and Tail shows whether the end of the real Key was found
        // correctly.
        const rtl::String text =
            u"P=\"" + rtl::String(pad, u'p') + u" Key=\" Key=\"" + value + u"\" Tail=\"t\"";
        TktXMLItem item;
        item.SetText(text);
        const rtl::String expected = escaped ? u"&" + plain : plain;
        rtl::String buffer;
        // ASSERT stops at the first failure, since one fault could otherwise be reported for many
        // of the 1600 combinations. The text is printed because the loop counters are not.
        ASSERT_EQ(item.PropView(u"key", buffer), expected) << xmltest::Utf8(text);
        ASSERT_EQ(item.GetProp(u"Key"), expected) << xmltest::Utf8(text);
        ASSERT_EQ(item.GetProp(u"Tail"), u"t") << xmltest::Utf8(text);
        item.SetProp(u"KEY", u"new");
        // Only the real attribute changes and takes the spelling KEY; the one inside P and the
        // Tail behind it stay as they were.
        ASSERT_EQ(item.Text(),
                  u"P=\"" + rtl::String(pad, u'p') + u" Key=\" KEY=\"new\" Tail=\"t\"");
      }
    }
  }
}

TEST(XMLItemProp, SetThenGetGivesTheTextBack) {
  TktXMLItem item;
  // Holds a quote, which would end the value early if it were stored unescaped, and a line end,
  // which must come back as the same two characters. Reading B afterwards shows that the text
  // behind A is still intact.
  const rtl::String value = u"x\"y<z & \r\n 'q' \u00e9";
  item.SetProp(u"A", value);
  item.SetProp(u"B", u"2");
  EXPECT_EQ(item.GetProp(u"A"), value);
  EXPECT_EQ(item.GetProp(u"B"), u"2");
}

}  // namespace
