// The Windows host: a window with a WGL 3.2 context of each profile, GLEW
// initialised, and the shared host session (tests/host/HostSession.h) played
// in each against the DLL. One source for both hosts: MinGW's g++ builds it
// against the MinGW import library and clang for i686-pc-windows-msvc
// against the MSVC one, so each calls the DLL through its own face. Neither
// links a C runtime: the Win32 functions it calls are declared here.
//
// It reads red-square.kvd from the current folder and writes one line per
// observation ("profile: name = value" or "profile: name: part = value";
// failures start with FAIL) to its standard output as it is made, for the
// two faces' outputs to be compared and for a host that stops midway to
// have told how far it came, and last the line "windows host: N failed". It
// exits with N. The DLL's own lines go to the debugger output
// (OutputDebugStringA), left as Windows leaves it.
#include "host/HostSession.h"

#include <GL/glew.h>

#if defined(_MSC_VER)
// The compiler refers to this whenever a program uses floating point; the C
// runtime, which this program does without, would define it.
extern "C" int _fltused = 0;
#endif

extern "C" {
typedef void* HANDLE;
typedef void* HWND;
typedef void* HDC;
typedef void* HGLRC;
typedef long(__stdcall* WNDPROC)(HWND, unsigned, unsigned, long);

struct WNDCLASSA {
    unsigned style;
    WNDPROC wndProc;
    int classExtra;
    int windowExtra;
    HANDLE instance;
    HANDLE icon;
    HANDLE cursor;
    HANDLE background;
    const char* menuName;
    const char* className;
};

struct PIXELFORMATDESCRIPTOR {
    unsigned short size;
    unsigned short version;
    unsigned long flags;
    unsigned char pixelType, colorBits, redBits, redShift, greenBits, greenShift, blueBits, blueShift;
    unsigned char alphaBits, alphaShift, accumBits, accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
    unsigned char depthBits, stencilBits, auxBuffers, layerType, reserved;
    unsigned long layerMask, visibleMask, damageMask;
};

__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) HANDLE __stdcall CreateFileA(const char* name, unsigned long access, unsigned long share,
                                                   void* security, unsigned long disposition, unsigned long flags,
                                                   HANDLE templateFile);
__declspec(dllimport) unsigned long __stdcall GetFileSize(HANDLE file, unsigned long* high);
__declspec(dllimport) int __stdcall ReadFile(HANDLE file, void* data, unsigned long size, unsigned long* read,
                                             void* overlapped);
__declspec(dllimport) int __stdcall CloseHandle(HANDLE handle);
__declspec(dllimport) HANDLE __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(HANDLE heap, unsigned long flags, unsigned long size);
__declspec(dllimport) int __stdcall HeapFree(HANDLE heap, unsigned long flags, void* block);
__declspec(dllimport) HANDLE __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(HANDLE module, const char* name);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) void __stdcall GetSystemTimeAsFileTime(unsigned long long* time);

__declspec(dllimport) unsigned short __stdcall RegisterClassA(const WNDCLASSA* windowClass);
__declspec(dllimport) HWND __stdcall CreateWindowExA(unsigned long exStyle, const char* className,
                                                     const char* title, unsigned long style, int x, int y,
                                                     int width, int height, HWND parent, HANDLE menu,
                                                     HANDLE instance, void* param);
__declspec(dllimport) long __stdcall DefWindowProcA(HWND window, unsigned message, unsigned wParam, long lParam);
__declspec(dllimport) HDC __stdcall GetDC(HWND window);
__declspec(dllimport) int __stdcall ReleaseDC(HWND window, HDC dc);
__declspec(dllimport) int __stdcall DestroyWindow(HWND window);

__declspec(dllimport) int __stdcall ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* format);
__declspec(dllimport) int __stdcall SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);

__declspec(dllimport) HGLRC __stdcall wglCreateContext(HDC dc);
__declspec(dllimport) int __stdcall wglMakeCurrent(HDC dc, HGLRC context);
__declspec(dllimport) int __stdcall wglDeleteContext(HGLRC context);
__declspec(dllimport) void* __stdcall wglGetProcAddress(const char* name);
}

