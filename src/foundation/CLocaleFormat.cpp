/*
 * Formats printf text as the C locale would by walking the format itself. Literal runs are copied;
 * each conversion is parsed into a one-conversion spec, its argument read by its length modifier,
 * and the spec handed to snprintf alone. Output keeps the text cut to the buffer but counts its
 * whole length, so the result matches what vsnprintf would return. Floating-point pieces pass
 * through a side buffer where the locale's decimal point becomes '.'. A conversion that parsing or
 * dispatch refuses stops the walk and empties the output.
 */
#include "foundation/CLocaleFormat.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace {

// The text so far: cut to fit out, counted whole.
class Output {
public:
    // out[0] is cleared first, so an empty format leaves an empty string; size must be at least 1.
    Output(char* out, std::size_t size) : mOut(out), mSize(size) { mOut[0] = '\0'; }

    void append(const char* text, std::size_t length)
    {
        // Past size - 1 characters, pieces are only counted: with size 8 and pieces of 5 and 6,
        // the first is copied whole, 2 of the second fit, and the length ends at 11.
        if (mLength < mSize - 1) {
            const std::size_t room = mSize - 1 - mLength;
            const std::size_t n = length < room ? length : room;
            std::memcpy(mOut + mLength, text, n);
            mOut[mLength + n] = '\0';
        }
        mLength += length;
    }

    // Space for a conversion to write into directly, with its terminator.
    char* tail() { return mOut + (mLength < mSize ? mLength : mSize - 1); }
    // With the text already past the buffer, tail is the terminator and room is 1, so snprintf
    // writes only that while its count still adds to the length.
    std::size_t room() const { return mLength < mSize ? mSize - mLength : 1; }
    void grow(std::size_t length) { mLength += length; }
    std::size_t length() const { return mLength; }

private:
    char* mOut;
    std::size_t mSize;
    std::size_t mLength = 0;
};

// One conversion as printf parses it.
struct Conversion {
    char spec[32]; // "%" flags width precision length conversion, terminated
    int stars = 0; // widths and precisions taken from the arguments
    // At most two: one '*' width and one '*' precision.
    int starValues[2] = {};
    // Up to two modifier characters; the zero fill keeps them terminated.
    char length[3] = {};
    char conversion = 0;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the conversion at p (just past its '%'); the '*' values come from
// args. Returns the character after it, or null when it is not one this
// formatter takes.
const char* readConversion(const char* p, std::va_list& args, Conversion* conversion)
{
    // start is the '%', so the spec is copied from there.
    const char* start = p - 1;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr)
        ++p;
    // The width, then a precision after '.'; each is '*', read from args in the order printf reads
    // it, or digits left in the spec.
    for (int part = 0; part < 2; ++part) {
        if (part == 1) {
            if (*p != '.')
                break;
            ++p;
        }
        if (*p == '*') {
            conversion->starValues[conversion->stars++] = va_arg(args, int);
            ++p;
        } else {
            while (isDigit(*p))
                ++p;
        }
    }
    std::size_t lengthSize = 0;
    // hh and ll are checked first, so a lone h or l is not taken from them.
    if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l'))
        lengthSize = 2;
    else if (*p != '\0' && std::strchr("hljztL", *p) != nullptr)
        lengthSize = 1;
    std::memcpy(conversion->length, p, lengthSize);
    p += lengthSize;
    // An unknown conversion, n among them, or a format ending mid-conversion is refused here.
    if (*p == '\0' || std::strchr("diouxXcspfFeEgGaA%", *p) == nullptr)
        return nullptr;
    conversion->conversion = *p++;
    const std::size_t specSize = static_cast<std::size_t>(p - start);
    // A spec of 32 characters or more, such as a long run of digits, is refused rather than cut.
    if (specSize >= sizeof conversion->spec)
        return nullptr;
    std::memcpy(conversion->spec, start, specSize);
    conversion->spec[specSize] = '\0';
    return p;
}

