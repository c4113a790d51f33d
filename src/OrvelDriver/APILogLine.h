// One line of the operation log: the recorded operations, the fields each
// writes after its word, and writing and reading a line. Both directions
// go through one table of fields, so that every line written reads back as
// the call it records. Pure functions over text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace apilog {

enum class Operation : unsigned char {
    CalcLayerFrameInfo,
    SetVariable,
    SetVariableDiff,
    SetCoord,
    SetScale,
    SetRot,
    SetColor,
    SetGrayscale,
    SetOuterForce,
    SetOuterRot,
    PlayTimeline,
    StopTimeline,
    SetTimelineBlendRatio,
    FadeInTimeline,
    FadeOutTimeline,
    Skip,
    Step,
    Pass,
};

// One argument of a recorded call: a label, a float or an int.
struct Argument {
    enum Kind : char { LABEL = 'L', FLOAT = 'F', INT = 'I' };

    Argument(const char* text) : kind(LABEL), label(text != nullptr ? text : "") {}
    template <class Allocator>
    Argument(const std::basic_string<char, std::char_traits<char>, Allocator>& text) : kind(LABEL), label(text)
    {
    }
    Argument(float value) : kind(FLOAT), number(value) {}
    Argument(std::int32_t value) : kind(INT), integer(value) {}

    Kind kind;
    std::string_view label;
    float number = 0.0f;
    std::int32_t integer = 0;
};

// A call read back from a line; labels point into the line.
struct Call {
    Operation operation = Operation::Skip;
    std::string_view labels[2];
    float numbers[5] = {};
    std::int32_t integers[1] = {};
};

// Writes the line of a call into out (size bytes, terminated): the word,
// then each argument after one blank; an operation without arguments is
// its word and one blank. A label's line ends and NULs are written as
// blanks, so that the line is one line of the text and is refused on
// replay. Returns the line's length, or size or more when it does not fit.
std::size_t writeLine(Operation operation, std::initializer_list<Argument> arguments, char* out, std::size_t size);

// Reads a line as written: the word of a recorded operation followed by
// exactly its fields, one blank before each. False when it is not such a
// line, when a field holds a blank or does not read whole as its kind, or
// when a label is longer than MAX_LABEL (apilog::isLabel).
bool readLine(std::string_view line, Call* call);

} // namespace apilog
