// One GL capability (glEnable / glDisable) switched to the state given.
#pragma once

#include <GL/glew.h>

void setCapabilityEnabled(GLenum cap, bool on);
