// The image resources of the unit ktResources: shared image lists per name and density,
// icon strips loaded from module resources, enlarged above 96 PPI and cut into normal and
// greyed lists, and two-frame speed-button glyphs.
//
// An icon strip is an RCDATA resource holding one gzip member (as ktCompressStream writes
// it) of a BMP picture drawn for 96 PPI, its tiles at the nominal icon size in rows, left to
// right. The library's own strips are named by the KTX_RES_ constants below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <doZeraDazivod23/core/ktExport.h>
#include <doZeraDazivod23/platform/rtl/Classes.h>
#include <doZeraDazivod23/platform/rtl/Object.h>
#include <doZeraDazivod23/platform/vcl/Buttons.h>
#include <doZeraDazivod23/platform/vcl/Graphics.h>
#include <doZeraDazivod23/platform/vcl/ImgList.h>
#include <doZeraDazivod23/platform/winapi/Types.h>

// Six 16 x 16 toolbar icons: new, open, save, copy, back, forward.
inline constexpr const char16_t* KTX_RES_TOOLBAR16 = u"KT_TOOLBAR16";
// The about dialog's 48 x 48 logo, as a strip of one tile.
inline constexpr const char16_t* KTX_RES_ABOUTLOGO = u"KT_ABOUTLOGO";

// Receives a loaded strip and decides how to cut it (typically with AssignImages). The
// bitmap lives only for the call. An empty callback is not called.
using TktImageResourcesAssignProc = std::function<void(vcl::TBitmap& AImages, bool AClear)>;

// A PPI argument of 0 below stands for ImagesPPI.
class KT_API TktImageResources : public rtl::TObject {
  RTL_CLASS(TktImageResources, rtl::TObject)
 public:
  // ImagesPPI 96, no lists.
  TktImageResources();
  // Frees every list it handed out.
  ~TktImageResources() override;

 protected:
  // Descendants drop their cached list references here; called when ImagesPPI changes.
  virtual void ClearFields();

 public:
  // When AImageList is null: it becomes GetImages(AImageListName, APPI, 16, 16), and for a
  // non-empty AResName the strip is loaded into it (see the long form). Returns AImageList.
  virtual vcl::TCustomImageList* CheckImageList(winapi::HINSTANCE AInstance,
                                                vcl::TCustomImageList*& AImageList,
                                                const rtl::String& AImageListName,
                                                const rtl::String& AResName,
                                                const TktImageResourcesAssignProc& AProc,
                                                int32_t APPI);
  // When AImageList is null: it becomes GetImages(AImageListName, APPI, AWidth, AHeight)
  // before anything is loaded, then for a non-empty AResName LoadFromResourceName(AInstance,
  // AResName, RCDATA, AProc, 0) runs (enlarging for ImagesPPI, not APPI). A failed load
  // raises and leaves AImageList on the empty shared list, which a later call does not load
  // again. A list already given is returned unchanged without loading anything.
  virtual vcl::TCustomImageList* CheckImageList(winapi::HINSTANCE AInstance,
                                                vcl::TCustomImageList*& AImageList,
                                                const rtl::String& AImageListName,
                                                const rtl::String& AResName,
                                                const TktImageResourcesAssignProc& AProc,
                                                int32_t AWidth, int32_t AHeight, int32_t APPI);

  // The default density, rounded down to a multiple of 24 when set (100 stores 96, 150
  // stores 144); a new value calls ClearFields. Lists of other densities stay.
  int32_t ImagesPPI() const { return FImagesPPI; }
  void SetImagesPPI(int32_t value);

  // The shared list named AName followed by the decimal PPI ("Main144"; names ignore case),
  // made on first use. While it holds no images its size is set to ktMulDiv(AWidth, PPI, 96)
  // x ktMulDiv(AHeight, PPI, 96); a size below 1 raises EInvalidOperation. The list stays
  // this object's.
  vcl::TCustomImageList* GetImages(const rtl::String& AName, int32_t APPI, int32_t AWidth,
                                   int32_t AHeight);

  // Opens the resource, unpacks its gzip member, reads the BMP, enlarges it for APPI
  // (ScaleBitmap) and calls AProc(bitmap, false). A missing resource raises EResNotFound, a
  // rejected member EZDecompressionError, bytes that are not a BMP EInvalidGraphic; every
  // temporary object is released first.
  void LoadFromResourceName(winapi::HINSTANCE AInstance, const rtl::String& AResName,
                            const rtl::String& AResType, const TktImageResourcesAssignProc& AProc,
                            int32_t APPI);

  // Cuts a strip into tiles of AWidth x AHeight at 96 PPI scaled to APPI
  // (round(APPI / 96 * size), halves to even) with ktAssignImages. A null AImageList does
  // nothing; AClear empties both lists first.
  void AssignImages(vcl::TBitmap& AImages, int32_t AWidth, int32_t AHeight,
                    vcl::TCustomImageList* AImageList, vcl::TCustomImageList* ADisabledImageList,
                    bool AClear, int32_t APPI);

  // Gives the button a two-frame glyph, round(APPI / 96 * 32) x round(APPI / 96 * 16) on an
  // olive ground (its transparent colour): image AImageIndex of AImageList on the left and
  // of ADisabledImageList at half the width.
  void SetSpeedButtonGlyphFromImageList(vcl::TSpeedButton& AButton, int32_t AImageIndex,
                                        vcl::TCustomImageList& AImageList,
                                        vcl::TCustomImageList& ADisabledImageList, int32_t APPI);

 private:
  int32_t PPIOrDefault(int32_t APPI) const { return APPI == 0 ? FImagesPPI : APPI; }

  std::unique_ptr<rtl::TStringList> FImages;  // owns its image lists
  int32_t FImagesPPI = 96;
};
