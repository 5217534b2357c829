#include "platform/vcl/text/FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <hb-ft.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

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
#include "platform/vcl/text/Bidi.h"

namespace vcl::fonts {
namespace {

// Pixel heights beyond this are drawn at this height: a glyph's image grows with the square
// of the height.
constexpr int32_t kMaxPixelHeight = 1024;
// Coverage bytes the glyph caches may hold in all; past it glyphs are rendered for each use.
constexpr size_t kMaxCachedBytes = size_t{32} << 20;
// Sized faces kept open; the cache starts afresh at the next call once a call passed it.
constexpr size_t kMaxFaces = 48;
// Names and styles resolved; past it every cache starts afresh at the next call.
constexpr size_t kMaxResolved = 256;
// Marks and joiners shaped with one base at most: past it the rest start a run of their own.
// Real text has at most 30 in a row (the stream-safe text format); without a limit, placing
// each mark searches back over all the marks before it, which is quadratic.
constexpr uint32_t kMaxJoinedInRun = 32;
// The units of a line that are shaped (HarfBuzz counts in int); the rest of a longer line
// is left out.
constexpr size_t kMaxLineUnits = size_t{1} << 28;
// Fallback choices kept for one name and style; past it they are chosen afresh.
constexpr size_t kMaxChoices = size_t{1} << 16;
// The glyphs FreeType loads, hinted as before shaping came in: HarfBuzz takes its advances
// with the same flags, so unkerned Latin text keeps its widths.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

struct TGlyph {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Rows = 0;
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
  hb_font_t* Shaper = nullptr;
  const TResolved* Resolved = nullptr;
  TMetrics Metrics;
  // What synthetic emboldening adds to each advance, in 1/64 pixel.
  int32_t EmboldenAdvance = 0;
  std::unordered_map<uint32_t, TGlyph> Glyphs;
  ~TSizedFace() {
    if (Shaper != nullptr) hb_font_destroy(Shaper);
    if (Face != nullptr) FT_Done_Face(Face);
  }
};

// The fonts fontconfig sorts for a name and style, best first, and the one chosen for each
// character that the matched font lacks (null: none of them has it).
struct TFallbacks {
  FcPattern* Pattern = nullptr;
  FcFontSet* Sorted = nullptr;
  std::map<int, TResolved> Fonts;
  std::unordered_map<char32_t, const TResolved*> Choice;
  TFallbacks() = default;
  TFallbacks(const TFallbacks&) = delete;
  TFallbacks& operator=(const TFallbacks&) = delete;
  ~TFallbacks() {
    if (Sorted != nullptr) FcFontSetDestroy(Sorted);
    if (Pattern != nullptr) FcPatternDestroy(Pattern);
  }
};

using TStyleKey = std::tuple<rtl::String, bool, bool>;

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

// 1/64 pixel to whole pixels, halves up.
int64_t Round64(int64_t v) {
  return (v + 32) >> 6;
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

// The face for every other name the machine lacks.
constexpr const char* kDefaultFace = "DejaVu Sans";

const char* NarrowSubstitute(const rtl::String& name) {
  rtl::String lower = name;
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  for (const TNarrowFace& face : kNarrowFaces)
    if (lower == face.Name) return face.Substitute;
  return nullptr;
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Characters that belong to the character before them and stay in its font when that font
// has them: marks, joiners and other format characters, variation selectors.
bool JoinsPrevious(char32_t c) {
  const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
         category == U_COMBINING_SPACING_MARK || category == U_FORMAT_CHAR ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_VARIATION_SELECTOR);
}

// Blanks and other characters without a visible glyph choose no font of their own: they
// stay in the font of the text around them, as the desktop's text stacks keep them.
bool ChoosesNoFont(char32_t c) {
  const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  return !u_isgraph(static_cast<UChar32>(c)) && category != U_PRIVATE_USE_CHAR &&
         category != U_UNASSIGNED;
}

// The script of a character; common and inherited characters (blanks, digits, punctuation,
// marks) take the script of the run they lie in.
// Kana and ideographs, which Japanese mixes in every sentence, are one run: HarfBuzz shapes
// them alike.
UScriptCode ScriptOf(char32_t c) {
  UErrorCode error = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &error);
  if (U_FAILURE(error)) return USCRIPT_COMMON;
  return script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
                 script == USCRIPT_KATAKANA_OR_HIRAGANA
             ? USCRIPT_HAN
             : script;
}

bool IsRealScript(UScriptCode script) {
  return script != USCRIPT_COMMON && script != USCRIPT_INHERITED && script != USCRIPT_UNKNOWN;
}

// One glyph of a shaped line: its face and index, its pen position from the line's start
// and its height above the baseline, in 1/64 pixel.
struct TPlaced {
  TSizedFace* Face = nullptr;
  uint32_t Glyph = 0;
  int64_t X = 0;
  int32_t Y = 0;
};

struct TShaped {
  std::vector<TPlaced> Glyphs;    // in visual order
  std::vector<int32_t> Advances;  // per UTF-16 unit, when asked for
  int64_t Width = 0;              // 1/64 pixel
  int32_t Ascent = 0;
  int32_t Descent = 0;
  std::vector<const TResolved*> Used;  // the fonts in order of first use
};

// The fonts and their caches. The one engine is reached only through a TLockedEngine, which
// holds its lock: any thread may measure and draw, one at a time.
class TEngine {
 public:
  // The face for the font at its pixel height, or null when there is no font file.
  TSizedFace* Face(const TFont& font) { return Face(Resolve(StyleKey(font)), font); }

