// The text of the operation log: joining and splitting its lines, and the
// tokens of one line. Pure functions over text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace apilog {

// Longest label a log line can carry.
enum : std::size_t { MAX_LABEL = 255 };
// Longest number token read (a recorded line is shorter than this).
enum : std::size_t { MAX_NUMBER = 1023 };

inline bool isSeparator(char c) { return c == '\r' || c == '\n'; }
// Whether a line of the text can hold the character: not a line end, and
// not NUL, where a host's copy of the text ends.
inline bool isLineCharacter(char c) { return !isSeparator(c) && c != '\0'; }

// out := every line followed by separator.
template <class Lines, class String>
void joinLines(const Lines& lines, String& out, std::string_view separator)
{
    out.clear();
    for (const auto& line : lines) {
        out.append(line.data(), line.size());
        out.append(separator.data(), separator.size());
    }
}

// Cuts text at every run of '\r' and '\n': empty lines vanish, a leading
// separator gives one empty first line and the last line needs no ending.
template <class Lines>
void splitLines(std::string_view text, Lines& out)
{
    out.clear();
    std::size_t pos = 0;
    for (;;) {
        std::size_t a = pos;
        while (a < text.size() && !isSeparator(text[a]))
            ++a;
        if (a == text.size())
            break;
        out.emplace_back(text.data() + pos, a - pos);
        pos = a;
        while (pos < text.size() && isSeparator(text[pos]))
            ++pos;
    }
    if (pos < text.size())
        out.emplace_back(text.data() + pos, text.size() - pos);
}

// The word of a line: everything before its first blank.
std::string_view word(std::string_view line);
// A whole token as a float, as "%f" reads it in the C locale whatever the
// host's locale: "inf", "nan" and their negative forms too, and a number
// beyond the float range as an infinity. A token with no point and one
// decimal separator of another locale, a comma or U+066B in UTF-8, reads
// with it as the point, as an earlier build wrote numbers in hosts of such
// locales. False when any of the token is left over or it is empty.
bool parseFloat(std::string_view token, float* out);
// A whole decimal token as an int, in any locale; false when any of it is
// left over, the value is out of range, or the token is empty.
bool parseInt(std::string_view token, std::int32_t* out);

// Longest text formatFloat writes, with its terminator.
enum : std::size_t { FLOAT_TEXT_SIZE = 64 };
// The text of a float that parseFloat reads back bit for bit: "%f" where
// that is exact, else the shortest "%.Ng" that is, as the C locale writes
// them whatever the host's locale; "nan", "-nan", "inf" and "-inf" on
// every platform.
std::string_view formatFloat(float value, char (&buffer)[FLOAT_TEXT_SIZE]);
// A token short enough to be a label.
inline bool isLabel(std::string_view token) { return token.size() <= MAX_LABEL; }

} // namespace apilog
