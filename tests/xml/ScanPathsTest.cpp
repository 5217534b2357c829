// Every vector scanner of the XML code against its scalar namesake: each length from 0 to a
// few blocks past the vector width, each alignment of a block, and the bytes or units that
// matter at every position (two of them at every pair of positions where two matter), on
// backgrounds of ASCII, of bytes above 0x7F and of units that a byte-wise compare must not
// take for ASCII. Outputs are compared up to the length returned, and nothing may be written
// past the room a scanner is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "xml/ktXMLScan.h"

#if !defined(KT_XML_SSE2)

TEST(ScanPaths, VectorPathsAreOffInThisBuild) {
  GTEST_SKIP() << "built without vector paths: the readers use the scalar scanners alone";
}

#else

namespace {

namespace scalar = ktxml::scalar;
namespace sse2 = ktxml::sse2;

constexpr size_t kMaxLength = 3 * 16 + 17;  // past three blocks of 16 bytes or eight units
constexpr size_t kAlignments = 16;
constexpr size_t kNone = ktxml::kNoPosition;

// Bytes at an offset of a 16-byte aligned buffer, with room around them.
struct Bytes {
  alignas(16) uint8_t Data[kMaxLength + kAlignments + 32];
  uint8_t* At(size_t align, size_t length, uint8_t fill) {
    std::fill(std::begin(Data), std::end(Data), uint8_t{0xEE});
    std::fill(Data + align, Data + align + length, fill);
    return Data + align;
  }
};

struct Units {
  alignas(16) char16_t Data[kMaxLength + kAlignments + 32];
  // outside: the units around the text, which a scan must never take for its own.
  char16_t* At(size_t align, size_t length, char16_t fill, char16_t outside = 0xEEEE) {
    std::fill(std::begin(Data), std::end(Data), outside);
    std::fill(Data + align, Data + align + length, fill);
    return Data + align;
  }
};

// Every length, alignment and (with `positions` of them) position of the byte of interest,
// kNone standing for "nowhere"; f(length, align, position...).
template <class F>
void EveryCase(F f) {
  for (size_t length = 0; length <= kMaxLength; ++length)
    for (size_t align = 0; align < kAlignments; ++align)
      for (size_t at = 0; at <= length; ++at) f(length, align, at == length ? kNone : at);
}
template <class F>
void EveryPair(F f) {
  for (size_t length = 0; length <= kMaxLength; ++length)
    for (size_t align = 0; align < kAlignments; align += 5)
      for (size_t a = 0; a <= length; ++a)
        for (size_t b = 0; b <= length; ++b)
          f(length, align, a == length ? kNone : a, b == length ? kNone : b);
}

// Backgrounds: ASCII, a byte above 0x7F, a blank.
constexpr uint8_t kByteFills[] = {'a', 0xC3, ' '};
// ASCII, Latin-1, above 0xFF (saturates to 0xFF as a byte), above 0x7FFF (saturates to 0).
constexpr char16_t kUnitFills[] = {u'a', 0x00E9, 0x0122, 0x8026};

std::string Where(size_t length, size_t align, size_t at) {
  return "length " + std::to_string(length) + " align " + std::to_string(align) + " at " +
         (at == kNone ? std::string("none") : std::to_string(at));
}

TEST(ScanPaths, ByteSearches) {
  Bytes buffer;
  for (const uint8_t fill : kByteFills) {
    EveryCase([&](size_t length, size_t align, size_t at) {
      for (const uint8_t c : {uint8_t{'<'}, uint8_t{'>'}, uint8_t{0x80}}) {
        uint8_t* p = buffer.At(align, length, fill);
        if (at != kNone) p[at] = c;
        ASSERT_EQ(sse2::FindByte(p, length, c), scalar::FindByte(p, length, c))
            << Where(length, align, at);
        ASSERT_EQ(sse2::FindAngle(p, length), scalar::FindAngle(p, length))
            << Where(length, align, at);
        ASSERT_EQ(sse2::AsciiPrefix(p, length), scalar::AsciiPrefix(p, length))
            << Where(length, align, at);
      }
      // The blanks and the bytes next to them (12 is no blank).
      for (const uint8_t c : {9, 10, 11, 12, 13, 32, 8, 14, 31, 33, 0x89, 0xA0}) {
        uint8_t* p = buffer.At(align, length, fill == 'a' ? ' ' : fill);
        if (at != kNone) p[at] = c;
        ASSERT_EQ(sse2::SkipBlankBytes(p, p + length), scalar::SkipBlankBytes(p, p + length))
            << Where(length, align, at) << " byte " << int{c};
      }
    });
  }
}

TEST(ScanPaths, Widening) {
  Bytes buffer;
  Units vector, reference;
  for (const uint8_t fill : kByteFills) {
    EveryCase([&](size_t length, size_t align, size_t at) {
      for (const uint8_t c : {uint8_t{0x80}, uint8_t{0xFF}, uint8_t{' '}, uint8_t{'\t'}}) {
        uint8_t* p = buffer.At(align, length, fill);
        if (at != kNone) p[at] = c;
        // Described only when an assertion fails: building the text for every case would
        // cost more than the scans.
        const auto where = [&] { return Where(length, align, at) + " byte " + std::to_string(c); };
        char16_t* v = vector.At(align, 0, 0);
        char16_t* r = reference.At(align, 0, 0);
        ASSERT_EQ(sse2::Widen(v, p, length), scalar::Widen(r, p, length)) << where();
        ASSERT_EQ(std::u16string_view(v, length + 16), std::u16string_view(r, length + 16))
            << where();

        v = vector.At(align, 0, 0);
        r = reference.At(align, 0, 0);
        const size_t run = scalar::WidenAsciiRun(r, p, length);
        ASSERT_EQ(sse2::WidenAsciiRun(v, p, length), run) << where();
        ASSERT_EQ(std::u16string_view(v, run), std::u16string_view(r, run)) << where();
        ASSERT_EQ(std::u16string_view(v + length, 16), std::u16string_view(r + length, 16))
            << where() << ": written past the room";

        v = vector.At(align, 0, 0);
        r = reference.At(align, 0, 0);
        const size_t kept = scalar::ContentUnits(r, p, length);
        ASSERT_EQ(sse2::ContentUnits(v, p, length), kept) << where();
        ASSERT_EQ(std::u16string_view(v, kept), std::u16string_view(r, kept)) << where();
        ASSERT_EQ(std::u16string_view(v + length, 16), std::u16string_view(r + length, 16))
            << where() << ": written past the room";
      }
    });
  }
}

TEST(ScanPaths, Narrowing) {
  Units buffer;
  Bytes vector, reference;
  EveryCase([&](size_t length, size_t align, size_t at) {
    for (const char16_t c : {char16_t{0x80}, char16_t{0x7F}, char16_t{0x100}, char16_t{0xFF80}}) {
      char16_t* p = buffer.At(align, length, u'x');
      if (at != kNone) p[at] = c;
      uint8_t* v = vector.At(align, 0, 0);
      uint8_t* r = reference.At(align, 0, 0);
      const size_t run = scalar::NarrowAscii(reinterpret_cast<char*>(r), p, length);
      ASSERT_EQ(sse2::NarrowAscii(reinterpret_cast<char*>(v), p, length), run)
          << Where(length, align, at);
      ASSERT_EQ(std::string_view(reinterpret_cast<char*>(v), run),
                std::string_view(reinterpret_cast<char*>(r), run));
      ASSERT_EQ(std::string_view(reinterpret_cast<char*>(v) + length, 16),
                std::string_view(reinterpret_cast<char*>(r) + length, 16))
          << Where(length, align, at) << ": written past the room";
    }
  });
}

TEST(ScanPaths, UnitSearches) {
  Units buffer;
  for (const char16_t fill : kUnitFills) {
    EveryCase([&](size_t length, size_t align, size_t at) {
      for (const char16_t c : {u'&', u'\'', char16_t{0x2726}, char16_t{0x0127}}) {
        char16_t* p = buffer.At(align, length, fill);
        if (at != kNone) p[at] = c;
        const std::u16string_view text(p, length);
        const auto where = [&] { return Where(length, align, at) + " unit " + std::to_string(c); };
        ASSERT_EQ(sse2::HoldsUnit(text, '\''), scalar::HoldsUnit(text, '\'')) << where();
        // Every start: the vector scans must leave out what lies before it.
        for (size_t from = 0; from <= length; from += (length > 20 ? 3 : 1)) {
          ASSERT_EQ(sse2::NextAmpersand(p, from, length), scalar::NextAmpersand(p, from, length))
              << where() << " from " << from;
          ASSERT_EQ(sse2::FindUnit(text, u'\'', from), scalar::FindUnit(text, u'\'', from))
              << where() << " from " << from;
        }
      }
    });
  }
}

TEST(ScanPaths, QuotedValues) {
  Units buffer;
  for (const char16_t fill : kUnitFills) {
    EveryPair([&](size_t length, size_t align, size_t quote, size_t amp) {
      // Quotes around the text: a piece loaded past its end would find one.
      char16_t* p = buffer.At(align, length, fill, u'"');
      if (amp != kNone) p[amp] = u'&';
      if (quote != kNone) p[quote] = u'"';
      for (const size_t from : {size_t{0}, size_t{1}, size_t{7}, size_t{17}}) {
        if (from > length) break;
        const ktxml::ValueEnd v = sse2::ValueFrom(p, length, from);
        const ktxml::ValueEnd r = scalar::ValueFrom(p, length, from);
        ASSERT_EQ(v.End, r.End) << Where(length, align, quote) << " amp " << amp << " from "
                                << from;
        ASSERT_EQ(v.Amp, r.Amp) << Where(length, align, quote) << " amp " << amp << " from "
                                << from;
      }
    });
  }
}

TEST(ScanPaths, TagScans) {
  Bytes buffer;
  for (const uint8_t fill : {uint8_t{'a'}, uint8_t{0xC3}}) {
    EveryPair([&](size_t length, size_t align, size_t end, size_t mark) {
      // The end of the tag ('<' or '>'), and a blank with a letter after it, a CR with an LF
      // after it or a lone CR.
      for (const uint8_t angle : {uint8_t{'>'}, uint8_t{'<'}}) {
        for (const char* split : {" l", " L", "\r\n", "\r", " "}) {
          uint8_t* p = buffer.At(align, length, fill);
          if (mark != kNone)
            for (size_t k = 0; split[k] != 0 && mark + k < length; ++k)
              p[mark + k] = static_cast<uint8_t>(split[k]);
          if (end != kNone) p[end] = angle;
          const auto where = [&] {
            return Where(length, align, end) + " mark " +
                   (mark == kNone ? "none" : std::to_string(mark));
          };
          bool vectorCandidate = false, scalarCandidate = false;
          ASSERT_EQ(sse2::ScanTagForMarker(p, length, vectorCandidate),
                    scalar::ScanTagForMarker(p, length, scalarCandidate))
              << where();
          ASSERT_EQ(vectorCandidate, scalarCandidate) << where();
          size_t vectorSplit = 0, scalarSplit = 0;
          ASSERT_EQ(sse2::ScanTagForSplit(p, length, vectorSplit),
                    scalar::ScanTagForSplit(p, length, scalarSplit))
              << where();
          ASSERT_EQ(vectorSplit, scalarSplit) << where();
        }
      }
    });
  }
}

TEST(ScanPaths, MarkerSearch) {
  Bytes buffer;
  EveryCase([&](size_t length, size_t align, size_t at) {
    // The marker, and near misses that differ in one byte.
    for (const char* marker : {" ld=\"0\"", " LD=\"0\"", " lD=\"0\"", " ld=\"1\"", " le=\"0\"",
                               "_ld=\"0\"", " ld='0\"", " ld=\"0'"}) {
      uint8_t* p = buffer.At(align, length, 'a');
      if (at != kNone)
        for (size_t k = 0; marker[k] != 0 && at + k < length; ++k)
          p[at + k] = static_cast<uint8_t>(marker[k]);
      const auto* bytes = reinterpret_cast<const char*>(p);
      ASSERT_EQ(sse2::HasMarkerBytes(bytes, bytes + length),
                scalar::HasMarkerBytes(bytes, bytes + length))
          << Where(length, align, at) << " " << marker;
    }
  });
}

TEST(ScanPaths, BytesAgainstNames) {
  Bytes buffer;
  Units name;
  EveryCase([&](size_t length, size_t align, size_t at) {
    // The same spelling, then one byte or unit off: another letter, the other case, a byte
    // above 0x7F against its own value as a unit, a unit above 0xFF.
    for (int change = 0; change < 5; ++change) {
      uint8_t* p = buffer.At(align, length, 'n');
      char16_t* n = name.At(align, length, u'n');
      if (at != kNone) {
        switch (change) {
          case 0:
            break;
          case 1:
            p[at] = 'm';
            break;
          case 2:
            n[at] = u'N';
            break;
          case 3:
            p[at] = 0xE9, n[at] = 0xE9;
            break;
          case 4:
            n[at] = 0x016E;
            break;
        }
      }
      const auto* bytes = reinterpret_cast<const char*>(p);
      const std::u16string_view units(n, length);
      ASSERT_EQ(sse2::SameBytes(bytes, length, units), scalar::SameBytes(bytes, length, units))
          << Where(length, align, at) << " change " << change;
      if (length > 0) {
        ASSERT_FALSE(sse2::SameBytes(bytes, length - 1, units)) << Where(length, align, at);
      }
    }
  });
}

TEST(ScanPaths, AttributeNames) {
  // Random attribute texts over the units that matter, for names that start with a letter,
  // a non-letter and a unit beyond ASCII; at takes a place when the name stands there in any
  // ASCII case. The first place taken must be the same, and every place the vector search
  // offers must be one the rule allows.
  std::mt19937 random(7);
  const char16_t alphabet[] = {u'a', u'A', u'b', u' ', u' ', u'=', u'"', u'"', 0x00E1, 0x0161};
  const std::u16string names[] = {u"a", u"ab", u"Ab", u"b=", u"\u00e1", u"aaaaaaaaaaaaaaaaaa"};
  Units buffer;
  for (int round = 0; round < 60000; ++round) {
    const size_t length = random() % (kMaxLength + 1);
    char16_t* t = buffer.At(random() % kAlignments, length, u'a');
    for (size_t i = 0; i < length; ++i) t[i] = alphabet[random() % std::size(alphabet)];
    // Mostly a well-formed attribute somewhere, so that matches are found past the first block.
    if (length >= 6 && round % 2 == 0) {
      const size_t at = random() % (length - 5);
      t[at] = u' ';
      t[at + 1] = u'a';
      t[at + 2] = u'=';
      t[at + 3] = u'"';
    }
    for (const std::u16string& name : names) {
      auto matches = [&](size_t pos) {
        for (size_t k = 0; k < name.size(); ++k) {
          const char16_t x = t[pos + k], y = name[k];
          if (x != y && !(x < 0x80 && y < 0x80 && (x | 0x20) == (y | 0x20) && (x | 0x20) >= u'a' &&
                          (x | 0x20) <= u'z'))
            return false;
        }
        return true;
      };
      std::vector<size_t> offered;
      const size_t r = scalar::FindAttribute(t, length, name.size(), name[0], [&](size_t pos) {
                         offered.push_back(pos);
                         return matches(pos);
                       }).Pos;
      const size_t v =
          sse2::FindAttribute(t, length, name.size(), name[0], [&](size_t pos) {
            // Only where the rule allows a name: after a blank outside quotes, before =".
            EXPECT_TRUE(std::find(offered.begin(), offered.end(), pos) != offered.end() ||
                        (r != kNone && pos > r))
                << "offered " << pos;
            return matches(pos);
          }).Pos;
      // The vector search leaves the text's first place to its caller.
      if (r == 0) continue;
      ASSERT_EQ(v, r) << "round " << round << " name size " << name.size();
    }
  }
}

}  // namespace

#endif