namespace {

typedef HGLRC(__stdcall* CreateContextAttribs)(HDC dc, HGLRC share, const int* attributes);

const unsigned long kStdOutput = static_cast<unsigned long>(-11);
const unsigned long kGenericRead = 0x80000000ul;
const unsigned long kOpenExisting = 3;
const unsigned long kFileShareRead = 1;
HANDLE const kInvalidHandle = reinterpret_cast<HANDLE>(-1);

void Write(const char* text)
{
    unsigned long length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    unsigned long written = 0;
    WriteFile(GetStdHandle(kStdOutput), text, length, &written, 0);
}

void WriteNumber(int value)
{
    char digits[12];
    int i = sizeof digits;
    digits[--i] = '\0';
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[--i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        digits[--i] = '-';
    }
    Write(&digits[i]);
}

void* HeapBlock(unsigned size)
{
    return HeapAlloc(GetProcessHeap(), 0, size);
}

void FreeHeapBlock(void* block)
{
    if (block != 0) {
        HeapFree(GetProcessHeap(), 0, block);
    }
}

typedef unsigned char(__stdcall* TimeToSeconds)(const unsigned long long* time, unsigned long* seconds);

// The C runtime's time, which the DLL's is: the system time in seconds
// since 1970, through ntdll, as the division of 64-bit numbers would need
// the runtime.
unsigned Seconds()
{
    const TimeToSeconds toSeconds = reinterpret_cast<TimeToSeconds>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlTimeToSecondsSince1970"));
    unsigned long long time = 0;
    GetSystemTimeAsFileTime(&time);
    unsigned long seconds = 0;
    return toSeconds != 0 && toSeconds(&time, &seconds) ? static_cast<unsigned>(seconds) : 0u;
}

unsigned char* ReadArchive(const char* path, unsigned& size)
{
    HANDLE file = CreateFileA(path, kGenericRead, kFileShareRead, 0, kOpenExisting, 0, 0);
    if (file == kInvalidHandle) {
        return 0;
    }
    size = GetFileSize(file, 0);
    unsigned char* bytes = static_cast<unsigned char*>(HeapBlock(size));
    unsigned long read = 0;
    const bool whole = bytes != 0 && ReadFile(file, bytes, size, &read, 0) && read == size;
    CloseHandle(file);
    return whole ? bytes : 0;
}

// A window whose device context can take an OpenGL context: with a legacy
// context current, the window's WGL gives the function that makes 3.2 ones.
HDC MakeWindowContext(HWND& window, CreateContextAttribs& createContext)
{
    WNDCLASSA windowClass = {};
    windowClass.style = 0x20;  // CS_OWNDC
    windowClass.wndProc = DefWindowProcA;
    windowClass.instance = GetModuleHandleA(0);
    windowClass.className = "orvel host";
    RegisterClassA(&windowClass);
    const unsigned long popupStyle = 0x80000000ul;
    window = CreateWindowExA(0, windowClass.className, "orvel host", popupStyle, 0, 0, 64, 64, 0, 0,
                             windowClass.instance, 0);
    if (window == 0) {
        return 0;
    }
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR format = {};
    format.size = sizeof format;
    format.version = 1;
    format.flags = 0x4 | 0x20 | 0x1;  // PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER
    format.colorBits = 32;
    format.alphaBits = 8;
    format.depthBits = 24;
    format.stencilBits = 8;
    if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &format), &format)) {
        return 0;
    }
    HGLRC legacy = wglCreateContext(dc);
    if (legacy == 0 || !wglMakeCurrent(dc, legacy)) {
        return 0;
    }
    createContext = reinterpret_cast<CreateContextAttribs>(wglGetProcAddress("wglCreateContextAttribsARB"));
    wglMakeCurrent(0, 0);
    wglDeleteContext(legacy);
    return createContext != 0 ? dc : 0;
}

struct Profile {
    const char* name;
    int mask;  // WGL_CONTEXT_PROFILE_MASK_ARB's value
};

constexpr Profile kProfiles[] = {{"compatibility", 0x2}, {"core", 0x1}};

// The DLL's other face, the one hosts of the other compiler call: the same
// slots (scripts/vtable-slots.txt), but MinGW's table gives the destructor
// two entries where MSVC's gives one.
#if defined(_MSC_VER)
const char* const kOtherFaceCreate = "_Z11OrvelCreateRKN12IOrvelDevice9InitParamE";
const int kOtherFaceSlotShift = 1;
#else
const char* const kOtherFaceCreate = "?OrvelCreate@@YAPAVIOrvelDevice@@ABUInitParam@1@@Z";
const int kOtherFaceSlotShift = 0;
#endif
// Slots of a table whose destructor takes one entry.
const int kReleaseSlot = 2;
const int kCreatePlayerFromObjectSlot = 10;

typedef void*(__cdecl* OtherFaceCreate)(const IOrvelDevice::InitParam& param);
typedef int(__thiscall* OtherFaceRelease)(void* object);
typedef void(__thiscall* OtherFaceCreatePlayer)(void* device, const unsigned char* object, unsigned size, void** out);

