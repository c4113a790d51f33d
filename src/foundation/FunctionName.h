// The qualified name of the enclosing function ("MMotionResourceManager::RegisterArchive":
// no return type, no parameters), worked out at compile time from the
// compiler's decorated function text.
#pragma once

#include <cstddef>

namespace orvel_detail {

constexpr bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct NameSpan {
    std::size_t begin;
    std::size_t end;
};

// Finds the name inside a decorated function text of length n, such as
// "static void ns::A::f(int) const", "T ns::f(T) [with T = int]",
// "const char *ns::A::name() const &" or "bool ns::A::operator<(const A&) const".
constexpr NameSpan qualifiedNameSpan(const char* s, std::size_t n) {
    std::size_t end = n;

    // A template's argument list after the parameters: " [with T = int]" or " [T = int]".
    if (end > 0 && s[end - 1] == ']') {
        std::size_t depth = 0;
        std::size_t i = end;
        while (i > 0) {
            --i;
            if (s[i] == ']')
                ++depth;
            else if (s[i] == '[' && --depth == 0)
                break;
        }
        if (depth == 0 && i > 0 && s[i - 1] == ' ')
            end = i - 1;
    }

    // Trailing qualifiers (const, volatile, &, &&) after the parameter list,
    // then the parameter list itself.
    std::size_t close = end;
    while (close > 0 && (isIdentifierChar(s[close - 1]) || s[close - 1] == ' ' || s[close - 1] == '&'))
        --close;
    if (close > 0 && s[close - 1] == ')') {
        std::size_t depth = 0;
        std::size_t i = close;
        while (i > 0) {
            --i;
            if (s[i] == ')')
                ++depth;
            else if (s[i] == '(' && --depth == 0)
                break;
        }
        if (depth == 0)
            end = i;
    }

    // An operator's name runs from the keyword to the end ("operator()",
    // "operator<<", "operator bool"); only its scope is searched backwards.
    std::size_t scan = end;
    for (std::size_t i = end; i >= 8; --i) {
        std::size_t at = i - 8;
        bool keyword = s[at] == 'o' && s[at + 1] == 'p' && s[at + 2] == 'e' && s[at + 3] == 'r' &&
                       s[at + 4] == 'a' && s[at + 5] == 't' && s[at + 6] == 'o' && s[at + 7] == 'r';
        if (keyword && (at + 8 == end || !isIdentifierChar(s[at + 8])) &&
            (at == 0 || !isIdentifierChar(s[at - 1]))) {
            scan = at;
            break;
        }
    }

    // The scope runs back to the space, '*' or '&' that ends the return type,
    // skipping template arguments and the parentheses of local scopes.
    std::size_t angle = 0;
    std::size_t paren = 0;
    std::size_t begin = scan;
    while (begin > 0) {
        char c = s[begin - 1];
        if (c == '>')
            ++angle;
        else if (c == '<' && angle > 0)
            --angle;
        else if (c == ')')
            ++paren;
        else if (c == '(' && paren > 0)
            --paren;
        else if (angle == 0 && paren == 0 && (c == ' ' || c == '*' || c == '&'))
            break;
        --begin;
    }
    return NameSpan{begin, end};
}

template <std::size_t N>
struct FunctionName {
    char text[N];

    consteval explicit FunctionName(const char (&decorated)[N]) : text{} {
        NameSpan span = qualifiedNameSpan(decorated, N - 1);
        std::size_t k = 0;
        for (std::size_t i = span.begin; i < span.end; ++i)
            text[k++] = decorated[i];
        text[k] = '\0';
    }
};

} // namespace orvel_detail

#if defined(_MSC_VER) && !defined(__clang__)
// MSVC's __FUNCTION__ already is the qualified name.
#define ORVEL_FUNCTION_DECLARE(var) static constexpr const char* var = __FUNCTION__
#else
#define ORVEL_FUNCTION_DECLARE(var)                                                               \
    static constexpr ::orvel_detail::FunctionName<sizeof(__PRETTY_FUNCTION__)> var##Holder_(      \
        __PRETTY_FUNCTION__);                                                                     \
    static constexpr const char* var = var##Holder_.text
#endif
