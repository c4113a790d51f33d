// Text helpers of the motion player: blank trimming, splitting at a
// delimiter and joining, on the library's strings.
#pragma once

#include <boost/container/vector.hpp>

#include "Zantrel/MotionString.h"
#include "foundation/VectorAllocator.h"

using MotionStringList = boost::container::vector<motion::string, VectorAllocator<motion::string>>;

// s without leading and trailing ' ' (only that character).
motion::string trimString(const motion::string& s);

// The trimmed pieces of s between delimiters. A piece keeps the blanks
// right before its delimiter, two delimiters in a row give an empty piece,
// and a trailing delimiter adds nothing. An empty delimiter splits nothing.
MotionStringList splitString(const motion::string& s, const motion::string& delimiter);

// The elements with separator between consecutive ones.
motion::string joinStrings(const MotionStringList& list, const motion::string& separator);