  // The face of a resolved file at the font's pixel height, or null.
  TSizedFace* Face(const TResolved& resolved, const TFont& font) {
    if (!resolved.Found || FLibrary == nullptr) return nullptr;
    const auto key = std::make_tuple(&resolved, font.Height(), font.PixelsPerInch());
    if (auto it = FFaces.find(key); it != FFaces.end()) return it->second.get();
    auto face = std::make_unique<TSizedFace>();
    face->Resolved = &resolved;
    if (FT_New_Face(FLibrary, resolved.File.c_str(), resolved.Index, &face->Face) != 0) {
      face->Face = nullptr;
      return nullptr;
    }
    if (!Size(*face, font)) return nullptr;
    face->Shaper = hb_ft_font_create_referenced(face->Face);
    hb_ft_font_set_load_flags(face->Shaper, kLoadFlags);
    return FFaces.emplace(key, std::move(face)).first->second.get();
  }

  // The glyph's image, rendered; in the cache while it has room, otherwise in scratch.
  const TGlyph* Glyph(TSizedFace& face, uint32_t index, TGlyph& scratch) {
    if (auto it = face.Glyphs.find(index); it != face.Glyphs.end()) return &it->second;
    if (!Render(face, index, scratch)) return nullptr;
    if (FCachedBytes + scratch.Coverage.size() > kMaxCachedBytes) return &scratch;
    FCachedBytes += scratch.Coverage.size();
    TGlyph& kept = face.Glyphs[index];
    kept = std::move(scratch);
    return &kept;
  }

  static TStyleKey StyleKey(const TFont& font) {
    return {font.Name(), (font.Style() & fsBold) != 0, (font.Style() & fsItalic) != 0};
  }

