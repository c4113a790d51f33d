#include "foundation/CLocaleNumbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// White space in the C locale.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return true;
    const char lower = static_cast<char>(c | 0x20);
    return hex && lower >= 'a' && lower <= 'f';
}

// Skips white space and a sign; returns where the digits start.
std::size_t skipSign(std::string_view text, bool* negative)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    *negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        *negative = text[i] == '-';
        ++i;
    }
    return i;
}

// Where the digits of a number that starts at first end, as strtof
// delimits them: at least one digit and at most one point, then an exponent
// only when its letter is followed by one sign at most and a decimal digit;
// first when there is no digit. from_chars is held to that end, as it reads
// some forms further than strtof does ("0x1p+-1" with an exponent of -1).
const char* numberEnd(const char* first, const char* last, bool hex)
{
    const char* end = first;
    bool digits = false;
    for (; end != last && isDigit(*end, hex); ++end)
        digits = true;
    if (end != last && *end == '.')
        for (++end; end != last && isDigit(*end, hex); ++end)
            digits = true;
    if (!digits)
        return first;
    if (end != last && (*end | 0x20) == (hex ? 'p' : 'e')) {
        const char* exponent = end + 1;
        if (exponent != last && (*exponent == '+' || *exponent == '-'))
            ++exponent;
        if (exponent != last && isDigit(*exponent, false)) {
            end = exponent;
            while (end != last && isDigit(*end, false))
                ++end;
        }
    }
    return end;
}

// Whether a number that lies outside the float range (digits with a point,
// then an exponent of ten, or of two for hexadecimal digits) lies above it:
// its leading digit stands at or above the units place once scaled.
bool beyondTop(std::string_view number, bool hex)
{
    long long place = 0;
    bool leading = true;
    bool point = false;
    std::size_t i = 0;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '.') {
            point = true;
            continue;
        }
        if (!isDigit(c, hex))
            break;
        if (leading && c == '0') {
            if (point)
                --place;
            continue;
        }
        if (leading) {
            leading = false;
            if (point)
                --place;
        } else if (!point) {
            ++place;
        }
    }
    if (hex)
        place *= 4;
    long long exponent = 0;
    if (i + 1 < number.size()) {
        ++i;
        const bool negative = number[i] == '-';
        if (number[i] == '+' || number[i] == '-')
            ++i;
        // Held well inside long long: any such exponent is out of range.
        for (; i < number.size() && isDigit(number[i], false); ++i)
            exponent = exponent < 1000000000 ? exponent * 10 + (number[i] - '0') : exponent;
        exponent = negative ? -exponent : exponent;
    }
    return place + exponent >= 0;
}

} // namespace

std::size_t readCLocaleFloat(std::string_view text, float* out)
{
    *out = 0.0f;
    bool negative = false;
    const std::size_t start = skipSign(text, &negative);
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const bool hex = last - first > 2 && first[0] == '0' && (first[1] | 0x20) == 'x' &&
                     numberEnd(first + 2, last, true) != first + 2;
    float value = 0.0f;
    std::from_chars_result read{};
    if (hex) {
        first += 2;
        read = std::from_chars(first, numberEnd(first, last, true), value, std::chars_format::hex);
    } else if (first != last && (isDigit(*first, false) || *first == '.')) {
        read = std::from_chars(first, numberEnd(first, last, false), value, std::chars_format::general);
    } else if (first != last && *first != '-' && *first != '+') {
        // "inf", "infinity", "nan" or "nan(...)"; from_chars takes a sign of
        // its own, which a second sign must not reach.
        read = std::from_chars(first, last, value, std::chars_format::general);
    } else {
        return 0;
    }
    if (read.ec == std::errc::invalid_argument)
        return 0;
    if (read.ec == std::errc::result_out_of_range) {
        const std::string_view number(first, static_cast<std::size_t>(read.ptr - first));
        value = beyondTop(number, hex) ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    *out = negative ? -value : value;
    return static_cast<std::size_t>(read.ptr - text.data());
}

std::size_t readCLocaleInteger(std::string_view text, long long* out)
{
    *out = 0;
    bool negative = false;
    const std::size_t start = skipSign(text, &negative);
    if (start == text.size() || !isDigit(text[start], false))
        return 0;
    unsigned long long magnitude = 0;
    const std::from_chars_result read = std::from_chars(text.data() + start, text.data() + text.size(), magnitude);
    constexpr unsigned long long top = static_cast<unsigned long long>(LLONG_MAX);
    if (read.ec == std::errc::result_out_of_range)
        magnitude = top + 1;
    if (negative)
        *out = magnitude > top ? LLONG_MIN : -static_cast<long long>(magnitude);
    else
        *out = magnitude > top ? LLONG_MAX : static_cast<long long>(magnitude);
    return static_cast<std::size_t>(read.ptr - text.data());
}
