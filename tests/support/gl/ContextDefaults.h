// OpenGL's initial values for the state that the library and the tests set,
// so that each test finds the shared context as a fresh one, whatever ran
// before it in the process.
#pragma once

namespace orvel_test {

// Puts the current context's state back to its initial values: capabilities,
// masks, test, blend and clear values, bindings (program, vertex array,
// buffers, framebuffers, renderbuffer, each unit's 2D texture and sampler),
// pixel store and, in a compatibility context, the alpha test, stipple and
// pixel transfer. Viewport and scissor box become 0,0,0,0, as in a context
// without a surface. Pending errors are dropped.
void RestoreContextDefaults();

}  // namespace orvel_test