  const TResolved& Resolve(const TStyleKey& key) {
    if (auto it = FResolved.find(key); it != FResolved.end()) return it->second;
    TResolved& resolved = FResolved[key];
    FcPattern* pattern = Pattern(key);
    if (pattern == nullptr) return resolved;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(FConfig, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return resolved;
    Fill(resolved, match, std::get<1>(key), std::get<2>(key));
    FcPatternDestroy(match);
    return resolved;
  }

  // The fonts sorted for the name and style, sorted when first asked for.
  TFallbacks& Fallbacks(const TStyleKey& key) {
    std::unique_ptr<TFallbacks>& slot = FFallbacks[key];
    if (slot == nullptr) {
      slot = std::make_unique<TFallbacks>();
      slot->Pattern = Pattern(key);
      FcResult result = FcResultNoMatch;
      if (slot->Pattern != nullptr)
        slot->Sorted = FcFontSort(FConfig, slot->Pattern, FcTrue, nullptr, &result);
    }
    return *slot;
  }

  // The file that fontconfig sorts first for the name and style among those that have the
  // character, or null when none has it.
  const TResolved* Fallback(TFallbacks& fallbacks, const TStyleKey& key, char32_t c) {
    if (auto it = fallbacks.Choice.find(c); it != fallbacks.Choice.end()) return it->second;
    if (fallbacks.Choice.size() >= kMaxChoices) fallbacks.Choice.clear();
    const TResolved* chosen = nullptr;
    for (int i = 0; fallbacks.Sorted != nullptr && i < fallbacks.Sorted->nfont; ++i) {
      FcPattern* candidate = fallbacks.Sorted->fonts[i];
      FcCharSet* charset = nullptr;
      FcBool color = FcFalse, outline = FcTrue;
      if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch ||
          FcCharSetHasChar(charset, static_cast<FcChar32>(c)) == FcFalse)
        continue;
      // Colour and bitmap-only faces have no outlines to render.
      FcPatternGetBool(candidate, FC_COLOR, 0, &color);
      FcPatternGetBool(candidate, FC_OUTLINE, 0, &outline);
      if (color == FcTrue || outline == FcFalse) continue;
      auto [it, fresh] = fallbacks.Fonts.try_emplace(i);
      if (fresh) {
        FcPattern* prepared = FcFontRenderPrepare(FConfig, fallbacks.Pattern, candidate);
        if (prepared != nullptr) {
          Fill(it->second, prepared, std::get<1>(key), std::get<2>(key));
          FcPatternDestroy(prepared);
        }
      }
      if (it->second.Found) chosen = &it->second;
      break;
    }
    fallbacks.Choice.emplace(c, chosen);
    return chosen;
  }

  // Shapes one line: bidirectional runs in visual order, each split where the font (the
  // font's own, or a fallback for characters it lacks) or the script changes, and at
  // control characters, which take no room.
  TShaped Shape(const TFont& font, std::u16string_view line, bool rightToLeft, bool advances) {
    TShaped out;
    if (advances) out.Advances.assign(line.size(), 0);
    line = line.substr(0, kMaxLineUnits);
    const TStyleKey key = StyleKey(font);
    TSizedFace* primary = Face(Resolve(key), font);
    if (primary == nullptr) return out;
    out.Ascent = primary->Metrics.Ascent;
    out.Descent = primary->Metrics.Descent;
    out.Used.push_back(primary->Resolved);
    if (line.empty()) return out;
    // Code points, each with its first UTF-16 unit; the index of the code point at each unit.
    FPoints.clear();
    FUnitOf.clear();
    FPointAt.assign(line.size() + 1, 0);
    for (size_t i = 0; i < line.size();) {
      const rtl::TUtf16Step step = rtl::Utf16Step(line.substr(i));
      FPointAt[i] = static_cast<uint32_t>(FPoints.size());
      if (step.Length == 2) FPointAt[i + 1] = static_cast<uint32_t>(FPoints.size());
      FPoints.push_back(step.Valid ? static_cast<uint32_t>(step.CodePoint) : 0xFFFDu);
      FUnitOf.push_back(i);
      i += step.Length;
    }
    FPointAt[line.size()] = static_cast<uint32_t>(FPoints.size());
    FLineFallbacks = nullptr;
    FLastFallback = nullptr;
    FLastFallbackFace = nullptr;
    int64_t pen = 0;
    for (const text::TBidiRun& run : text::VisualRuns(line, rightToLeft)) {
      Itemize(font, key, *primary, FPointAt[run.Begin], FPointAt[run.End]);
      const size_t count = FItems.size();
      for (size_t k = 0; k < count; ++k) {
        const TItem item = FItems[run.RightToLeft() ? count - 1 - k : k];
        pen = ShapeItem(item, run.RightToLeft(), pen, out);
      }
    }
    out.Width = pen;
    return out;
  }

 private:
  friend class TLockedEngine;

  // A run of code points [Begin, End) of one font and script.
  struct TItem {
    uint32_t Begin = 0;
    uint32_t End = 0;
    TSizedFace* Face = nullptr;
    UScriptCode Script = USCRIPT_COMMON;
  };

