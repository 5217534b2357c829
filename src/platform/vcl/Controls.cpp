#include <doZeraDazivod23/platform/vcl/Controls.h>

#include <algorithm>
#include <string>
#include <utility>

#include <doZeraDazivod23/platform/rtl/WndMethods.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>

namespace vcl {

using winapi::MulDiv;

// --- TControl ----------------------------------------------------------------------

TControl::TControl(rtl::TComponent* AOwner)
    : rtl::TComponent(AOwner), FFont(std::make_unique<TFont>()) {}

TControl::~TControl() {
  LeaveParent();
}

void TControl::BeforeDestruction() {
  LeaveParent();
  rtl::TComponent::BeforeDestruction();
}

void TControl::LeaveParent() {
  if (FParent == nullptr) return;
  auto& list = FParent->FControls;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  FParent = nullptr;
}

rtl::HRESULT TControl::QueryInterface(const rtl::TGUID& iid, void** object) {
  return rtl::QueryInterfaceOf<rtl::IInterface>(this, iid, object);
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  for (TControl* p = AParent; p != nullptr; p = p->FParent)
    if (p == this) throw rtl::EInvalidOperation(u"A control cannot have itself as its parent");
  LeaveParent();
  if (AParent != nullptr) {
    AParent->FControls.push_back(this);
    FParent = AParent;
  }
}

void TControl::SetText(const rtl::String& value) {
  FText = value;
}

void TControl::SetTextBuf(const char16_t* buffer) {
  SetText(buffer != nullptr ? buffer : u"");
}

void TControl::ChangeScale(int32_t M, int32_t D) {
  if (M == D) return;
  SetBounds(MulDiv(FLeft, M, D), MulDiv(FTop, M, D), MulDiv(FWidth, M, D), MulDiv(FHeight, M, D));
  FFont->SetHeight(MulDiv(FFont->Height(), M, D));
}

void TControl::WndProc(winapi::TMessage&) {}

winapi::LRESULT TControl::Perform(winapi::UINT Msg, winapi::WPARAM WParam, winapi::LPARAM LParam) {
  winapi::TMessage message{Msg, WParam, LParam, 0};
  WndProc(message);
  return message.Result;
}

// --- TWinControl -------------------------------------------------------------------

TWinControl::TWinControl(rtl::TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  DestroyHandle();
  FreeControls();
}

void TWinControl::BeforeDestruction() {
  DestroyHandle();
  FreeControls();
  TControl::BeforeDestruction();
}

winapi::HWND TWinControl::Handle() {
  if (FHandle == 0) FHandle = rtl::AllocateHWnd([this](winapi::TMessage& m) { WndProc(m); });
  return FHandle;
}

void TWinControl::DestroyHandle() {
  rtl::DeallocateHWnd(std::exchange(FHandle, 0));
}

void TWinControl::FreeControls() {
  // Each child takes itself out of the list as it goes.
  while (!FControls.empty()) rtl::Free(FControls.back());
}

TControl* TWinControl::Controls(int32_t index) const {
  if (index < 0 || index >= ControlCount())
    throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FControls[static_cast<size_t>(index)];
}

void TWinControl::InsertControl(TControl* AControl) {
  if (AControl != nullptr) AControl->SetParent(this);
}

void TWinControl::RemoveControl(TControl* AControl) {
  if (AControl != nullptr && AControl->Parent() == this) AControl->SetParent(nullptr);
}

void TWinControl::ChangeScale(int32_t M, int32_t D) {
  if (M == D) return;
  DisableAlign();
  try {
    // A child may leave or join while it scales; walk a copy.
    const std::vector<TControl*> children = FControls;
    for (TControl* child : children) child->ChangeScale(M, D);
    TControl::ChangeScale(M, D);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

// --- TCustomControl, TGraphicControl --------------------------------------------

TCustomControl::TCustomControl(rtl::TComponent* AOwner) : TWinControl(AOwner) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::Repaint() {
  FSurface.SetSize(std::max(Width(), 0), std::max(Height(), 0));
  Paint();
}

TGraphicControl::TGraphicControl(rtl::TComponent* AOwner) : TControl(AOwner) {}

TGraphicControl::~TGraphicControl() = default;

}  // namespace vcl
