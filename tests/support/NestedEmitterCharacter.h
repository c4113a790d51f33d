// A character whose idle motion emits particles that emit particles of
// their own: a red sprite as the innermost particle, and every emitter with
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
    // The motion of the outer emitter's particles ("burst"): its emitter
    // layers, and its motion layers, each playing the sprite's motion.
    int innerEmitters = 1;
    int innerMotions = 0;
    // Layers of the sprite's motion ("spark"), the first one drawn.
    int sparkLayers = 1;
};

// Fills an empty builder with the character ("chara", base motion "idle").
void buildNestedEmitterCharacter(ArchiveBuilder& data, const NestedEmitterSpec& spec = NestedEmitterSpec());