  TEngine() {
    if (FT_Init_FreeType(&FLibrary) != 0) FLibrary = nullptr;
    FConfig = FcInitLoadConfigAndFonts();
    FBuffer = hb_buffer_create();
  }
  ~TEngine() {
    FFaces.clear();
    FFallbacks.clear();
    hb_buffer_destroy(FBuffer);
    if (FLibrary != nullptr) FT_Done_FreeType(FLibrary);
    if (FConfig != nullptr) FcConfigDestroy(FConfig);
  }

  // Lets the caches grow within a call (the faces of one line stay open while it is drawn)
  // and trims them between calls.
  void Trim() {
    if (FResolved.size() >= kMaxResolved) {
      FFaces.clear();  // faces and fallbacks point into the resolutions
      FFallbacks.clear();
      FResolved.clear();
      FCachedBytes = 0;
    } else if (FFaces.size() >= kMaxFaces) {
      FFaces.clear();
      FCachedBytes = 0;
    }
  }

  // The pattern for a name and style with fontconfig's substitutes, or null.
  FcPattern* Pattern(const TStyleKey& key) const {
    if (FConfig == nullptr) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    const auto& [name, bold, italic] = key;
    const std::string family = rtl::StringToUtf8(name);
    if (!family.empty())
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (const char* narrow = NarrowSubstitute(name))
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(narrow));
    // Before fontconfig's own substitutes, which follow whichever font packages the machine
    // has: a name the machine lacks is drawn in the default interface face whatever else is
    // installed, so that adding fonts for other scripts changes no Latin text.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kDefaultFace));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(FConfig, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
  }

