#include "OrvelDriver/APILogText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "foundation/CLocaleNumbers.h"

namespace apilog {

namespace {

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Decimal separators other than the point that earlier builds wrote, as
// they wrote numbers in the host's locale: those of glibc's locales, a
// comma and U+066B (ps_AF) in UTF-8. No build wrote either in a number
// with another meaning ("%f" groups no digits), so one of them where the
// point belongs can only be such a number.
constexpr std::string_view kEarlierSeparators[] = {",", "\xD9\xAB"};

// The first of those separators in the token, or npos; *length is its
// length. Once it stands for the point, the token reads whole only when it
// had no point and no other such separator.
std::size_t earlierSeparator(std::string_view token, std::size_t* length)
{
    std::size_t first = std::string_view::npos;
    for (const std::string_view separator : kEarlierSeparators) {
        const std::size_t at = token.find(separator);
        if (at < first) {
            first = at;
            *length = separator.size();
        }
    }
    return first;
}

} // namespace

std::string_view word(std::string_view line)
{
    return line.substr(0, line.find(' '));
}

bool parseFloat(std::string_view token, float* out)
{
    if (token.empty() || token.size() > MAX_NUMBER)
        return false;
    char buffer[MAX_NUMBER];
    std::size_t length = 0;
    const std::size_t separator = earlierSeparator(token, &length);
    if (separator != std::string_view::npos) {
        const std::string_view after = token.substr(separator + length);
        std::memcpy(buffer, token.data(), separator);
        buffer[separator] = '.';
        std::memcpy(buffer + separator + 1, after.data(), after.size());
        token = std::string_view(buffer, separator + 1 + after.size());
    }
    float value = 0.0f;
    if (readCLocaleFloat(token, &value) != token.size())
        return false;
    *out = value;
    return true;
}

bool parseInt(std::string_view token, std::int32_t* out)
{
    long long value = 0;
    if (token.empty() || readCLocaleInteger(token, &value) != token.size() || value < INT32_MIN ||
        value > INT32_MAX)
        return false;
    *out = static_cast<std::int32_t>(value);
    return true;
}

std::string_view formatFloat(float value, char (&buffer)[FLOAT_TEXT_SIZE])
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0.0f ? "-inf" : "inf";
    // to_chars writes what "%f" and "%.*g" write in the C locale.
    const auto write = [&buffer, value](std::chars_format format, int precision) {
        const std::to_chars_result written =
            std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), format, precision);
        return std::string_view(buffer, written.ec == std::errc() ? static_cast<std::size_t>(written.ptr - buffer) : 0);
    };
    const auto readsBack = [value](std::string_view text) {
        float read = 0.0f;
        return parseFloat(text, &read) && sameBits(read, value);
    };
    std::string_view text = write(std::chars_format::fixed, 6);
    // "%f" keeps six decimals: smaller and finer values need significant
    // digits, of which nine always suffice for a float.
    for (int digits = 1; digits <= 9 && !readsBack(text); ++digits)
        text = write(std::chars_format::general, digits);
    return text;
}

} // namespace apilog
