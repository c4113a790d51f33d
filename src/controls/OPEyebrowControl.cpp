/*
 * Defines the eyebrow's destructor here; everything else stays inline.
 */
#include "controls/OPEyebrowControl.h"

namespace orvel {

OPEyebrowControl::~OPEyebrowControl() = default;

} // namespace orvel
