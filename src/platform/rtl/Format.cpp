// Format: the platform's format directives over a list of typed arguments.
#include <string>

#include <doZeraDazivod23/platform/rtl/SysUtils.h>

namespace rtl {

namespace {

// Widths and precisions above this raise the invalid-format error rather than ask for
// gigabytes of padding.
constexpr int64_t kMaxWidth = 1 << 20;

// Works with two cursors: the text position i, passed by reference through Directive and Number,
// and FArgIndex, which moves on with each argument taken, including one taken for a "*". It keeps
// views and a reference rather than copies, so the format, the arguments and the settings must
// outlive it.
class Formatter {
 public:
  Formatter(std::u16string_view format, std::span<const TVarRec> args,
            const TFormatSettings& settings)
      : FFormat(format), FArgs(args), FSettings(settings) {}

  String Run() {
    String out;
    size_t i = 0, n = FFormat.size();
    while (i < n) {
      // With no further '%', next becomes n: the tail is copied and the loop ends.
      size_t next = FFormat.find(u'%', i);
      if (next == std::u16string_view::npos) next = n;
      out.append(FFormat.substr(i, next - i));
      if (next == n) break;
      i = next + 1;
      // "%%" gives one percent sign and takes no argument. A lone '%' at the very end goes on to
      // Directive, which raises the invalid-format error.
      if (i < n && FFormat[i] == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      out += Directive(i);
    }
    return out;
  }

 private:
  [[noreturn]] void Invalid() const {
    throw EConvertError(u"Format '" + String(FFormat) + u"' invalid or incompatible with argument");
  }

  const TVarRec& NextArg() {
    // An index set by "n:" is checked here and not where it is parsed, so "%9:d" with two
    // arguments raises this error once Convert asks for the value.
    if (FArgIndex >= FArgs.size())
      throw EConvertError(u"No argument for format '" + String(FFormat) + u"'");
    return FArgs[FArgIndex++];
  }

  // A decimal number or "*" (an integer argument); -1 when neither is there.
  int64_t Number(size_t& i) {
    size_t n = FFormat.size();
    if (i < n && FFormat[i] == u'*') {
      ++i;
      const TVarRec& arg = NextArg();
      // A negative argument is let through, and Directive then treats it like a number that is not
      // there.
      if (arg.VType() != TVarRec::Kind::Integer || arg.AsInt64() > kMaxWidth) Invalid();
      return arg.AsInt64();
    }
    if (i >= n || FFormat[i] < u'0' || FFormat[i] > u'9') return -1;
    int64_t value = 0;
    while (i < n && FFormat[i] >= u'0' && FFormat[i] <= u'9') {
      value = value * 10 + (FFormat[i++] - u'0');
      // Tested on each digit, so value is at most 1048576 before the next multiplication and
      // cannot overflow however long the digit run is.
      if (value > kMaxWidth) Invalid();
    }
    return value;
  }

  String Directive(size_t& i) {
    size_t n = FFormat.size();
    // The first number is an index if ':' follows and a width otherwise. "%1:-8.3f" reads 1 as the
    // index, then '-', width 8, precision 3 and type F; "%8d" keeps 8 as the width.
    int64_t first = Number(i);
    if (i < n && FFormat[i] == u':') {
      if (first < 0) Invalid();
      // The index stays in force: after "%1:d" a plain "%d" takes argument 2.
      FArgIndex = static_cast<size_t>(first);
      ++i;
      first = -1;
    }
    bool left = false;
    if (first < 0 && i < n && FFormat[i] == u'-') {
      left = true;
      ++i;
    }
    int64_t width = first >= 0 ? first : Number(i);
    int64_t precision = -1;
    if (i < n && FFormat[i] == u'.') {
      ++i;
      precision = Number(i);
      // A bare '.' means precision 0. Only a directive without '.' keeps -1, which makes Convert
      // use its own default.
      if (precision < 0) precision = 0;
    }
    if (i >= n) Invalid();
    char16_t type = AsciiUpper(FFormat[i++]);
    String text = Convert(type, precision);
    // Width is a minimum counted in UTF-16 units: "abc" at width 5 gains two spaces, and longer
    // text is not cut.
    if (width > 0 && static_cast<int64_t>(text.size()) < width) {
      size_t pad = static_cast<size_t>(width) - text.size();
      if (left)
        text.append(pad, u' ');
      else
        text.insert(0, pad, u' ');
    }
    return text;
  }

  // Precision is a minimum number of digits: "42" at 5 becomes "00042". Convert puts the minus
  // sign in front afterwards, so the sign is not counted.
  static String ZeroPad(String digits, int64_t precision) {
    if (precision > 0 && static_cast<int64_t>(digits.size()) < precision)
      digits.insert(0, static_cast<size_t>(precision) - digits.size(), u'0');
    return digits;
  }

  String Convert(char16_t type, int64_t precision) {
    switch (type) {
      case u'D':
      case u'U':
      case u'X': {
        const TVarRec& arg = NextArg();
        TVarRec::Kind kind = arg.VType();
        if (kind != TVarRec::Kind::Integer && kind != TVarRec::Kind::Int64 &&
            kind != TVarRec::Kind::UInt64)
          Invalid();
        int64_t v = arg.AsInt64();
        uint64_t magnitude;
        // A 32-bit argument is narrowed before it is shown unsigned, so -1 under %u gives
        // 4294967295 and not the 64-bit value.
        if (kind == TVarRec::Kind::Integer && type != u'D')
          magnitude = static_cast<uint32_t>(static_cast<int32_t>(v));
        else
          magnitude = static_cast<uint64_t>(v);
        if (type == u'X') return ZeroPad(IntToHex(magnitude, 0), precision);
        // A UInt64 above the signed range has a negative v; testing the kind keeps it unsigned
        // even under %d.
        if (type == u'U' || kind == TVarRec::Kind::UInt64 || v >= 0)
          return ZeroPad(UIntToStr(magnitude), precision);
        // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude,
        // 9223372036854775808, has no signed form.
        return u"-" + ZeroPad(UIntToStr(0 - static_cast<uint64_t>(v)), precision);
      }
      case u'E':
      case u'F':
      case u'G':
      case u'N':
      case u'M': {
        const TVarRec& arg = NextArg();
        // Integers are not converted: an integer argument under %f raises.
        if (arg.VType() != TVarRec::Kind::Extended) Invalid();
        double v = arg.AsDouble();
        int p = static_cast<int>(precision);
        // E and G pass the precision as significant digits, 15 by default. F, N and M fix those at
        // 18 and pass it as the number of decimals.
        switch (type) {
          case u'E':
            return FloatToStrF(v, TFloatFormat::ffExponent, p < 0 ? 15 : p, 3, FSettings);
          case u'G':
            return FloatToStrF(v, TFloatFormat::ffGeneral, p < 0 ? 15 : p, 3, FSettings);
          case u'F':
            return FloatToStrF(v, TFloatFormat::ffFixed, 18, p < 0 ? 2 : p, FSettings);
          case u'N':
            return FloatToStrF(v, TFloatFormat::ffNumber, 18, p < 0 ? 2 : p, FSettings);
          default:
            return FloatToStrF(v, TFloatFormat::ffCurrency, 18,
                               p < 0 ? FSettings.CurrencyDecimals : p, FSettings);
        }
      }
      case u'P': {
        const TVarRec& arg = NextArg();
        if (arg.VType() != TVarRec::Kind::Pointer) Invalid();
        return IntToHex(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(arg.AsPointer())), 16);
      }
      case u'S': {
        const TVarRec& arg = NextArg();
        if (arg.VType() != TVarRec::Kind::String && arg.VType() != TVarRec::Kind::Char) Invalid();
        String s = arg.AsString();
        // For strings the precision is a maximum: "%.3s" turns "abcdef" into "abc".
        if (precision >= 0 && static_cast<int64_t>(s.size()) > precision)
          s.resize(static_cast<size_t>(precision));
        return s;
      }
      default:
        Invalid();
    }
  }

  std::u16string_view FFormat;
  std::span<const TVarRec> FArgs;
  const TFormatSettings& FSettings;
  size_t FArgIndex = 0;
};

}  // namespace

String Format(std::u16string_view format, std::initializer_list<TVarRec> args) {
  // The span refers to the list's own array, which lives until the caller's full expression ends,
  // so it is valid for the whole call.
  return Format(format, std::span<const TVarRec>(args.begin(), args.size()), FormatSettings());
}

String Format(std::u16string_view format, std::initializer_list<TVarRec> args,
              const TFormatSettings& settings) {
  return Format(format, std::span<const TVarRec>(args.begin(), args.size()), settings);
}

String Format(std::u16string_view format, std::span<const TVarRec> args,
              const TFormatSettings& settings) {
  return Formatter(format, args, settings).Run();
}

}  // namespace rtl
