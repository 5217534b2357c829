#include "platform/vcl/text/FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <doZeraDazivod23/platform/rtl/Strings.h>
#include <doZeraDazivod23/platform/winapi/MulDiv.h>

namespace vcl::fonts {
namespace {

// Pixel heights beyond this are drawn at this height: a glyph's image grows with the square
// of the height.
constexpr int32_t kMaxPixelHeight = 1024;
// Coverage bytes the glyph caches may hold in all; past it glyphs are rendered for each use.
constexpr size_t kMaxCachedBytes = size_t{32} << 20;
// Sized faces kept open; the cache starts afresh when a new one would pass it.
constexpr size_t kMaxFaces = 48;

struct TGlyph {
  int32_t Advance = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Rows = 0;
  bool HasImage = false;
  std::vector<uint8_t> Coverage;
};

// A font file as fontconfig chose it for a name and style.
struct TResolved {
  bool Found = false;
  std::string File;
  int Index = 0;
  rtl::String Family;
  rtl::String Style;
  bool SyntheticBold = false;
  bool SyntheticItalic = false;
};

struct TSizedFace {
  FT_Face Face = nullptr;
  const TResolved* Resolved = nullptr;
  TMetrics Metrics;
  std::unordered_map<char32_t, TGlyph> Glyphs;
  ~TSizedFace() {
    if (Face != nullptr) FT_Done_Face(Face);
  }
};

// Font units to pixels at em pixels an em, rounded as MulDiv rounds (halves away from zero).
// Units are 16-bit and em at most kMaxPixelHeight, so the product never passes 32 bits.
int32_t ScaleUnits(int32_t units, int64_t em, int64_t upem) {
  return winapi::MulDiv(units, static_cast<int32_t>(em), static_cast<int32_t>(upem));
}

// The em of a cell height (ascent and descent) of h > 0 pixels; an em past 32 bits (MulDiv's
// -1) is past the largest size too.
int64_t CellToEm(int32_t h, int64_t upem, int64_t cellUnits) {
  const int32_t em = winapi::MulDiv(h, static_cast<int32_t>(upem), static_cast<int32_t>(cellUnits));
  return em < 0 ? kMaxPixelHeight : em;
}

// Names of narrow interface faces, and the face of the font packages to try for each before
// fontconfig's own substitutes: their widths are nearer than those of the wide default.
struct TNarrowFace {
  const char16_t* Name;
  const char* Substitute;
};
constexpr TNarrowFace kNarrowFaces[] = {{u"tahoma", "DejaVu Sans Condensed"},
                                        {u"ms sans serif", "DejaVu Sans Condensed"},
                                        {u"microsoft sans serif", "DejaVu Sans Condensed"},
                                        {u"segoe ui", "DejaVu Sans Condensed"}};

const char* NarrowSubstitute(const rtl::String& name) {
  rtl::String lower = name;
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  for (const TNarrowFace& face : kNarrowFaces)
    if (lower == face.Name) return face.Substitute;
  return nullptr;
}

// The fonts and their caches. The one engine is reached only through a TLockedEngine, which
// holds its lock: any thread may measure and draw, one at a time.
class TEngine {
 public:
  // The face for the font at its pixel height, or null when there is no font file.
  TSizedFace* Face(const TFont& font) {
    const bool bold = (font.Style() & fsBold) != 0, italic = (font.Style() & fsItalic) != 0;
    const TResolved& resolved = Resolve(font.Name(), bold, italic);
    if (!resolved.Found || FLibrary == nullptr) return nullptr;
    const auto key = std::make_tuple(&resolved, font.Height(), font.PixelsPerInch());
    if (auto it = FFaces.find(key); it != FFaces.end()) return it->second.get();
    if (FFaces.size() >= kMaxFaces) {
      FFaces.clear();
      FCachedBytes = 0;
    }
    auto face = std::make_unique<TSizedFace>();
    face->Resolved = &resolved;
    if (FT_New_Face(FLibrary, resolved.File.c_str(), resolved.Index, &face->Face) != 0) {
      face->Face = nullptr;
      return nullptr;
    }
    if (!Size(*face, font)) return nullptr;
    return FFaces.emplace(key, std::move(face)).first->second.get();
  }

  // The glyph of a character, rendered; in the cache while it has room, otherwise in scratch.
  const TGlyph* Glyph(TSizedFace& face, char32_t c, TGlyph& scratch) {
    if (auto it = face.Glyphs.find(c); it != face.Glyphs.end() && it->second.HasImage)
      return &it->second;
    if (!Render(face, c, scratch)) return nullptr;
    if (FCachedBytes + scratch.Coverage.size() > kMaxCachedBytes) return &scratch;
    FCachedBytes += scratch.Coverage.size();
    TGlyph& kept = face.Glyphs[c];
    kept = std::move(scratch);
    return &kept;
  }

