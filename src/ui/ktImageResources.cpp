/*
 * Hands out image lists by name and density and fills them from compressed bitmap resources.
 * CheckImageList gets the list from GetImages, then LoadFromResourceName unpacks and enlarges the
 * bitmap and passes it to the caller's AProc. AssignImages cuts such an enlarged bitmap into
 * tiles. Tile sizes are given for 96 and scaled here.
 */
#include <doZeraDazivod23/ui/ktImageResources.h>

#include <string>

#include <doZeraDazivod23/compression/ktGZip.h>
#include <doZeraDazivod23/core/ktUtils.h>
#include <doZeraDazivod23/platform/rtl/Streams.h>
#include <doZeraDazivod23/platform/winapi/Modules.h>
#include <doZeraDazivod23/ui/ktGraphics.h>
#include "ui/ktDPIRounding.h"

TktImageResources::TktImageResources() : FImages(std::make_unique<rtl::TStringList>(true)) {}

TktImageResources::~TktImageResources() = default;

void TktImageResources::ClearFields() {}

void TktImageResources::SetImagesPPI(int32_t value) {
  // Rounds a positive density down to a multiple of 24: 110 becomes 96, while 120 and 144 stay.
  // The comparison comes after the rounding, so going from 96 to 110 changes nothing and
  // ClearFields isn't called.
  const int32_t remainder = value % 24;
  if (remainder > 0) value -= remainder;
  if (value == FImagesPPI) return;
  FImagesPPI = value;
  ClearFields();
}

vcl::TCustomImageList* TktImageResources::GetImages(const rtl::String& AName, int32_t APPI,
                                                    int32_t AWidth, int32_t AHeight) {
  APPI = PPIOrDefault(APPI);
  // The density is part of the key, so one name has a separate list per density: "tools" at 120 is
  // kept as "tools120". APPI goes through PPIOrDefault first, so the key holds the density that is
  // really used.
  const rtl::String key = AName + rtl::Utf8ToString(std::to_string(APPI));
  int index = FImages->IndexOf(key);
  if (index < 0) {
    auto list = rtl::New<vcl::TImageList>(nullptr);
    index = FImages->AddObject(key, list.get());
    // Released only after AddObject has returned; if that raises, the local owner still frees the
    // list.
    list.release();
  }
  auto* list = static_cast<vcl::TCustomImageList*>(FImages->Objects(index));
  // Only an empty list takes the requested size, 16 at 120 becoming 20. A filled one keeps its
  // own, even if a later call asks for another, because resizing a VCL image list drops its
  // images.
  if (list->Count() == 0) {
    list->SetWidth(ktui::MulDivPPI(AWidth, APPI, ktui::kDesignPPI));
    list->SetHeight(ktui::MulDivPPI(AHeight, APPI, ktui::kDesignPPI));
  }
  return list;
}

void TktImageResources::LoadFromResourceName(winapi::HINSTANCE AInstance,
                                             const rtl::String& AResName,
                                             const rtl::String& AResType,
                                             const TktImageResourcesAssignProc& AProc,
                                             int32_t APPI) {
  APPI = PPIOrDefault(APPI);
  rtl::TResourceStream resource(AInstance, AResName, AResType);
  rtl::TMemoryStream unpacked;
  ktDecompressStream(resource, unpacked);
  // Unpacking leaves the position at the end, and the bitmap is read from the current position.
  unpacked.SetPosition(0);
  auto bitmap = rtl::New<vcl::TBitmap>();
  bitmap->LoadFromStream(unpacked);
  ScaleBitmap(*bitmap, APPI);
  // The bitmap is freed when this method returns, so AProc must use it during the call and keep no
  // reference to it.
  if (AProc) AProc(*bitmap, false);
}

void TktImageResources::AssignImages(vcl::TBitmap& AImages, int32_t AWidth, int32_t AHeight,
                                     vcl::TCustomImageList* AImageList,
                                     vcl::TCustomImageList* ADisabledImageList, bool AClear,
                                     int32_t APPI) {
  if (AImageList == nullptr) return;
  APPI = PPIOrDefault(APPI);
  if (AClear) {
    AImageList->Clear();
    if (ADisabledImageList != nullptr) ADisabledImageList->Clear();
  }
  // AImages must already be enlarged to APPI, since only the tile size is scaled here. At 120 a
  // strip of 160 by 16 has become 200 by 20, and tiles of 20 by 20 give 10 images.
  ktAssignImages(AImages, ktui::ScaledSize(APPI, AWidth), ktui::ScaledSize(APPI, AHeight),
                 *AImageList, ADisabledImageList);
}

vcl::TCustomImageList* TktImageResources::CheckImageList(winapi::HINSTANCE AInstance,
                                                         vcl::TCustomImageList*& AImageList,
                                                         const rtl::String& AImageListName,
                                                         const rtl::String& AResName,
                                                         const TktImageResourcesAssignProc& AProc,
                                                         int32_t APPI) {
  return CheckImageList(AInstance, AImageList, AImageListName, AResName, AProc, 16, 16, APPI);
}

vcl::TCustomImageList* TktImageResources::CheckImageList(
    winapi::HINSTANCE AInstance, vcl::TCustomImageList*& AImageList,
    const rtl::String& AImageListName, const rtl::String& AResName,
    const TktImageResourcesAssignProc& AProc, int32_t AWidth, int32_t AHeight, int32_t APPI) {
  // A reference that is already set is returned at once, without looking at the name or density.
  // To get a list for another density the caller must first set its reference to null.
  if (AImageList != nullptr) return AImageList;
  APPI = PPIOrDefault(APPI);
  // Set before the resource is loaded, so AProc can already fill the list through the caller's
  // reference.
  AImageList = GetImages(AImageListName, APPI, AWidth, AHeight);
  if (!AResName.empty()) LoadFromResourceName(AInstance, AResName, winapi::RT_RCDATA, AProc, 0);
  return AImageList;
}

void TktImageResources::SetSpeedButtonGlyphFromImageList(vcl::TSpeedButton& AButton,
                                                         int32_t AImageIndex,
                                                         vcl::TCustomImageList& AImageList,
                                                         vcl::TCustomImageList& ADisabledImageList,
                                                         int32_t APPI) {
  APPI = PPIOrDefault(APPI);
  // Two square images side by side, normal on the left and disabled on the right: at 120 the glyph
  // is 40 by 20 and the second image starts at 20. Both lists are drawn with the same index, so
  // their images must be in the same order.
  auto glyph = rtl::New<TktBitmap>(ktui::ScaledSize(APPI, 32), ktui::ScaledSize(APPI, 16));
  glyph->Canvas().Brush().SetColor(vcl::clOlive);
  // Olive fills the background and is then named as the transparent colour, so whatever the images
  // leave uncovered doesn't show.
  glyph->Canvas().FillRect(winapi::Rect(0, 0, glyph->Width(), glyph->Height()));
  glyph->SetTransparentColor(vcl::clOlive);
  AImageList.Draw(glyph->Canvas(), 0, 0, AImageIndex, true);
  ADisabledImageList.Draw(glyph->Canvas(), glyph->Width() / 2, 0, AImageIndex, true);
  AButton.SetGlyph(glyph.get());
}
