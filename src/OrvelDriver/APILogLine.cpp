#include "OrvelDriver/APILogLine.h"

#include <cassert>
#include <charconv>
#include <cstring>

#include "OrvelDriver/APILogText.h"

namespace apilog {

namespace {

struct Format {
    std::string_view word;
    std::string_view fields; // one Argument::Kind per field
};

// In the order of Operation.
constexpr Format kFormats[] = {
    {"CalcLayerFrameInfo", "F"},
    {"SetVariable", "LFFF"},
    {"SetVariableDiff", "LLFFF"},
    {"SetCoord", "FFFF"},
    {"SetScale", "FFF"},
    {"SetRot", "FFF"},
    {"SetColor", "IFF"},
    {"SetGrayscale", "FFF"},
    {"SetOuterForce", "LFFFF"},
    {"SetOuterRot", "FFF"},
    {"PlayTimeline", "LI"},
    {"StopTimeline", "L"},
    {"SetTimelineBlendRatio", "LFFFI"},
    {"FadeInTimeline", "LFF"},
    {"FadeOutTimeline", "LFF"},
    {"Skip", ""},
    {"Step", ""},
    {"Pass", ""},
};
static_assert(std::size(kFormats) == static_cast<std::size_t>(Operation::Pass) + 1);

// White space as "%s" splits it in the C locale, whatever locale the host
// has set, so that a line reads alike in every host.
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Appends text to out while it fits; counts it all the same.
void append(std::string_view text, char* out, std::size_t size, std::size_t& length)
{
    if (length < size) {
        const std::size_t room = size - 1 - length;
        std::memcpy(out + length, text.data(), text.size() < room ? text.size() : room);
    }
    length += text.size();
}

// The characters the text of the log cannot hold in a line (its line ends,
// and NUL, where a host's copy ends) are written as blanks: the line stays
// one line, and like any line whose label holds a blank, replay refuses it.
void appendLabel(std::string_view label, char* out, std::size_t size, std::size_t& length)
{
    const std::size_t start = length;
    append(label, out, size, length);
    for (std::size_t i = start; i < length && i + 1 < size; ++i) {
        if (!isLineCharacter(out[i]))
            out[i] = ' ';
    }
}

} // namespace

std::size_t writeLine(Operation operation, std::initializer_list<Argument> arguments, char* out, std::size_t size)
{
    const Format& format = kFormats[static_cast<std::size_t>(operation)];
    assert(size > 0 && arguments.size() == format.fields.size());
    std::size_t length = 0;
    append(format.word, out, size, length);
    if (format.fields.empty())
        append(" ", out, size, length);
    std::size_t field = 0;
    for (const Argument& argument : arguments) {
        assert(argument.kind == format.fields[field]);
        ++field;
        append(" ", out, size, length);
        char number[FLOAT_TEXT_SIZE];
        switch (argument.kind) {
        case Argument::LABEL:
            appendLabel(argument.label, out, size, length);
            break;
        case Argument::FLOAT:
            append(formatFloat(argument.number, number), out, size, length);
            break;
        case Argument::INT: {
            const char* end = std::to_chars(number, number + sizeof number, argument.integer).ptr;
            append(std::string_view(number, static_cast<std::size_t>(end - number)), out, size, length);
            break;
        }
        }
    }
    out[length < size ? length : size - 1] = '\0';
    return length;
}

bool readLine(std::string_view line, Call* call)
{
    const std::string_view word = apilog::word(line);
    const Format* format = nullptr;
    for (const Format& candidate : kFormats) {
        if (candidate.word == word)
            format = &candidate;
    }
    if (format == nullptr)
        return false;
    Call read;
    read.operation = static_cast<Operation>(format - kFormats);
    std::string_view rest = line.substr(word.size());
    // Recording ends a line without fields with one blank.
    if (format->fields.empty())
        rest = rest == " " ? std::string_view() : rest;
    std::size_t labels = 0;
    std::size_t numbers = 0;
    std::size_t integers = 0;
    for (const char kind : format->fields) {
        if (rest.empty() || rest[0] != ' ')
            return false;
        rest.remove_prefix(1);
        const std::string_view token = rest.substr(0, rest.find(' '));
        rest.remove_prefix(token.size());
        for (const char c : token) {
            if (isBlank(c))
                return false;
        }
        switch (kind) {
        case Argument::LABEL:
            if (!isLabel(token))
                return false;
            read.labels[labels++] = token;
            break;
        case Argument::FLOAT:
            if (!parseFloat(token, &read.numbers[numbers++]))
                return false;
            break;
        default:
            if (!parseInt(token, &read.integers[integers++]))
                return false;
            break;
        }
    }
    if (!rest.empty())
        return false;
    *call = read;
    return true;
}

} // namespace apilog
