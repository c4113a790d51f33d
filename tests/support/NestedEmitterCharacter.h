// A character whose idle motion emits particles that emit particles of
// their own: a red sprite as the innermost particle, and both emitters with
// one frequency range ("fmin" to "fmax", particles per 60 frames) and one
// "particleMaxNum". At 6e10 every step asks each emitter for far more
// particles than it may hold.
#pragma once

class ArchiveBuilder;

struct NestedEmitterSpec {
    float fmin = 6e10f;
    float fmax = 6e10f;
    int maxNum = 4096;
    bool nested = true; // false: one emitter of sprites
};

// Fills an empty builder with the character ("chara", base motion "idle").
void buildNestedEmitterCharacter(ArchiveBuilder& data, const NestedEmitterSpec& spec = NestedEmitterSpec());
