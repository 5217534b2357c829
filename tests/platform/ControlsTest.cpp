/*
 * Checks how controls keep their parent and child lists, free each other, scale, hold text and
 * fonts, answer for interfaces and paint. Controls that a parent, an owner or the test itself will
 * free are released from their smart pointer first, so that two sides never delete the same
 * object. Of the two helper classes, one offers an extra interface and counts its paints, while
 * the other writes its name into a log that belongs to the test when it is destroyed.
 */
#include <doZeraDazivod23/platform/vcl/Controls.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vcl::TControl;
using vcl::TWinControl;

class IProbe : public rtl::IInterface {
 public:
  static constexpr rtl::TGUID IID{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  virtual int Answer() = 0;

 protected:
  // Protected and not virtual, so nobody can delete a control through an IProbe pointer; its
  // lifetime stays with the control side.
  ~IProbe() = default;
};

class TProbeControl : public vcl::TCustomControl, public IProbe {
  RTL_CLASS(TProbeControl, vcl::TCustomControl)
  VCL_CONTROL_INTERFACES(vcl::TCustomControl, IProbe)
 public:
  using vcl::TCustomControl::TCustomControl;
  int Answer() override { return 42; }
  int Paints = 0;

 protected:
  void Paint() override {
    ++Paints;
    // A single coloured pixel is enough to show later that this drawing reached the surface which
    // the test reads back.
    Canvas().SetPixel(0, 0, vcl::clRed);
  }
};

// Records its own destruction in a shared log.
class TLoggedControl : public TWinControl {
  RTL_CLASS(TLoggedControl, TWinControl)
 public:
  TLoggedControl(rtl::TComponent* owner, std::vector<std::string>& log, std::string name)
      : TWinControl(owner), FLog(log), FName(std::move(name)) {}
  ~TLoggedControl() override { FLog.push_back(FName); }

