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

// A number as a host with a comma decimal point wrote it with an earlier
// build: one comma where the point belongs, and no point.
bool hasDecimalComma(std::string_view token)
{
    const std::size_t comma = token.find(',');
    return comma != std::string_view::npos && token.find_first_of(",.", comma + 1) == std::string_view::npos &&
           token.find('.') == std::string_view::npos;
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
    if (hasDecimalComma(token)) {
        std::memcpy(buffer, token.data(), token.size());
        buffer[token.find(',')] = '.';
        token = std::string_view(buffer, token.size());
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