  // A character's advance; advances stay cached when the images no longer fit.
  int32_t Advance(TSizedFace& face, char32_t c) {
    if (auto it = face.Glyphs.find(c); it != face.Glyphs.end()) return it->second.Advance;
    TGlyph scratch;
    const TGlyph* glyph = Glyph(face, c, scratch);
    const int32_t advance = glyph != nullptr ? glyph->Advance : 0;
    if (glyph == &scratch) face.Glyphs[c].Advance = advance;
    return advance;
  }

  const TResolved& Resolve(const rtl::String& name, bool bold, bool italic) {
    const auto key = std::make_tuple(name, bold, italic);
    if (auto it = FResolved.find(key); it != FResolved.end()) return it->second;
    if (FResolved.size() >= 256) {
      FFaces.clear();  // faces point into the resolutions
      FCachedBytes = 0;
      FResolved.clear();
    }
    TResolved& resolved = FResolved[key];
    if (FConfig == nullptr) return resolved;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return resolved;
    const std::string family = rtl::StringToUtf8(name);
    if (!family.empty())
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (const char* narrow = NarrowSubstitute(name))
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(narrow));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(FConfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(FConfig, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return resolved;
    FcChar8* file = nullptr;
    FcChar8* matchedFamily = nullptr;
    FcChar8* matchedStyle = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcBool embolden = FcFalse;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
      resolved.Found = true;
      resolved.File = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) resolved.Index = index;
      if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch)
        resolved.Family = rtl::Utf8ToString(reinterpret_cast<const char*>(matchedFamily));
      if (FcPatternGetString(match, FC_STYLE, 0, &matchedStyle) == FcResultMatch)
        resolved.Style = rtl::Utf8ToString(reinterpret_cast<const char*>(matchedStyle));
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
      resolved.SyntheticBold = bold && (embolden == FcTrue || weight < FC_WEIGHT_DEMIBOLD);
      resolved.SyntheticItalic = italic && slant == FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return resolved;
  }

 private:
  friend class TLockedEngine;
  TEngine() {
    if (FT_Init_FreeType(&FLibrary) != 0) FLibrary = nullptr;
    FConfig = FcInitLoadConfigAndFonts();
  }
  ~TEngine() {
    FFaces.clear();
    if (FLibrary != nullptr) FT_Done_FreeType(FLibrary);
    if (FConfig != nullptr) FcConfigDestroy(FConfig);
  }

  // Sets the face to the font's pixel height: a negative Height is the character height
  // (the em), a positive one the cell height (ascent and descent), 0 the default 8 points.
  static bool Size(TSizedFace& face, const TFont& font) {
    FT_Face f = face.Face;
    const int64_t upem = f->units_per_EM > 0 ? f->units_per_EM : 2048;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    const bool win = os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0;
    const int64_t cellUnits =
        win ? int64_t{os2->usWinAscent} + os2->usWinDescent : int64_t{f->ascender} - f->descender;
    int64_t em = 0;
    const int32_t h = font.Height();
    if (h < 0)
      em = -int64_t{h};
    else if (h > 0)
      em = cellUnits > 0 ? CellToEm(h, upem, cellUnits) : h;
    else
      em = winapi::MulDiv(8, std::max(font.PixelsPerInch(), 1), 72);
    em = std::clamp<int64_t>(em, 1, kMaxPixelHeight);
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(em)) != 0) return false;
    if (face.Resolved->SyntheticItalic) {
      FT_Matrix shear{0x10000, 0x3800, 0, 0x10000};  // about 12 degrees
      FT_Set_Transform(f, &shear, nullptr);
    }
    TMetrics& m = face.Metrics;
    if (win) {
      m.Ascent = static_cast<int32_t>((int64_t{os2->usWinAscent} * em + upem - 1) / upem);
      m.Descent = static_cast<int32_t>((int64_t{os2->usWinDescent} * em + upem - 1) / upem);
    } else {
      m.Ascent = static_cast<int32_t>(f->size->metrics.ascender >> 6);
      m.Descent = static_cast<int32_t>(-(f->size->metrics.descender >> 6));
    }
    m.Height = m.Ascent + m.Descent;
    m.UnderlineOffset = std::max(1, ScaleUnits(-int32_t{f->underline_position}, em, upem));
    m.UnderlineThickness = std::max(1, ScaleUnits(f->underline_thickness, em, upem));
    m.StrikeOutOffset = os2 != nullptr && os2->yStrikeoutPosition > 0
                            ? ScaleUnits(os2->yStrikeoutPosition, em, upem)
                            : m.Ascent / 3;
    return true;
  }

  static bool Render(TSizedFace& face, char32_t c, TGlyph& out) {
    out = TGlyph{};
    FT_Face f = face.Face;
    const FT_UInt index = FT_Get_Char_Index(f, c);
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = f->glyph;
    if (face.Resolved->SyntheticBold) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    out.Advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bitmap = slot->bitmap;
    out.HasImage = true;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0)
      return true;
    out.Left = slot->bitmap_left;
    out.Top = slot->bitmap_top;
    out.Width = static_cast<int32_t>(bitmap.width);
    out.Rows = static_cast<int32_t>(bitmap.rows);
    out.Coverage.resize(static_cast<size_t>(out.Width) * out.Rows);
    const int pitch = bitmap.pitch;
    for (int32_t y = 0; y < out.Rows; ++y) {
      const unsigned char* row =
          pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(y) * pitch
                     : bitmap.buffer + static_cast<ptrdiff_t>(out.Rows - 1 - y) * -pitch;
      std::copy_n(row, out.Width, out.Coverage.begin() + static_cast<ptrdiff_t>(y) * out.Width);
    }
    return true;
  }

  std::mutex FLock;
  FT_Library FLibrary = nullptr;
  FcConfig* FConfig = nullptr;
  std::map<std::tuple<rtl::String, bool, bool>, TResolved> FResolved;
  std::map<std::tuple<const TResolved*, int32_t, int32_t>, std::unique_ptr<TSizedFace>> FFaces;
  size_t FCachedBytes = 0;
};

