#include "OrvelDriver/APILogText.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace apilog {

namespace {

// strtof and strtol need a terminated copy of the token.
bool terminated(std::string_view token, char (&buffer)[MAX_NUMBER + 1])
{
    if (token.empty() || token.size() > MAX_NUMBER)
        return false;
    std::memcpy(buffer, token.data(), token.size());
    buffer[token.size()] = '\0';
    return true;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

std::string_view word(std::string_view line)
{
    return line.substr(0, line.find(' '));
}

bool parseFloat(std::string_view token, float* out)
{
    char buffer[MAX_NUMBER + 1];
    if (!terminated(token, buffer))
        return false;
    char* end = nullptr;
    float value = std::strtof(buffer, &end);
    if (end != buffer + token.size())
        return false;
    // Not every C library gives "-nan" its sign.
    if (std::isnan(value))
        value = std::copysign(std::numeric_limits<float>::quiet_NaN(), token[0] == '-' ? -1.0f : 1.0f);
    *out = value;
    return true;
}

bool parseInt(std::string_view token, std::int32_t* out)
{
    char buffer[MAX_NUMBER + 1];
    if (!terminated(token, buffer))
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(buffer, &end, 10);
    if (end != buffer + token.size() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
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
    const auto readsBack = [&buffer, value](int length) {
        float read = 0.0f;
        return parseFloat(std::string_view(buffer, static_cast<std::size_t>(length)), &read) && sameBits(read, value);
    };
    int length = std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    // "%f" keeps six decimals: smaller and finer values need significant
    // digits, of which nine always suffice for a float.
    for (int digits = 1; digits <= 9 && !readsBack(length); ++digits)
        length = std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
    return std::string_view(buffer, static_cast<std::size_t>(length));
}

} // namespace apilog
