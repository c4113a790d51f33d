#include "OrvelDriver/APILogText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace apilog {

namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// strtof and strtol need a terminated copy of the token.
bool terminated(std::string_view token, char (&buffer)[MAX_NUMBER + 1])
{
    if (token.empty() || token.size() > MAX_NUMBER)
        return false;
    std::memcpy(buffer, token.data(), token.size());
    buffer[token.size()] = '\0';
    return true;
}

} // namespace

std::string_view word(std::string_view line)
{
    return line.substr(0, line.find(' '));
}

bool fields(std::string_view line, std::string_view* out, std::size_t count)
{
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) {
            if (pos == line.size())
                return false;
            ++pos; // the one blank before the field
        }
        const std::size_t begin = pos;
        while (pos < line.size() && line[pos] != ' ') {
            if (isBlank(line[pos]))
                return false;
            ++pos;
        }
        if (pos == begin)
            return false;
        out[i] = line.substr(begin, pos - begin);
    }
    return pos == line.size();
}

bool parseFloat(std::string_view token, float* out)
{
    char buffer[MAX_NUMBER + 1];
    if (!terminated(token, buffer))
        return false;
    char* end = nullptr;
    const float value = std::strtof(buffer, &end);
    if (end != buffer + token.size() || !std::isfinite(value))
        return false;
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

} // namespace apilog