 private:
  // Only a reference: the log must outlive every control that writes to it from its destructor.
  std::vector<std::string>& FLog;
  std::string FName;
};

TEST(Controls, ParentAndChildListsFollowSetParent) {
  auto a = rtl::New<TWinControl>(nullptr);
  auto b = rtl::New<TWinControl>(nullptr);
  // Both are released to raw pointers because their end differs: c1 is freed by hand once it has
  // no parent, c2 is left to its parent a.
  auto* c1 = rtl::New<TControl>(nullptr).release();
  auto* c2 = rtl::New<TWinControl>(nullptr).release();
  c1->SetParent(a.get());
  a->InsertControl(c2);
  ASSERT_EQ(a->ControlCount(), 2);
  EXPECT_EQ(a->Controls(0), c1);
  EXPECT_EQ(a->Controls(1), c2);
  EXPECT_THROW(a->Controls(2), rtl::EListError);
  // Moving to b must also take c1 out of a, so c2 slides from index 1 to index 0.
  c1->SetParent(b.get());
  EXPECT_EQ(c1->Parent(), b.get());
  EXPECT_EQ(a->ControlCount(), 1);
  EXPECT_EQ(a->Controls(0), c2);
  b->RemoveControl(c1);
  EXPECT_EQ(c1->Parent(), nullptr);
  EXPECT_EQ(b->ControlCount(), 0);
  // No control may become its own ancestor.
  EXPECT_THROW(a->SetParent(c2), rtl::EInvalidOperation);
  // The shortest loop, a control inside itself, is refused too. c2 is still a child of a here,
  // which is what makes the call above a loop as well.
  EXPECT_THROW(c2->SetParent(c2), rtl::EInvalidOperation);
  // c1 has neither owner nor parent by now, so nothing else would free it.
  rtl::Free(c1);
}

TEST(Controls, FreeingAParentFreesItsChildrenAndAFreedChildLeaves) {
  // Declared before the owner and so destroyed after it; controls that the owner still had to free
  // at the end could write to it.
  std::vector<std::string> log;
  auto owner = rtl::New<rtl::TComponent>(nullptr);
  auto* form = rtl::New<TLoggedControl>(owner.get(), log, "form").release();
  auto* panel = rtl::New<TLoggedControl>(owner.get(), log, "panel").release();
  auto* a = rtl::New<TLoggedControl>(owner.get(), log, "a").release();
  auto* b = rtl::New<TLoggedControl>(owner.get(), log, "b").release();
  panel->SetParent(form);
  a->SetParent(panel);
  b->SetParent(panel);
  // A freed child has to leave two lists, its parent's controls and its owner's components: 2 - 1
  // = 1 and 4 - 1 = 3.
  rtl::Free(a);
  EXPECT_EQ(panel->ControlCount(), 1);
  EXPECT_EQ(owner->ComponentCount(), 3);
  rtl::Free(form);
  // Children are logged before their parent. A derived destructor body runs before that of its
  // base, so the children must already be gone when the parent's own destructor body starts.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "panel", "form"}));
  EXPECT_EQ(owner->ComponentCount(), 0);
}

TEST(Controls, ChangeScaleScalesBoundsAndFontOfTheWholeTree) {
  auto form = rtl::New<TWinControl>(nullptr);
  auto* panel = rtl::New<TWinControl>(form.get()).release();
  auto* edit = rtl::New<TControl>(form.get()).release();
  panel->SetParent(form.get());
  edit->SetParent(panel);
  form->SetBounds(10, 20, 400, 300);
  panel->SetBounds(5, -5, 101, 51);
  edit->SetBounds(3, 1, 75, 21);
  form->ChangeScale(150, 100);
  EXPECT_EQ(form->BoundsRect(), winapi::Bounds(15, 30, 600, 450));
  // Halves round away from zero: 7.5 -> 8, -7.5 -> -8, 151.5 -> 152, 76.5 -> 77.
  EXPECT_EQ(panel->BoundsRect(), winapi::Bounds(8, -8, 152, 77));
  // Position and size are rounded separately: 4.5 -> 5, 1.5 -> 2, 112.5 -> 113, 31.5 -> 32.
  // Scaling the right edge instead, 78 -> 117, would leave a width of 112.
  EXPECT_EQ(edit->BoundsRect(), winapi::Bounds(5, 2, 113, 32));
  EXPECT_EQ(form->Font().Height(), -17);  // -11 * 1.5 = -16.5
  EXPECT_EQ(edit->Font().Height(), -17);
  EXPECT_FALSE(form->AlignDisabled());
  // A factor of one must change nothing, so repeated calls cannot make the rounding drift.
  form->ChangeScale(96, 96);
  EXPECT_EQ(edit->BoundsRect(), winapi::Bounds(5, 2, 113, 32));
  EXPECT_EQ(edit->Font().Height(), -17);
}

TEST(Controls, TextTagFontAndInterfaces) {
  auto probe = rtl::New<TProbeControl>(nullptr);
  probe->SetCaption(u"OK");
  EXPECT_EQ(probe->Text(), u"OK");
  probe->SetTextBuf(u"Cancel");
  EXPECT_EQ(probe->Caption(), u"Cancel");
  probe->SetTextBuf(nullptr);
  EXPECT_EQ(probe->Text(), u"");
  probe->SetTag(2601);
  EXPECT_EQ(probe->Tag(), 2601);
  vcl::TFont bold;
  bold.SetStyle(vcl::fsBold);
  probe->SetFont(bold);
  // Changing the local font afterwards must not reach the control, which shows that SetFont keeps
  // a copy.
  bold.SetStyle(0);
  EXPECT_EQ(probe->Font().Style(), vcl::fsBold);

  IProbe* p = vcl::Supports<IProbe>(probe.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Answer(), 42);
  EXPECT_NE(vcl::Supports<rtl::IInterface>(probe.get()), nullptr);
  // A custom control without the probe interface still answers for IInterface, but gives null for
  // IProbe rather than a wrong cast.
  auto plain = rtl::New<vcl::TCustomControl>(nullptr);
  EXPECT_EQ(vcl::Supports<IProbe>(plain.get()), nullptr);
  EXPECT_NE(vcl::Supports<rtl::IInterface>(plain.get()), nullptr);
  EXPECT_EQ(vcl::Supports<IProbe>(nullptr), nullptr);
}

TEST(Controls, RepaintSizesTheCanvasAndPaints) {
  auto probe = rtl::New<TProbeControl>(nullptr);
  probe->SetBounds(0, 0, 30, 20);
  probe->Repaint();
  EXPECT_EQ(probe->Paints, 1);
  EXPECT_EQ(probe->Surface().Width(), 30);
  EXPECT_EQ(probe->Surface().Height(), 20);
  EXPECT_EQ(probe->Surface().Canvas().Pixel(0, 0), vcl::clRed);
}

}  // namespace
