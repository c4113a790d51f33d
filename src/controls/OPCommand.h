// Command records of the character controls: one eased change of a value,
// queued by a control until it runs.
#pragma once

namespace orvel {

// A change to target over duration frames (> 0 once queued); power is the
// easing exponent (> 0) of the progress curve.
struct OPCommand {
    float target;
    float duration;
    float power;
};

// The same for up to four channels moved together; only the first channel
// count entries of values are meaningful.
struct OPCommand2 {
    float values[4];
    float duration;
    float power;
};

} // namespace orvel
