/*
 * Defines the one shared counter record, every count starting at zero.
 */
#include "ogl/OGLCounters.h"

OGLCounters gOGLCounters = {0, 0, 0};
