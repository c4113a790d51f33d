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
// Splits line into exactly count fields, each followed by one blank but the
// last, as recording writes them; false when the line holds another number
// of fields or a field is empty or holds a blank (isspace), since such a
// line cannot be told apart from one with other labels.
bool fields(std::string_view line, std::string_view* out, std::size_t count);
// A whole token as a finite float / an int; false when any of it is left
// over, the value is out of range, or the token is empty.
bool parseFloat(std::string_view token, float* out);
bool parseInt(std::string_view token, std::int32_t* out);
// A token short enough to be a label.
inline bool isLabel(std::string_view token) { return token.size() <= MAX_LABEL; }

} // namespace apilog
