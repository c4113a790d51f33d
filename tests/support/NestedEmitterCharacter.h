// A character whose idle motion emits particles that emit particles of
// their own: the red square character's sprite as the innermost particle,
// and both emitters at one frequency (particles per 60 frames) with one
// "particleMaxNum". At "fmin" = "fmax" = 6e10 every step asks each emitter
// for far more particles than it may hold.
#pragma once

class ArchiveBuilder;

struct NestedEmitterSpec {
    float frequency = 6e10f;
    int maxNum = 4096;
    bool nested = true; // false: one emitter of sprites
};

// Fills an empty builder with the character ("chara", base motion "idle").
void buildNestedEmitterCharacter(ArchiveBuilder& data, const NestedEmitterSpec& spec = NestedEmitterSpec());