  // The file, family and style of a matched font, and whether the style is synthetic.
  static void Fill(TResolved& resolved, FcPattern* match, bool bold, bool italic) {
    FcChar8* file = nullptr;
    FcChar8* matchedFamily = nullptr;
    FcChar8* matchedStyle = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcBool embolden = FcFalse;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return;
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

  static bool Covers(const TSizedFace& face, char32_t c) {
    return FT_Get_Char_Index(face.Face, c) != 0;
  }

  // The face for a character: the font's own when it has the character (or the previous
  // character's, for a blank, mark or joiner that face has), else the first fallback that
  // has it, else the font's own (which draws its missing-glyph box).
  TSizedFace* FaceFor(const TFont& font, const TStyleKey& key, TSizedFace& primary,
                      TSizedFace* previous, char32_t c) {
    if (previous != nullptr && previous != &primary && (JoinsPrevious(c) || ChoosesNoFont(c)) &&
        Covers(*previous, c))
      return previous;
    if (Covers(primary, c)) return &primary;
    if (FLineFallbacks == nullptr) FLineFallbacks = &Fallbacks(key);
    const TResolved* fallback = Fallback(*FLineFallbacks, key, c);
    if (fallback == nullptr) return &primary;
    if (fallback != FLastFallback) {
      FLastFallback = fallback;
      FLastFallbackFace = Face(*fallback, font);
    }
    return FLastFallbackFace != nullptr ? FLastFallbackFace : &primary;
  }

  // HarfBuzz's script for ICU's, by its four-letter name, looked up once.
  hb_script_t HbScript(UScriptCode script) {
    if (script < 0 || script >= USCRIPT_CODE_LIMIT) return HB_SCRIPT_UNKNOWN;
    if (FHbScripts.empty()) FHbScripts.assign(USCRIPT_CODE_LIMIT, HB_SCRIPT_INVALID);
    hb_script_t& known = FHbScripts[static_cast<size_t>(script)];
    if (known == HB_SCRIPT_INVALID) known = hb_script_from_string(uscript_getShortName(script), -1);
    return known;
  }

  // Splits the code points [begin, end) of one directional run into FItems, in logical order.
  void Itemize(const TFont& font, const TStyleKey& key, TSizedFace& primary, uint32_t begin,
               uint32_t end) {
    FItems.clear();
    TItem current;
    bool open = false;
    uint32_t joined = 0;  // marks and joiners in a row
    for (uint32_t i = begin; i < end; ++i) {
      const char32_t c = FPoints[i];
      if (IsControl(c)) {
        if (open) FItems.push_back(current);
        open = false;
        continue;
      }
      joined = JoinsPrevious(c) ? joined + 1 : 0;
      TSizedFace* face = FaceFor(font, key, primary, open ? current.Face : nullptr, c);
      const UScriptCode script = ScriptOf(c);
      if (open && face == current.Face && joined <= kMaxJoinedInRun &&
          (!IsRealScript(script) || !IsRealScript(current.Script) || script == current.Script)) {
        current.End = i + 1;
        if (!IsRealScript(current.Script)) current.Script = script;
        continue;
      }
      if (open) FItems.push_back(current);
      current = {i, i + 1, face, script};
      open = true;
      if (joined > kMaxJoinedInRun) joined = 0;
    }
    if (open) FItems.push_back(current);
  }

  // Shapes one item with its pen at pen (1/64 pixel) and appends its glyphs in visual order;
  // returns the pen after it.
  int64_t ShapeItem(const TItem& item, bool rightToLeft, int64_t pen, TShaped& out) {
    TSizedFace& face = *item.Face;
    hb_buffer_clear_contents(FBuffer);
    hb_buffer_add_codepoints(FBuffer, FPoints.data(), static_cast<int>(FPoints.size()), item.Begin,
                             static_cast<int>(item.End - item.Begin));
    hb_buffer_set_direction(FBuffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (IsRealScript(item.Script)) hb_buffer_set_script(FBuffer, HbScript(item.Script));
    hb_buffer_guess_segment_properties(FBuffer);
    hb_shape(face.Shaper, FBuffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(FBuffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(FBuffer, nullptr);
    for (unsigned int g = 0; g < count; ++g) {
      const hb_glyph_position_t& p = positions[g];
      const int32_t advance = p.x_advance + (p.x_advance != 0 ? face.EmboldenAdvance : 0);
      out.Glyphs.push_back({&face, infos[g].codepoint, pen + p.x_offset, p.y_offset});
      if (!out.Advances.empty()) out.Advances[FUnitOf[infos[g].cluster]] += advance;
      pen += advance;
    }
    out.Ascent = std::max(out.Ascent, face.Metrics.Ascent);
    out.Descent = std::max(out.Descent, face.Metrics.Descent);
    if (std::find(out.Used.begin(), out.Used.end(), face.Resolved) == out.Used.end())
      out.Used.push_back(face.Resolved);
    return pen;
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
    // FT_GlyphSlot_Embolden widens each advance by this much.
    if (face.Resolved->SyntheticBold)
      face.EmboldenAdvance =
          static_cast<int32_t>(FT_MulFix(f->units_per_EM, f->size->metrics.y_scale) / 24);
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

  static bool Render(TSizedFace& face, uint32_t index, TGlyph& out) {
    out = TGlyph{};
    FT_Face f = face.Face;
    if (FT_Load_Glyph(f, index, kLoadFlags) != 0) return false;
    FT_GlyphSlot slot = f->glyph;
    if (face.Resolved->SyntheticBold) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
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
  hb_buffer_t* FBuffer = nullptr;
  std::map<TStyleKey, TResolved> FResolved;
  std::map<TStyleKey, std::unique_ptr<TFallbacks>> FFallbacks;
  std::map<std::tuple<const TResolved*, int32_t, int32_t>, std::unique_ptr<TSizedFace>> FFaces;
  size_t FCachedBytes = 0;
  // Working space of Shape, kept between calls.
  std::vector<uint32_t> FPoints;
  std::vector<size_t> FUnitOf;
  std::vector<uint32_t> FPointAt;
  std::vector<TItem> FItems;
  // The line's fallback fonts, and the face of the last one chosen.
  TFallbacks* FLineFallbacks = nullptr;
  const TResolved* FLastFallback = nullptr;
  TSizedFace* FLastFallbackFace = nullptr;
  std::vector<hb_script_t> FHbScripts;
};

// The engine with its lock held for as long as the handle lives.
class TLockedEngine {
 public:
  TLockedEngine() : FEngine(Instance()), FHold(FEngine.FLock) { FEngine.Trim(); }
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

TMetrics FixedMetrics(const TFont& font) {
  TMetrics m;
  const int32_t h = FallbackHeight(font);
  m.Height = winapi::MulDiv(h, 13, 11);
  m.Descent = m.Height / 5;
  m.Ascent = m.Height - m.Descent;
  m.StrikeOutOffset = m.Ascent / 3;
  return m;
}

// The advances without a font file: each character the fixed width, in 1/64 pixel.
std::vector<int32_t> FixedAdvances(const TFont& font, std::u16string_view text) {
  std::vector<int32_t> out(text.size(), 0);
  const int32_t advance = winapi::MulDiv(FallbackHeight(font), 5, 11) * 64;
  for (size_t i = 0; i < text.size();) {
    const rtl::TUtf16Step step = rtl::Utf16Step(text.substr(i));
    if (!IsControl(step.CodePoint)) out[i] = advance;
    i += step.Length;
  }
  return out;
}

TFontSource SourceOf(const TResolved& resolved) {
  TFontSource source;
  if (!resolved.Found) return source;
  source.Family = resolved.Family;
  source.Style = resolved.Style;
  source.FileName = rtl::Utf8ToString(resolved.File);
  source.SyntheticBold = resolved.SyntheticBold;
  source.SyntheticItalic = resolved.SyntheticItalic;
  return source;
}

}  // namespace

TMetrics Metrics(const TFont& font) {
  const TLockedEngine engine;
  if (TSizedFace* face = engine->Face(font)) return face->Metrics;
  return FixedMetrics(font);
}

TLineMetrics MeasureLine(const TFont& font, std::u16string_view line, bool rightToLeft) {
  const TLockedEngine engine;
  if (engine->Face(font) == nullptr) {
    const TMetrics m = FixedMetrics(font);
    int64_t width = 0;
    for (int32_t a : FixedAdvances(font, line)) width += a;
    return {static_cast<int32_t>(std::min<int64_t>(Round64(width), INT32_MAX)), m.Ascent,
            m.Descent};
  }
  const TShaped shaped = engine->Shape(font, line, rightToLeft, false);
  return {static_cast<int32_t>(std::clamp<int64_t>(Round64(shaped.Width), INT32_MIN, INT32_MAX)),
          shaped.Ascent, shaped.Descent};
}

std::vector<int32_t> Advances(const TFont& font, std::u16string_view text, bool rightToLeft) {
  const TLockedEngine engine;
  if (engine->Face(font) == nullptr) return FixedAdvances(font, text);
  return engine->Shape(font, text, rightToLeft, true).Advances;
}

void RenderLine(const TFont& font, std::u16string_view line, bool rightToLeft,
                const std::function<void(int32_t penX, const TGlyphImage&)>& draw) {
  const TLockedEngine engine;
  const TShaped shaped = engine->Shape(font, line, rightToLeft, false);
  TGlyph scratch;
  for (const TPlaced& placed : shaped.Glyphs) {
    const TGlyph* glyph = engine->Glyph(*placed.Face, placed.Glyph, scratch);
    if (glyph == nullptr || glyph->Width == 0) continue;
    const int64_t pen = Round64(placed.X);
    if (pen <= INT32_MIN / 2 || pen >= INT32_MAX / 2) continue;
    const auto top = static_cast<int32_t>(glyph->Top + Round64(placed.Y));
    const TGlyphImage image{glyph->Left, top, glyph->Width, glyph->Rows, glyph->Coverage.data()};
    draw(static_cast<int32_t>(pen), image);
  }
}

std::vector<uint32_t> GlyphIndices(const TFont& font, std::u16string_view line, bool rightToLeft) {
  const TLockedEngine engine;
  std::vector<uint32_t> out;
  for (const TPlaced& placed : engine->Shape(font, line, rightToLeft, false).Glyphs)
    out.push_back(placed.Glyph);
  return out;
}

TFontSource Source(const TFont& font) {
  const TLockedEngine engine;
  return SourceOf(engine->Resolve(TEngine::StyleKey(font)));
}

std::vector<TFontSource> Sources(const TFont& font, std::u16string_view text) {
  const TLockedEngine engine;
  std::vector<TFontSource> out;
  for (const TResolved* resolved : engine->Shape(font, text, false, false).Used)
    out.push_back(SourceOf(*resolved));
  return out;
}

}  // namespace vcl::fonts
