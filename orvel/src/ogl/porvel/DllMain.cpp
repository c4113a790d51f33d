// The DLL entry function: loading and unloading run only the static
// initialisers and destructors; the entry itself does nothing for any reason.
#if defined(_WIN32)

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

#endif
