// The item tree: children, ownership and the attribute text.
#include <gtest/gtest.h>

#include <ostream>

#include <doZeraDazivod23/xml/ktXML.h>
#include "XmlTestUtil.h"

namespace {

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
  EXPECT_EQ(one[0], y);
}

TEST(XMLItem, InsertItemPlacesAtIndexAndRejectsIndexBeyondTheEnd) {
  TktXMLItem root;
  root.Add(u"a");
  root.Add(u"b");
  auto* n = new TktXMLItem;
  root.InsertItem(1, n);
  EXPECT_EQ(root.IndexOf(n), 1);
  auto* m = new TktXMLItem;
  root.InsertItem(3, m);  // at the end
  EXPECT_EQ(root.IndexOf(m), 3);
  auto* bad = new TktXMLItem;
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
  EXPECT_EQ(root.FindItem(u"PAGE"), page);
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(root.Find(u"page"), 1);
  EXPECT_EQ(root.Find(u"\u00c9t\u00e9"), -1);
  root.Add(u"\u00e9t\u00e9");
  EXPECT_EQ(root.Find(u"\u00c9T\u00c9"), 2);
}

TEST(XMLItem, ClearFreesChildrenAndSwapsOutUnloadableItems) {
  TktXMLItem root;
  root.SetData(u"n", u"a=\"1\"", u"v");
  root.Add(u"a")->Add(u"b");
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
  EXPECT_TRUE(root.Loaded());
  EXPECT_EQ(root.Name(), u"n");
  EXPECT_EQ(root.Text(), u"a=\"1\"");
  EXPECT_EQ(root.Value(), u"v");
  root.SetUnloadable(true);
  root.Clear();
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
    if (value == u"\x7f") {
      item.DeleteProp(name);
    } else {
      item.SetProp(name, value);
    }
  }
  EXPECT_EQ(item.Text(), c.Expected);
}

const rtl::String kDelete = u"\x7f";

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
            "suffix_name_is_another", u"Left=\"1\"", {{u"eft", u"2"}}, u"Left=\"1\" eft=\"2\""}),
    xmltest::CaseName());

TEST(XMLItemProp, FindsNamesOnlyAtAttributeStartsIgnoringCase) {
  TktXMLItem item;
  item.SetText(u"Left=\"10\" Top=\"a&#38;b\" Broken=\"x");
  EXPECT_EQ(item.GetProp(u"left"), u"10");
  EXPECT_EQ(item.GetProp(u"eft"), u"");
  EXPECT_EQ(item.GetProp(u"TOP"), u"a&b");
  EXPECT_EQ(item.GetProp(u"Broken"), u"");  // no closing quote
  EXPECT_TRUE(item.PropExists(u"Broken"));
  EXPECT_FALSE(item.PropExists(u"Missing"));
  EXPECT_EQ(item.PropAsText(u"Left"), u"10");
}

TEST(XMLItemProp, NamesInsideQuotedValuesDoNotCount) {
  TktXMLItem item;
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
  item.SetText(u"A=\"x B=\"2\" C=\"3\"");
  EXPECT_FALSE(item.PropExists(u"B"));
  EXPECT_FALSE(item.PropExists(u"C"));
}

TEST(XMLItemProp, SetThenGetGivesTheTextBack) {
  TktXMLItem item;
  const rtl::String value = u"x\"y<z & \r\n 'q' \u00e9";
  item.SetProp(u"A", value);
  item.SetProp(u"B", u"2");
  EXPECT_EQ(item.GetProp(u"A"), value);
  EXPECT_EQ(item.GetProp(u"B"), u"2");
}

}  // namespace
