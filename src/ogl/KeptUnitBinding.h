// The 2D texture of the active texture unit, bound again when the scope
// ends. Uploads outside a frame bind on whatever unit the host left active;
// the host's texture there must survive them.
#pragma once

#include <GL/glew.h>

class KeptUnitBinding {
public:
    KeptUnitBinding();
    ~KeptUnitBinding();
    KeptUnitBinding(const KeptUnitBinding&) = delete;
    KeptUnitBinding& operator=(const KeptUnitBinding&) = delete;

private:
    GLint mSaved = 0;
};