// The engine with its lock held for as long as the handle lives.
class TLockedEngine {
 public:
  TLockedEngine() : FEngine(Instance()), FHold(FEngine.FLock) {}
  TLockedEngine(const TLockedEngine&) = delete;
  TLockedEngine& operator=(const TLockedEngine&) = delete;
  TEngine* operator->() const { return &FEngine; }

 private:
  static TEngine& Instance() {
    static TEngine engine;
    return engine;
  }
  TEngine& FEngine;
  std::lock_guard<std::mutex> FHold;
};

// The measures without a font file: a character of pixel height h advances 5/11 h and a
// line is 13/11 h high.
int32_t FallbackHeight(const TFont& font) {
  const int64_t h = font.Height() != 0 ? std::abs(int64_t{font.Height()})
                                       : winapi::MulDiv(8, std::max(font.PixelsPerInch(), 1), 72);
  return static_cast<int32_t>(std::clamp<int64_t>(h, 1, kMaxPixelHeight));
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

}  // namespace

TMetrics Metrics(const TFont& font) {
  const TLockedEngine engine;
  if (TSizedFace* face = engine->Face(font)) return face->Metrics;
  TMetrics m;
  const int32_t h = FallbackHeight(font);
  m.Height = winapi::MulDiv(h, 13, 11);
  m.Descent = m.Height / 5;
  m.Ascent = m.Height - m.Descent;
  m.StrikeOutOffset = m.Ascent / 3;
  return m;
}

std::vector<int32_t> Advances(const TFont& font, std::u16string_view text) {
  std::vector<int32_t> out(text.size(), 0);
  const TLockedEngine engine;
  TSizedFace* face = engine->Face(font);
  const int32_t fallback = face == nullptr ? winapi::MulDiv(FallbackHeight(font), 5, 11) : 0;
  for (size_t i = 0; i < text.size();) {
    const rtl::TUtf16Step step = rtl::Utf16Step(text.substr(i));
    if (!IsControl(step.CodePoint))
      out[i] = face != nullptr ? engine->Advance(*face, step.CodePoint) : fallback;
    i += step.Length;
  }
  return out;
}

void RenderLine(const TFont& font, std::u16string_view text, int32_t x,
                const std::function<void(int32_t penX, const TGlyphImage&)>& draw) {
  const TLockedEngine engine;
  TSizedFace* face = engine->Face(font);
  if (face == nullptr) return;
  int64_t pen = x;
  TGlyph scratch;
  for (size_t i = 0; i < text.size();) {
    const rtl::TUtf16Step step = rtl::Utf16Step(text.substr(i));
    const char32_t c = step.CodePoint;
    i += step.Length;
    if (IsControl(c)) continue;
    const TGlyph* glyph = engine->Glyph(*face, c, scratch);
    if (glyph == nullptr) continue;
    if (glyph->Width > 0 && pen > INT32_MIN / 2 && pen < INT32_MAX / 2) {
      TGlyphImage image{glyph->Left, glyph->Top, glyph->Width, glyph->Rows, glyph->Coverage.data()};
      draw(static_cast<int32_t>(pen), image);
    }
    pen += glyph->Advance;
  }
}

TFontSource Source(const TFont& font) {
  const TLockedEngine engine;
  const bool bold = (font.Style() & fsBold) != 0, italic = (font.Style() & fsItalic) != 0;
  const TResolved& resolved = engine->Resolve(font.Name(), bold, italic);
  TFontSource source;
  if (!resolved.Found) return source;
  source.Family = resolved.Family;
  source.Style = resolved.Style;
  source.FileName = rtl::Utf8ToString(resolved.File);
  source.SyntheticBold = resolved.SyntheticBold;
  source.SyntheticItalic = resolved.SyntheticItalic;
  return source;
}

}  // namespace vcl::fonts
