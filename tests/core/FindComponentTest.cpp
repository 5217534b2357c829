/*
 * Checks how ktFindComponent resolves plain names and dotted paths over a small tree of
 * components. Each test gets a fresh Tree whose form is registered as a global component, so
 * dotted paths begin there and not at the component passed in, while a plain name is looked up
 * from that component. When no registered component matches the first part of a path, the
 * registered find procedures are asked; the last test adds two that raise errors.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <doZeraDazivod23/containers/ktCoreClasses.h>
#include <doZeraDazivod23/core/ktUtils.h>

namespace {

rtl::TComponent* Named(rtl::TComponent* owner, const rtl::String& name) {
  // release() leaves the component to its owner; in the tree only the form is held by a smart
  // pointer.
  auto* c = rtl::New<rtl::TComponent>(owner).release();
  c->SetName(name);
  return c;
}

// Form
// +- Panel (a TktCustomComponent)
// |  +- Inner
// |     +- Deep
// +- Button
struct Tree : ::testing::Test {
  rtl::Owned<rtl::TComponent> form = rtl::New<rtl::TComponent>(nullptr);
  rtl::TComponent* panel = nullptr;
  rtl::TComponent* inner = nullptr;
  rtl::TComponent* button = nullptr;

  void SetUp() override {
    form->SetName(u"Form");
    panel = rtl::New<TktCustomComponent>(form.get()).release();
    panel->SetName(u"Panel");
    inner = Named(panel, u"Inner");
    Named(inner, u"Deep");
    button = Named(form.get(), u"Button");
    rtl::RegisterGlobalComponent(form.get());
  }
};

TEST_F(Tree, PlainNamesSearchTheOwnerAndACustomComponentsOwner) {
  // Button is found under BUTTON: names match without regard to case.
  EXPECT_EQ(ktFindComponent(form.get(), u"BUTTON"), button);
  EXPECT_EQ(ktFindComponent(panel, u"inner"), inner);
  EXPECT_EQ(ktFindComponent(panel, u"Button"), button);   // via the panel's owner
  EXPECT_EQ(ktFindComponent(inner, u"Button"), nullptr);  // a plain component: no
  EXPECT_EQ(ktFindComponent(form.get(), u"Inner"), nullptr);
  EXPECT_EQ(ktFindComponent(nullptr, u"Button"), nullptr);
}

TEST_F(Tree, DottedPathsStartAtATopLevelComponent) {
  struct Case {
    const char16_t* path;
    rtl::TComponent* expected;
  } cases[] = {
      {u"Form.Button", button},
      {u"form.panel.inner", inner},
      {u"Form.Panel.Inner.Deep", nullptr},  // four parts: looks for "Inner.Deep"
      {u"Nowhere.Button", nullptr},
      {u"Form.Nothing.Inner", nullptr},
      {u"Form.", nullptr},
      {u".Button", nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ktFindComponent(inner, c.path), c.expected) << rtl::StringToUtf8(c.path);
}

TEST_F(Tree, PartsAfterADotAreCutTo255Characters) {
  // 1 + 254 gives exactly 255 characters. With "tail" the part has 259, so the last four are cut
  // off and the rest matches.
  const rtl::String longName = u"L" + rtl::String(254, u'x');
  rtl::TComponent* held = Named(form.get(), longName);
  EXPECT_EQ(ktFindComponent(nullptr, u"Form." + longName + u"tail"), held);
}

rtl::TComponent* RaisesPlatformError(std::u16string_view name) {
  if (name == u"Bad") throw rtl::EConvertError(u"broken");
  return nullptr;
}
rtl::TComponent* RaisesOtherError(std::u16string_view name) {
  if (name == u"Odd") throw std::runtime_error("odd");
  return nullptr;
}

TEST_F(Tree, PlatformErrorsBecomeClassNotFound) {
  rtl::RegisterFindGlobalComponentProc(RaisesPlatformError);
  rtl::RegisterFindGlobalComponentProc(RaisesOtherError);
  try {
    ktFindComponent(nullptr, u"Bad.Button");
    FAIL() << "no error";
  } catch (const rtl::EClassNotFound& e) {
    EXPECT_EQ(e.Message(), u"Missing Bad.Button");
  }
  // The first procedure returns null for Odd, so only the second raises. Its error is not a
  // platform one and passes through unchanged.
  EXPECT_THROW(ktFindComponent(nullptr, u"Odd.Button"), std::runtime_error);
  EXPECT_EQ(ktFindComponent(nullptr, u"Form.Button"), button);  // found before the procs
  // Registration is global, so without this later lookups would still reach both procedures.
  rtl::UnregisterFindGlobalComponentProc(RaisesPlatformError);
  rtl::UnregisterFindGlobalComponentProc(RaisesOtherError);
  EXPECT_EQ(ktFindComponent(nullptr, u"Bad.Button"), nullptr);
}

}  // namespace