void* gOtherFaceDevice = 0;

void* OtherFaceSlot(void* object, int slot)
{
    return (*static_cast<void***>(object))[slot + kOtherFaceSlotShift];
}

int ReleaseThroughOtherFace(void* object)
{
    return reinterpret_cast<OtherFaceRelease>(OtherFaceSlot(object, kReleaseSlot))(object);
}

IOrvelPlayer* OtherFacePlayer(const unsigned char* archive, unsigned size, const IOrvelDevice::InitParam& param)
{
    const OtherFaceCreate create = reinterpret_cast<OtherFaceCreate>(
        GetProcAddress(GetModuleHandleA("orveldriver_cocos2dx.dll"), kOtherFaceCreate));
    gOtherFaceDevice = create != 0 ? create(param) : 0;
    if (gOtherFaceDevice == 0) {
        return 0;
    }
    void* player = 0;
    reinterpret_cast<OtherFaceCreatePlayer>(OtherFaceSlot(gOtherFaceDevice, kCreatePlayerFromObjectSlot))(
        gOtherFaceDevice, archive, size, &player);
    if (player == 0) {
        ReleaseThroughOtherFace(gOtherFaceDevice);
    }
    return static_cast<IOrvelPlayer*>(player);
}

void ReleaseOtherFace(IOrvelPlayer* player)
{
    ReleaseThroughOtherFace(player);
    ReleaseThroughOtherFace(gOtherFaceDevice);
    gOtherFaceDevice = 0;
}

HostReport gReport;
const char* gProfileName = "";

void WriteEntry(const HostReport& report, const HostReport::Entry& entry)
{
    Write(report.failed(entry) ? "FAIL " : "");
    Write(gProfileName);
    Write(": ");
    Write(entry.name);
    if (entry.part != 0) {
        Write(": ");
        Write(entry.part);
    }
    Write(" = ");
    WriteNumber(entry.value);
    if (report.failed(entry)) {
        Write(", expected ");
        WriteNumber(entry.expected);
    }
    Write("\n");
}

int PlayProfile(HDC dc, CreateContextAttribs createContext, const Profile& profile, const unsigned char* archive,
                unsigned size)
{
    const int attributes[] = {0x2091, 3, 0x2092, 2, 0x9126, profile.mask, 0};  // major, minor, profile
    HGLRC context = createContext(dc, 0, attributes);
    if (context == 0 || !wglMakeCurrent(dc, context) || glewInit() != GLEW_OK) {
        Write("FAIL ");
        Write(profile.name);
        Write(": no OpenGL 3.2 context with GLEW\n");
        return 1;
    }
    gReport.Clear();
    gReport.SetSink(WriteEntry);
    gProfileName = profile.name;
    // The context the window's WGL gave: of the profile asked for, and at
    // least of the version asked for.
    GLint mask = 0, major = 0, minor = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    gReport.Check("the context's profile", mask, profile.mask);
    gReport.Check("the context's version is 3.2 or later", major * 10 + minor >= 32, 1);
    const HostHeap heap = {HeapBlock, FreeHeapBlock};
    // The DLL is built without assertions: a second device is reported on
    // its output, and the session goes on.
    const HostOptions options = {true, OtherFacePlayer, ReleaseOtherFace, Seconds};
    PlayHostSession(archive, size, heap, options, gReport);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        Write("FAIL ");
        Write(profile.name);
        Write(": OpenGL error ");
        WriteNumber(static_cast<int>(error));
        Write("\n");
    }
    wglMakeCurrent(0, 0);
    wglDeleteContext(context);
    return gReport.failures() + (error != GL_NO_ERROR ? 1 : 0);
}

} // namespace

extern "C" int __cdecl hostMain()
{
    unsigned size = 0;
    const unsigned char* archive = ReadArchive("red-square.kvd", size);
    if (archive == 0) {
        Write("FAIL: cannot read red-square.kvd\n");
        ExitProcess(1);
    }
    HWND window = 0;
    CreateContextAttribs createContext = 0;
    HDC dc = MakeWindowContext(window, createContext);
    if (dc == 0) {
        Write("FAIL: no window with an OpenGL context\n");
        ExitProcess(1);
    }
    int failures = 0;
    for (const Profile& profile : kProfiles) {
        failures += PlayProfile(dc, createContext, profile, archive, size);
    }
    ReleaseDC(window, dc);
    DestroyWindow(window);
    Write("windows host: ");
    WriteNumber(failures);
    Write(" failed\n");
    ExitProcess(static_cast<unsigned>(failures));
    return failures;
}