// snprintf of the one conversion with its '*' values and value.
template <class T>
int print(char* out, std::size_t size, const Conversion& c, T value)
{
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    // The '*' values go first, in the order the spec names them, then the value.
    switch (c.stars) {
    case 0: return std::snprintf(out, size, c.spec, value);
    case 1: return std::snprintf(out, size, c.spec, c.starValues[0], value);
    default: return std::snprintf(out, size, c.spec, c.starValues[0], c.starValues[1], value);
    }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

// A conversion without a decimal point: written straight into the text.
template <class T>
bool emit(Output& output, const Conversion& c, T value)
{
    // Written in place; a negative count means snprintf failed.
    const int n = print(output.tail(), output.room(), c, value);
    if (n < 0)
        return false;
    output.grow(static_cast<std::size_t>(n));
    return true;
}

// A floating-point conversion: its decimal point, the locale's, becomes a
// point.
template <class T>
bool emitFloat(Output& output, const Conversion& c, T value)
{
    // Only a locale whose point is not '.' needs the side buffer.
    const char* radix = std::localeconv()->decimal_point;
    if (std::strcmp(radix, ".") == 0 || radix[0] == '\0')
        return emit(output, c, value);
    char piece[C_LOCALE_FLOAT_MAX + 1];
    const int n = print(piece, sizeof piece, c, value);
    if (n < 0)
        return false;
    // When snprintf reports more than fits, the length is the cut at C_LOCALE_FLOAT_MAX.
    std::size_t length = static_cast<std::size_t>(n) < sizeof piece ? static_cast<std::size_t>(n) : sizeof piece - 1;
    // With ',' as the point, "3,25" becomes "3.25"; a point of several bytes shrinks to one, the
    // tail moved left with its terminator.
    if (char* at = std::strstr(piece, radix)) {
        const std::size_t radixSize = std::strlen(radix);
        *at = '.';
        std::memmove(at + 1, at + radixSize, length - static_cast<std::size_t>(at - piece) - radixSize + 1);
        length -= radixSize - 1;
    }
    output.append(piece, length);
    return true;
}

// wint_t as it passes through "...": promoted to int where it is narrower.
using PassedWint = std::conditional_t<(sizeof(std::wint_t) < sizeof(int)), int, std::wint_t>;

bool emitConversion(Output& output, const Conversion& c, std::va_list& args)
{
    const char* length = c.length;
    const bool hh = std::strcmp(length, "hh") == 0;
    const bool h = std::strcmp(length, "h") == 0;
    const bool l = std::strcmp(length, "l") == 0;
    const bool ll = std::strcmp(length, "ll") == 0;
    const bool j = std::strcmp(length, "j") == 0;
    const bool z = std::strcmp(length, "z") == 0;
    const bool t = std::strcmp(length, "t") == 0;
    switch (c.conversion) {
    case '%': output.append("%", 1); return true;
    case 'd':
    case 'i':
        if (l) return emit(output, c, va_arg(args, long));
        if (ll) return emit(output, c, va_arg(args, long long));
        if (j) return emit(output, c, va_arg(args, std::intmax_t));
        if (z) return emit(output, c, va_arg(args, std::make_signed_t<std::size_t>));
        if (t) return emit(output, c, va_arg(args, std::ptrdiff_t));
        // hh and h still read int, as narrower values are promoted through "..."; an unlisted
        // modifier fails.
        return (hh || h || length[0] == '\0') && emit(output, c, va_arg(args, int));
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        if (l) return emit(output, c, va_arg(args, unsigned long));
        if (ll) return emit(output, c, va_arg(args, unsigned long long));
        if (j) return emit(output, c, va_arg(args, std::uintmax_t));
        if (z) return emit(output, c, va_arg(args, std::size_t));
        if (t) return emit(output, c, va_arg(args, std::make_unsigned_t<std::ptrdiff_t>));
        return (hh || h || length[0] == '\0') && emit(output, c, va_arg(args, unsigned));
    case 'c':
        // %lc reads the promoted type and casts back to wint_t for snprintf.
        if (l) return emit(output, c, static_cast<std::wint_t>(va_arg(args, PassedWint)));
        return length[0] == '\0' && emit(output, c, va_arg(args, int));
    case 's':
        if (l) return emit(output, c, va_arg(args, const wchar_t*));
        return length[0] == '\0' && emit(output, c, va_arg(args, const char*));
    case 'p': return length[0] == '\0' && emit(output, c, va_arg(args, void*));
    // Every other conversion left here is floating-point: L reads long double, none or l read
    // double, other modifiers fail.
    default:
        if (std::strcmp(length, "L") == 0)
            return emitFloat(output, c, va_arg(args, long double));
        return (length[0] == '\0' || l) && emitFloat(output, c, va_arg(args, double));
    }
}

} // namespace

int formatCLocale(char* out, std::size_t size, const char* format, std::va_list args)
{
    std::va_list rest;
    // Each helper advances the copy through a reference, so every argument is read once, in format
    // order.
    va_copy(rest, args);
    Output output(out, size);
    bool ok = true;
    for (const char* p = format; ok && *p != '\0';) {
        if (*p != '%') {
            // The literal run reaches the next '%' or the end.
            const char* next = std::strchr(p, '%');
            const std::size_t n = next != nullptr ? static_cast<std::size_t>(next - p) : std::strlen(p);
            output.append(p, n);
            p += n;
            continue;
        }
        Conversion conversion;
        p = readConversion(p + 1, rest, &conversion);
        // ok ends the walk at the first conversion that fails.
        ok = p != nullptr && emitConversion(output, conversion, rest);
    }
    va_end(rest);
    // On failure, or with a length beyond INT32_MAX, out is emptied and -1 returned.
    if (!ok || output.length() > static_cast<std::size_t>(INT32_MAX)) {
        out[0] = '\0';
        return -1;
    }
    return static_cast<int>(output.length());
}
