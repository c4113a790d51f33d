/*
 * Blank trimming, splitting and joining on the library's strings; splitString trims the whole text
 * once and then trims each remainder after a delimiter through trimString.
 */
#include "Zantrel/MotionStrings.h"

motion::string trimString(const motion::string& s)
{
    const std::size_t first = s.find_first_not_of(' ');
    if (first == motion::string::npos)
        return motion::string();
    const std::size_t last = s.find_last_not_of(' ');
    // A non-blank exists once first is found, so last is found too: " ab " gives first 1, last 2,
    // and substr(1, 2).
    return s.substr(first, last - first + 1);
}

MotionStringList splitString(const motion::string& s, const motion::string& delimiter)
{
    MotionStringList pieces;
    motion::string rest = trimString(s);
    if (rest.empty())
        return pieces;
    // An empty delimiter would be found at 0 for ever.
    if (!delimiter.empty()) {
        std::size_t at;
        while ((at = rest.find(delimiter)) != motion::string::npos) {
            pieces.push_back(rest.substr(0, at));
            // Example: " a , b" with "," gives the pieces "a " and "b".
            rest = trimString(rest.substr(at + delimiter.size()));
        }
    }
    if (!rest.empty())
        pieces.push_back(rest);
    return pieces;
}

motion::string joinStrings(const MotionStringList& list, const motion::string& separator)
{
    motion::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0)
            joined += separator;
        joined += list[i];
    }
    return joined;
}
