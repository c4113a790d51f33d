// How each kind of input is played, as the fuzz target of its corpus and a
// host drive it, writing the state of every frame. Each returns false when
// the input could not be opened (after writing a line that says so).
#pragma once

#include <cstdint>
#include <vector>

#include "StateWriter.h"

namespace framestates {

using Bytes = std::vector<unsigned char>;

// Every motion of every character of a motion archive.
bool playMotionArchive(StateWriter& out, const Bytes& input);
// A script of host operations on the record-lifetime scene.
bool playLifetimeScript(StateWriter& out, const Bytes& input);
// A character archive through the character player.
bool playCharacterArchive(StateWriter& out, const Bytes& input);
// An operation log replayed on the fixed character of the replay target.
bool playReplayLog(StateWriter& out, const Bytes& input);
// A timeline label, folded.
bool playLabel(StateWriter& out, const Bytes& input);
// An enciphered archive through the exported interface.
bool playPublicArchive(StateWriter& out, const Bytes& input);
// Makes the device of the public archives, once, before the first: its own
// trace lines belong to no archive.
void preparePublicDevice();

// The copy of an archive input that the fuzz targets open: a header whose
// checksum a mutation broke gets it mended.
Bytes archiveImage(const Bytes& input);

} // namespace framestates
