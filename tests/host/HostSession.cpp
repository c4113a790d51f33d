#include "host/HostSession.h"

#include "host/PlayerArguments.h"

#include <GL/glew.h>

void HostReport::Add(const char* name, const char* part, int value, int expected, bool checked)
{
    Entry entry = {name, part, value, expected, checked};
    if (mCount == kCapacity) {
        entry = Entry{"the report has room for every observation", 0, 0, 1, true};
        mEntries[kCapacity - 1] = entry;
    } else {
        mEntries[mCount++] = entry;
    }
    if (mSink != 0) {
        mSink(*this, entry);
    }
}

int HostReport::failures() const
{
    int failed = 0;
    for (int i = 0; i < mCount; ++i) {
        failed += this->failed(mEntries[i]) ? 1 : 0;
    }
    return failed;
}

namespace {

const int kWidth = 64;
const int kHeight = 64;
const unsigned kBlack = 0x000000FFu;
const unsigned kRed = 0xFF0000FFu;

// The host's allocation pair, counting the blocks that pass through it.
HostHeap gHeap;
int gAllocs = 0;
int gFrees = 0;

void* ORVEL_CALL CountedAlloc(unsigned size)
{
    ++gAllocs;
    return gHeap.alloc(size);
}

void ORVEL_CALL CountedFree(void* block)
{
    if (block != 0) {
        ++gFrees;
    }
    gHeap.release(block);
}

// Floats are reported in thousandths.
int Milli(float value)
{
    return static_cast<int>(value * 1000.0f + (value < 0 ? -0.5f : 0.5f));
}

int Length(const char* text)
{
    int length = 0;
    while (text != 0 && text[length] != '\0') {
        ++length;
    }
    return length;
}

bool Same(const char* text, const char* expected)
{
    int i = 0;
    while (text != 0 && text[i] == expected[i] && expected[i] != '\0') {
        ++i;
    }
    return text != 0 && text[i] == expected[i];
}

// The host's framebuffer: RGBA8 colour and DEPTH24_STENCIL8, bound.
struct HostFramebuffer {
    GLuint framebuffer;
    GLuint color;
    GLuint depthStencil;
};

HostFramebuffer MakeHostFramebuffer()
{
    HostFramebuffer host = {0, 0, 0};
    glGenRenderbuffers(1, &host.color);
    glBindRenderbuffer(GL_RENDERBUFFER, host.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glGenRenderbuffers(1, &host.depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, host.depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &host.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, host.color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, host.depthStencil);
    return host;
}

void DeleteHostFramebuffer(HostFramebuffer& host)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &host.framebuffer);
    glDeleteRenderbuffers(1, &host.depthStencil);
    glDeleteRenderbuffers(1, &host.color);
}

// The host's bindings, boxes and scissor test that a frame must leave as it
// found them, and the state the host holds across a frame that would change
// the library's pixels: the depth test and back-face culling on, and a
// sampler object of GL's defaults (a minifying filter that wants mip
// levels, which the library's textures have none of) on unit 0; and the
// stencil test, which the frames under the host's tests hold on as well.
struct HostState {
    enum { kSize = 5 + 8 + 1 + 4 };
    GLint values[kSize];
};

GLuint gHostSampler = 0;

HostState ReadHostState()
{
    HostState state = {};
    const GLenum bindings[] = {GL_FRAMEBUFFER_BINDING, GL_RENDERBUFFER_BINDING, GL_ARRAY_BUFFER_BINDING,
                               GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_VERTEX_ARRAY_BINDING};
    for (int i = 0; i < 5; ++i) {
        glGetIntegerv(bindings[i], &state.values[i]);
    }
    glGetIntegerv(GL_VIEWPORT, &state.values[5]);
    glGetIntegerv(GL_SCISSOR_BOX, &state.values[9]);
    state.values[13] = glIsEnabled(GL_SCISSOR_TEST);
    state.values[14] = glIsEnabled(GL_DEPTH_TEST);
    state.values[15] = glIsEnabled(GL_CULL_FACE);
    state.values[17] = glIsEnabled(GL_STENCIL_TEST);
    if (gHostSampler != 0) {
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_SAMPLER_BINDING, &state.values[16]);
    }
    return state;
}

// Each part of the state by name, with its first value and its number of
// values.
struct HostStatePart {
    const char* name;
    int first;
    int count;
};

constexpr HostStatePart kHostStateParts[] = {
    {"framebuffer binding", 0, 1}, {"renderbuffer binding", 1, 1}, {"array buffer binding", 2, 1},
    {"element array buffer binding", 3, 1}, {"vertex array binding", 4, 1}, {"viewport", 5, 4},
    {"scissor box", 9, 4}, {"scissor test", 13, 1}, {"depth test", 14, 1}, {"back-face culling", 15, 1},
    {"sampler object on unit 0", 16, 1}, {"stencil test", 17, 1},
};

// The state the host holds across a frame, set before it and let go after.
void HoldHostDrawState()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (gHostSampler != 0) {
        glBindSampler(0, gHostSampler);
    }
}

void LetGoHostDrawState()
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if (gHostSampler != 0) {
        glBindSampler(0, 0);
    }
}

// Checks each part of the state the frame named has left: the number of
// its values that changed.
void CheckHostState(HostReport& report, const char* frameName, const HostState& before, const HostState& after)
{
    for (const HostStatePart& part : kHostStateParts) {
        int changed = 0;
        for (int i = part.first; i < part.first + part.count; ++i) {
            changed += before.values[i] != after.values[i] ? 1 : 0;
        }
        report.Check(frameName, part.name, changed, 0);
    }
}

// A frame read back: its red and other non-black pixels, the box of every
// non-black pixel (read-back rows, bottom first), and a hash of every pixel.
struct Frame {
    int red;
    int other;
    int left, right, bottom, top;
    unsigned hash;
};

unsigned char gPixels[kWidth * kHeight * 4];

Frame ReadFrame()
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, gPixels);
    Frame frame = {0, 0, kWidth, -1, kHeight, -1, 2166136261u};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = &gPixels[(y * kWidth + x) * 4];
            const unsigned pixel = (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
            for (int i = 0; i < 4; ++i) {
                frame.hash = (frame.hash ^ p[i]) * 16777619u;
            }
            if (pixel == kBlack) {
                continue;
            }
            ++(pixel == kRed ? frame.red : frame.other);
            frame.left = x < frame.left ? x : frame.left;
            frame.right = x > frame.right ? x : frame.right;
            frame.bottom = y < frame.bottom ? y : frame.bottom;
            frame.top = y > frame.top ? y : frame.top;
        }
    }
    return frame;
}

void ClearToBlack()
{
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The viewport and scissor box a host draws a frame with (GL window
// coordinates: x, y of the bottom left, width, height).
struct HostBoxes {
    GLint viewport[4];
    GLint scissor[4];
    bool scissorTest;
};

// The library's own screen as viewport, and a scissor box left disabled.
constexpr HostBoxes kScreenBoxes = {{0, 0, kWidth, kHeight}, {1, 2, 3, 4}, false};

// Steps one frame and draws it into the cleared host framebuffer, checking
// that the frame leaves the host's bindings, boxes and scissor test as they
// were.
Frame DrawFrameWith(IOrvelPlayer* player, const char* stateName, const HostBoxes& boxes, HostReport& report)
{
    ClearToBlack();
    player->CalcLayerFrameInfo(1.0f);
    glViewport(boxes.viewport[0], boxes.viewport[1], boxes.viewport[2], boxes.viewport[3]);
    glScissor(boxes.scissor[0], boxes.scissor[1], boxes.scissor[2], boxes.scissor[3]);
    if (boxes.scissorTest) {
        glEnable(GL_SCISSOR_TEST);
    }
    HoldHostDrawState();
    const HostState before = ReadHostState();
    player->Render();
    CheckHostState(report, stateName, before, ReadHostState());
    LetGoHostDrawState();
    return ReadFrame();
}

Frame DrawFrame(IOrvelPlayer* player, const char* stateName, HostReport& report)
{
    return DrawFrameWith(player, stateName, kScreenBoxes, report);
}

// What a frame must show: red and other pixels and the box of both
// (read-back rows, bottom first).
struct Box {
    int red, other, left, right, bottom, top;
};

// The square, moved right by x pixels: model (0, 0) is the screen's centre
// and model y points down, so it covers rows 16..31 of the read-back.
constexpr Box SquareAt(int x)
{
    return Box{256, 0, 32 + x, 47 + x, 16, 31};
}

void CheckFrame(HostReport& report, const char* name, const Frame& frame, const Box& expected)
{
    report.Check(name, "red", frame.red, expected.red);
    report.Check(name, "other", frame.other, expected.other);
    report.Check(name, "left", frame.left, expected.left);
    report.Check(name, "right", frame.right, expected.right);
    report.Check(name, "bottom", frame.bottom, expected.bottom);
    report.Check(name, "top", frame.top, expected.top);
}

// Host tests that would drop every pixel the library draws: a depth test of
// GL_LESS over depth 0.3 and a stencil test of GL_EQUAL 1 over stencil 0 (the
// values ClearToBlack clears to), and back-face culling; or GL's defaults.
void SetHostTests(bool on)
{
    const GLenum caps[] = {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE};
    for (GLenum cap : caps) {
        if (on) {
            glEnable(cap);
        } else {
            glDisable(cap);
        }
    }
    glClearDepth(on ? 0.3 : 1.0);
    glClearStencil(0);
    glDepthFunc(GL_LESS);
    glStencilFunc(on ? GL_EQUAL : GL_ALWAYS, on ? 1 : 0, 0xFF);
    glCullFace(GL_BACK);
}

// How many of the three host tests are on.
int HostTestsOn()
{
    return glIsEnabled(GL_DEPTH_TEST) + glIsEnabled(GL_STENCIL_TEST) + glIsEnabled(GL_CULL_FACE);
}

// The free functions: the archive check, the texture filter, the texts, and
// the debug font drawn by both of its entries, the second under the host's
// tests.
unsigned gFilteredBlocks = 0;
unsigned gFilteredBytes = 0;

void ORVEL_CALLBACK CountFilteredBlock(unsigned char*, unsigned size)
{
    ++gFilteredBlocks;
    gFilteredBytes += size;
}

void PlayFreeFunctions(const unsigned char* archive, unsigned size, HostReport& report)
{
    report.Check("OrvelGetSDKVersion gives a text", Length(OrvelGetSDKVersion()) > 0, 1);
    report.Check("OrvelGetBuildDateTime gives a text", Length(OrvelGetBuildDateTime()) > 0, 1);
    report.Check("OrvelCheckValidObject takes the archive", OrvelCheckValidObject(archive, size), 1);
    report.Check("OrvelCheckValidObject refuses the archive's first half", OrvelCheckValidObject(archive, size / 2), 0);

    unsigned char* copy = static_cast<unsigned char*>(gHeap.alloc(size));
    for (unsigned i = 0; i < size; ++i) {
        copy[i] = archive[i];
    }
    gFilteredBlocks = gFilteredBytes = 0;
    OrvelFilterTexture(copy, size, CountFilteredBlock);
    report.Check("OrvelFilterTexture hands over the one texture block", static_cast<int>(gFilteredBlocks), 1);
    report.Check("OrvelFilterTexture hands over 16 x 16 RGBA pixels", static_cast<int>(gFilteredBytes), 16 * 16 * 4);
    gHeap.release(copy);

    report.Check("glAsciiInitialize", glAsciiInitialize(kWidth, kHeight), 0);
    ClearToBlack();
    glViewport(0, 0, kWidth, kHeight);
    report.Check("glAsciiPutString", glAsciiPutString(1, 1, 1, "42"), 0);
    const Frame put = ReadFrame();
    SetHostTests(true);
    ClearToBlack();
    report.Check("glAsciiPrintf", glAsciiPrintf(1, 1, 1, "%d%s", 4, "2"), 0);
    const Frame printed = ReadFrame();
    report.Check("glAsciiPrintf gives back the host's depth test, stencil test and culling", HostTestsOn(), 3);
    SetHostTests(false);
    report.Check("glAscii* finalised", glAsciiFinalize(), 0);
    report.Check("glAsciiPutString draws", put.red + put.other > 0, 1);
    report.Check("glAsciiPrintf draws what glAsciiPutString draws", printed.hash == put.hash, 1);
    report.Note("glAsciiPutString's pixels", put.red + put.other);
}

// Settings read back as they were set. The tables are constexpr: a host
// without a C runtime runs no initialisers.
template <class Object>
struct Setting {
    const char* name;
    void (*set)(Object* object);
    int (*get)(Object* object);
    int expected;
};

// A setting set away from the value a new object has and back, each read
// back: the value as the setter takes it, the reading as the getter's
// (floats in thousandths).
template <class Object>
struct Toggle {
    const char* name;
    void (*set)(Object* object, float value);
    int (*get)(Object* object);
    float away;
    int awayReading;
    float back;
    int backReading;
};

constexpr Toggle<IOrvelDevice> kDeviceToggles[] = {
    {"device mask mode", [](IOrvelDevice* d, float v) { d->SetMaskMode(int(v)); },
     [](IOrvelDevice* d) { return d->GetMaskMode(); }, 1, 1, 0, 0},
    {"device mask region clipping", [](IOrvelDevice* d, float v) { d->SetMaskRegionClipping(v != 0); },
     [](IOrvelDevice* d) { return int(d->GetMaskRegionClipping()); }, 1, 1, 0, 0},
    {"device translucent embed pass", [](IOrvelDevice* d, float v) { d->SetTranslucentEmbedPass(v != 0); },
     [](IOrvelDevice* d) { return int(d->GetTranslucentEmbedPass()); }, 1, 1, 0, 0},
};

float CoordX(IOrvelPlayer* player)
{
    float x = 0, y = 0;
    player->GetCoord(&x, &y);
    return x;
}

float CoordY(IOrvelPlayer* player)
{
    float x = 0, y = 0;
    player->GetCoord(&x, &y);
    return y;
}

float OuterForceX(IOrvelPlayer* player)
{
    float x = 0, y = 0;
    player->GetOuterForce("hair", &x, &y);
    return x;
}

constexpr Toggle<IOrvelPlayer> kPlayerToggles[] = {
    {"hidden", [](IOrvelPlayer* p, float v) { v != 0 ? p->Hide() : p->Show(); },
     [](IOrvelPlayer* p) { return int(p->IsHidden()); }, 1, 1, 0, 0},
    {"texture filter", [](IOrvelPlayer* p, float v) { p->SetTextureFilter(v != 0); },
     [](IOrvelPlayer* p) { return int(p->GetTextureFilter()); }, 0, 0, 1, 1},
    {"mesh division ratio", [](IOrvelPlayer* p, float v) { p->SetMeshDivisionRatio(v); },
     [](IOrvelPlayer* p) { return Milli(p->GetMeshDivisionRatio()); }, 0.25f, 250, 1, 1000},
    {"queuing", [](IOrvelPlayer* p, float v) { p->SetQueuing(v != 0); },
     [](IOrvelPlayer* p) { return int(p->IsQueuing()); }, 1, 1, 0, 0},
    {"transform flags", [](IOrvelPlayer* p, float v) { p->SetTransformFlags(int(v)); },
     [](IOrvelPlayer* p) { return p->GetTransformFlags(); }, 5, 5, 0x201, 0x201},
    {"hair scale", [](IOrvelPlayer* p, float v) { p->SetHairScale(v); },
     [](IOrvelPlayer* p) { return Milli(p->GetHairScale()); }, 1.25f, 1250, 1, 1000},
    {"parts scale", [](IOrvelPlayer* p, float v) { p->SetPartsScale(v); },
     [](IOrvelPlayer* p) { return Milli(p->GetPartsScale()); }, 1.5f, 1500, 1, 1000},
    {"bust scale", [](IOrvelPlayer* p, float v) { p->SetBustScale(v); },
     [](IOrvelPlayer* p) { return Milli(p->GetBustScale()); }, 1.75f, 1750, 1, 1000},
    {"coord x", [](IOrvelPlayer* p, float v) { p->SetCoord(v, 0.0f, 0.0f, 0.0f); },
     [](IOrvelPlayer* p) { return Milli(CoordX(p)); }, 3, 3000, 0, 0},
    {"coord y", [](IOrvelPlayer* p, float v) { p->SetCoord(0.0f, v, 0.0f, 0.0f); },
     [](IOrvelPlayer* p) { return Milli(CoordY(p)); }, -4, -4000, 0, 0},
    {"named coordX", [](IOrvelPlayer* p, float v) { p->SetCoord(v, 0.0f, 0.0f, 0.0f); },
     [](IOrvelPlayer* p) { return Milli(p->GetNamedValue("coordX")); }, 5, 5000, 0, 0},
    {"scale", [](IOrvelPlayer* p, float v) { p->SetScale(v, 0.0f, 0.0f); },
     [](IOrvelPlayer* p) { return Milli(p->GetScale()); }, 2.5f, 2500, 1, 1000},
    {"rot", [](IOrvelPlayer* p, float v) { p->SetRot(v, 0.0f, 0.0f); }, [](IOrvelPlayer* p) { return Milli(p->GetRot()); },
     0.5f, 500, 0, 0},
    // The colour's red byte; the rest stay as a new player has them.
    {"color", [](IOrvelPlayer* p, float v) { p->SetColor((unsigned(v) << 24) | 0x8080FFu, 0.0f, 0.0f); },
     [](IOrvelPlayer* p) { return int(p->GetColor()); }, 0x11, 0x118080FF, 0x80, int(0x808080FFu)},
    {"grayscale", [](IOrvelPlayer* p, float v) { p->SetGrayscale(v, 0.0f, 0.0f); },
     [](IOrvelPlayer* p) { return Milli(p->GetGrayscale()); }, 0.2f, 200, 0, 0},
    {"scale normalized", [](IOrvelPlayer* p, float v) { p->SetScaleNormalized(v != 0); },
     [](IOrvelPlayer* p) { return int(p->IsScaleNormalized()); }, 1, 1, 0, 0},
    {"outer rot", [](IOrvelPlayer* p, float v) { p->SetOuterRot(v, 0.0f, 0.0f); },
     [](IOrvelPlayer* p) { return Milli(p->GetOuterRot()); }, 0.25f, 250, 0, 0},
    {"stereovision", [](IOrvelPlayer* p, float v) { p->SetStereovisionEnabled(v != 0); },
     [](IOrvelPlayer* p) { return int(p->IsStereovisionEnabled()); }, 1, 1, 0, 0},
    {"stereovision volume", [](IOrvelPlayer* p, float v) { p->SetStereovisionVolume(v); },
     [](IOrvelPlayer* p) { return Milli(p->GetStereovisionVolume()); }, 0.125f, 125, 1, 1000},
    {"stereovision parallax ratio", [](IOrvelPlayer* p, float v) { p->SetStereovisionParallaxRatio(v); },
     [](IOrvelPlayer* p) { return Milli(p->GetStereovisionParallaxRatio()); }, 0.375f, 375, 0.2f, 200},
    {"stereovision render screen", [](IOrvelPlayer* p, float v) { p->SetStereovisionRenderScreen(int(v)); },
     [](IOrvelPlayer* p) { return p->GetStereovisionRenderScreen(); }, 1, 1, 0, 0},
    {"variable", [](IOrvelPlayer* p, float v) { p->AddVariable("gaze"); p->SetVariable("gaze", v, 0.0f, 0.0f); },
     [](IOrvelPlayer* p) { return Milli(p->GetVariable("gaze")); }, 0.75f, 750, 0, 0},
    {"variable diff", [](IOrvelPlayer* p, float v) { p->SetVariableDiff("look", "gaze", v, 0.0f, 0.0f); },
     [](IOrvelPlayer* p) { return Milli(p->GetVariableDiff("look", "gaze")); }, 0.5f, 500, 0, 0},
    {"outer force x", [](IOrvelPlayer* p, float v) { p->SetOuterForce("hair", v, -0.25f, 0.0f, 0.0f); },
     [](IOrvelPlayer* p) { return Milli(OuterForceX(p)); }, 0.5f, 500, 0, 0},
};

// Sets each setting away and back on the object, stepping the player (when
// there is one) by a frame after each change, since some read what the
// last frame applied.
template <class Object, int N>
void PlayToggles(Object* object, IOrvelPlayer* player, const Toggle<Object> (&toggles)[N], HostReport& report)
{
    for (const Toggle<Object>& toggle : toggles) {
        toggle.set(object, toggle.away);
        if (player != 0) {
            player->CalcLayerFrameInfo(1.0f);
        }
        report.Check(toggle.name, "set", toggle.get(object), toggle.awayReading);
        toggle.set(object, toggle.back);
        if (player != 0) {
            player->CalcLayerFrameInfo(1.0f);
        }
        report.Check(toggle.name, "back", toggle.get(object), toggle.backReading);
    }
}

// The operation log, recorded, replayed, cleared and set.
constexpr Setting<IOrvelPlayer> kLogSettings[] = {
    {"recording the log", [](IOrvelPlayer* p) { p->StartRecordAPILog(); },
     [](IOrvelPlayer* p) { return int(p->IsRecordingAPILog()); }, 1},
    {"the log records", [](IOrvelPlayer* p) { p->SetHairScale(0.5f); p->StopRecordAPILog(); },
     [](IOrvelPlayer* p) { return int(Length(p->GetAPILog()) > 0 && !p->IsRecordingAPILog()); }, 1},
    {"replaying the log", [](IOrvelPlayer* p) { p->StartReplayAPILog(); },
     [](IOrvelPlayer* p) { return int(p->IsReplayingAPILog()); }, 1},
    {"the log cleared", [](IOrvelPlayer* p) { p->StopReplayAPILog(); p->ClearAPILog(); },
     [](IOrvelPlayer* p) { return Length(p->GetAPILog()) + int(p->IsReplayingAPILog()); }, 0},
    // Lines may end in CR, LF or both; the log gives them back with CR LF.
    {"SetAPILog", [](IOrvelPlayer* p) { p->SetAPILog("Skip \nPass "); },
     [](IOrvelPlayer* p) { return int(Same(p->GetAPILog(), "Skip \r\nPass \r\n")); }, 1},
    {"the set log cleared", [](IOrvelPlayer* p) { p->ClearAPILog(); }, [](IOrvelPlayer* p) { return Length(p->GetAPILog()); }, 0},
};

// What the character offers, read from a player that has drawn one frame
// and played nothing: one variable "x" with the frames "left" 0 and
// "right" 16, the main timeline "sway", the difference timeline "nod", the
// profile with height 16 and the marker "mouth" at 8, and no suitable
// clear colour.
struct PlayerReading {
    const char* name;
    int (*read)(IOrvelPlayer* player);
    int expected;
};

constexpr PlayerReading kCharacterReadings[] = {
    {"variables", [](IOrvelPlayer* p) { return int(p->CountVariables()); }, 1},
    {"variable label", [](IOrvelPlayer* p) { return int(Same(p->GetVariableLabel(0), "x")); }, 1},
    {"variable label past the last", [](IOrvelPlayer* p) { return Length(p->GetVariableLabel(1)); }, 0},
    {"variable frames", [](IOrvelPlayer* p) { return int(p->CountVariableFrames(0)); }, 2},
    {"variable frame label", [](IOrvelPlayer* p) { return int(Same(p->GetVariableFrameLabel(0, 1), "right")); }, 1},
    {"variable frame value", [](IOrvelPlayer* p) { return Milli(p->GetVariableFrameValue(0, 1)); }, 16000},
    {"variable frame past the last", [](IOrvelPlayer* p) { return Length(p->GetVariableFrameLabel(0, 2)); }, 0},
    {"main timelines", [](IOrvelPlayer* p) { return int(p->CountMainTimelines()); }, 1},
    {"main timeline label", [](IOrvelPlayer* p) { return int(Same(p->GetMainTimelineLabel(0), "sway")); }, 1},
    {"diff timelines", [](IOrvelPlayer* p) { return int(p->CountDiffTimelines()); }, 1},
    {"diff timeline label", [](IOrvelPlayer* p) { return int(Same(p->GetDiffTimelineLabel(0), "nod")); }, 1},
    {"playing timelines", [](IOrvelPlayer* p) { return int(p->CountPlayingTimelines()); }, 0},
    {"playing timeline label", [](IOrvelPlayer* p) { return Length(p->GetPlayingTimelineLabel(0)); }, 0},
    {"playing timeline flags", [](IOrvelPlayer* p) { return p->GetPlayingTimelineFlags(0); }, 0},
    {"sway playing", [](IOrvelPlayer* p) { return int(p->IsTimelinePlaying("sway")); }, 0},
    {"sway blend ratio before its first play", [](IOrvelPlayer* p) { return Milli(p->GetTimelineBlendRatio("sway")); }, 0},
    {"animating", [](IOrvelPlayer* p) { return int(p->IsAnimating()); }, 0},
    {"chara profile", [](IOrvelPlayer* p) { return int(p->HasCharaProfile()); }, 1},
    {"chara height", [](IOrvelPlayer* p) { return Milli(p->GetCharaHeight()); }, 16000},
    {"pixel markers", [](IOrvelPlayer* p) { return int(p->CountPixelMarkers()); }, 1},
    {"pixel marker name", [](IOrvelPlayer* p) { return int(Same(p->GetPixelMarkerName(0), "mouth")); }, 1},
    {"pixel marker name past the last", [](IOrvelPlayer* p) { return Length(p->GetPixelMarkerName(1)); }, 0},
    {"pixel marker", [](IOrvelPlayer* p) { return Milli(p->GetPixelMarker("mouth")); }, 8000},
    {"suitable clear color", [](IOrvelPlayer* p) { return int(p->GetSuitableClearColor()); }, 0},
};

// The state of the timeline "sway" as the operations on it leave it.
void CheckSway(HostReport& report, const char* name, IOrvelPlayer* player, bool playing, int flags, int blendRatio)
{
    report.Check(name, "sway playing", int(player->IsTimelinePlaying("sway")), int(playing));
    report.Check(name, "playing timelines", int(player->CountPlayingTimelines()), int(playing));
    report.Check(name, "the playing label", int(Same(player->GetPlayingTimelineLabel(0), playing ? "sway" : "")), 1);
    report.Check(name, "its flags", player->GetPlayingTimelineFlags(0), flags);
    report.Check(name, "its blend ratio", Milli(player->GetTimelineBlendRatio("sway")), blendRatio);
}

// The timeline "sway" played, stepped, passed, skipped, stopped, faded in
// and out on a player of its own, frame by frame. "sway" sets "x" to 4 at
// its frame 0 and to 12 at its frame 2 and wraps at 4; each frame steps one
// frame, and the square stands x pixels right of its place. Played
// additively (by the fades), a key reaches the variable times the blend
// ratio, on top of the value set.
void PlayTimelines(IOrvelPlayer* player, HostReport& report)
{
    const char* const state = "a timeline's frame leaves the host's";
    player->Show();
    CheckFrame(report, "the character as it starts", DrawFrame(player, state, report), SquareAt(0));
    for (const PlayerReading& reading : kCharacterReadings) {
        report.Check(reading.name, reading.read(player), reading.expected);
    }

    player->PlayTimeline("sway", 0);
    CheckFrame(report, "sway played, its frame 1 (x 4)", DrawFrame(player, state, report), SquareAt(4));
    report.Check("sway played, its frame 1", "x", Milli(player->GetVariable("x")), 4000);
    CheckSway(report, "sway played", player, true, 1, 1000);
    report.Check("sway played", "loops", int(player->IsLoopTimeline("sway")), 1);
    report.Check("sway played", "total frames of a looping timeline", Milli(player->GetTimelineTotalFrameCount("sway")), 0);
    report.Check("sway played", "animating", int(player->IsAnimating()), 0);
    CheckFrame(report, "sway, its frame 2 (x 12)", DrawFrame(player, state, report), SquareAt(12));

    // Step runs a looping timeline to its loop's end and back to its start.
    player->Step();
    report.Check("Step", "x", Milli(player->GetVariable("x")), 4000);
    CheckFrame(report, "Step: sway at its frame 1 again (x 4)", DrawFrame(player, state, report), SquareAt(4));
    CheckSway(report, "Step", player, true, 1, 1000);

    // Pass leaves a looping timeline alone.
    player->Pass();
    CheckFrame(report, "Pass: sway at its frame 2 (x 12)", DrawFrame(player, state, report), SquareAt(12));
    CheckSway(report, "Pass", player, true, 1, 1000);

    // Skip ends the eased move at once; the looping timeline plays on.
    player->SetCoord(-8.0f, 0.0f, 10.0f, 0.0f);
    player->Skip();
    CheckFrame(report, "Skip: the move done, sway at its frame 3 (x 12 - 8)", DrawFrame(player, state, report),
               SquareAt(4));
    report.Check("Skip", "coord x", Milli(player->GetNamedValue("coordX")), -8000);
    CheckSway(report, "Skip", player, true, 1, 1000);

    // Stopped, the timeline leaves the value it set.
    player->StopTimeline("sway");
    CheckFrame(report, "StopTimeline: x stays 12 (x 12 - 8)", DrawFrame(player, state, report), SquareAt(4));
    CheckSway(report, "StopTimeline", player, false, 0, 1000);

    // The wind swings the hair alone, which drives nothing the frame shows.
    player->StartWind(0.0f, 1.0f, 0.5f, 0.25f, 0.75f);
    CheckFrame(report, "StartWind: the same frame", DrawFrame(player, state, report), SquareAt(4));
    player->StopWind();

    // Faded in over 4 frames from x 0: its keys count 1/4, 2/4, ...; then
    // faded out over 2 frames, which stops it when the ratio is 0.
    player->SetCoord(0.0f, 0.0f, 0.0f, 0.0f);
    player->SetVariable("x", 0.0f, 0.0f, 0.0f);
    player->FadeInTimeline("sway", 4.0f, 0.0f);
    report.Check("FadeInTimeline", "sway playing at once", int(player->IsTimelinePlaying("sway")), 1);
    CheckFrame(report, "FadeInTimeline, frame 1 (x 0 + 4 x 1/4)", DrawFrame(player, state, report), SquareAt(1));
    CheckSway(report, "FadeInTimeline, frame 1", player, true, 3, 250);
    report.Check("FadeInTimeline, frame 1", "animating", int(player->IsAnimating()), 1);
    report.Check("FadeInTimeline, frame 1", "x as set", Milli(player->GetVariable("x")), 0);
    CheckFrame(report, "FadeInTimeline, frame 2 (x 0 + 12 x 2/4)", DrawFrame(player, state, report), SquareAt(6));
    CheckSway(report, "FadeInTimeline, frame 2", player, true, 3, 500);
    player->FadeOutTimeline("sway", 2.0f, 0.0f);
    CheckFrame(report, "FadeOutTimeline, frame 1 (x 0 + 12 x 1/4)", DrawFrame(player, state, report), SquareAt(3));
    CheckSway(report, "FadeOutTimeline, frame 1", player, true, 3, 250);
    CheckFrame(report, "FadeOutTimeline, frame 2 (x 0 + 4 x 0)", DrawFrame(player, state, report), SquareAt(0));
    CheckSway(report, "FadeOutTimeline, frame 2: stopped", player, false, 0, 0);
}

// Every setting and reading of the device and of a player that the device
// makes from a list of archive images; the player goes through its
// destructor entry.
void PlaySettings(IOrvelDevice* device, const unsigned char* archive, unsigned size, HostReport& report)
{
    report.Check("GetInitParam gives the host's pair",
                 device->GetInitParam()->allocFunc == CountedAlloc && device->GetInitParam()->freeFunc == CountedFree, 1);
    PlayToggles(device, static_cast<IOrvelPlayer*>(0), kDeviceToggles, report);

    const unsigned char* objects[] = {archive};
    const unsigned sizes[] = {size};
    IOrvelPlayer* player = 0;
    device->CreatePlayerFromObjects(1, objects, sizes, &player);
    report.Check("CreatePlayerFromObjects makes a player", player != 0, 1);
    if (player == 0) {
        return;
    }
    PlayToggles(player, player, kPlayerToggles, report);
    for (const Setting<IOrvelPlayer>& setting : kLogSettings) {
        setting.set(player);
        player->CalcLayerFrameInfo(1.0f);
        report.Check(setting.name, setting.get(player), setting.expected);
    }
    report.Check("ReloadTexturesFromObjects", int(player->ReloadTexturesFromObjects(1, objects, sizes)), 1);
    const int devices = device->GetRefCount();
    delete player;
    report.Check("the destructor entry releases the player's device reference", device->GetRefCount(), devices - 1);
}

// Frames of clones of the drawing player, each changed before its frame:
// the faces are compared on every pixel, and the plain cases checked.
struct FrameCase {
    const char* names[6];
    void (*change)(IOrvelPlayer* player);
    bool checked;     // the frame must show what is expected; otherwise it is noted
    int expected[6];  // red and other pixels, left, right, bottom, top
};

// Model units are pixels, rotations radians; the tint's 0x80 is a factor 1.
constexpr FrameCase kFrameCases[] = {
    {{"moved: red", "moved: other", "moved: left", "moved: right", "moved: bottom", "moved: top"},
     [](IOrvelPlayer* p) { p->SetCoord(8.0f, 4.0f, 0.0f, 0.0f); }, true, {256, 0, 40, 55, 12, 27}},
    {{"scaled: red", "scaled: other", "scaled: left", "scaled: right", "scaled: bottom", "scaled: top"},
     [](IOrvelPlayer* p) { p->SetScale(2.0f, 0.0f, 0.0f); }, true, {1024, 0, 32, 63, 0, 31}},
    {{"rotated: red", "rotated: other", "rotated: left", "rotated: right", "rotated: bottom", "rotated: top"},
     [](IOrvelPlayer* p) { p->SetRot(1.5707964f, 0.0f, 0.0f); }, true, {256, 0, 16, 31, 16, 31}},
    {{"tinted: red", "tinted: other", "tinted: left", "tinted: right", "tinted: bottom", "tinted: top"},
     [](IOrvelPlayer* p) { p->SetColor(0x408080FFu, 0.0f, 0.0f); }, true, {0, 256, 32, 47, 16, 31}},
    {{"grey: red", "grey: other", "grey: left", "grey: right", "grey: bottom", "grey: top"},
     [](IOrvelPlayer* p) { p->SetGrayscale(1.0f, 0.0f, 0.0f); }, true, {0, 256, 32, 47, 16, 31}},
    {{"eased: red", "eased: other", "eased: left", "eased: right", "eased: bottom", "eased: top"},
     [](IOrvelPlayer* p) { p->SetCoord(16.0f, 0.0f, 4.0f, 0.5f); }, false, {}},
};

// A render target of the host's, a texture in a framebuffer of its own:
// the frame goes there, the host's framebuffer stays black, and the host's
// bindings come back.
void PlayRenderTarget(IOrvelDevice* device, IOrvelPlayer* player, HostReport& report)
{
    GLint hostFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &hostFramebuffer);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint target = 0;
    glGenFramebuffers(1, &target);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    report.Check("the host's render target is complete", glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
    ClearToBlack();
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);

    device->SetRenderTarget(texture, target, 0);
    const Frame onHost = DrawFrame(player, "a frame into a render target leaves the host's", report);
    device->SetRenderTarget(0, 0, 0);
    report.Check("SetRenderTarget: the host's framebuffer", "red and other", onHost.red + onHost.other, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    CheckFrame(report, "SetRenderTarget: the target", ReadFrame(), SquareAt(0));
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
    glDeleteFramebuffers(1, &target);
    glDeleteTextures(1, &texture);
}

void PlayFrames(IOrvelDevice* device, IOrvelPlayer* source, const Frame& plain, const unsigned char* archive,
                unsigned size, const HostOptions& options, HostReport& report)
{
    Frame movedFrame = plain;
    for (const FrameCase& frameCase : kFrameCases) {
        IOrvelPlayer* player = source->Clone();
        frameCase.change(player);
        const Frame frame = DrawFrame(player, "a changed frame leaves the host's", report);
        player->Release();
        const int values[6] = {frame.red, frame.other, frame.left, frame.right, frame.bottom, frame.top};
        for (int i = 0; i < 6; ++i) {
            if (frameCase.checked) {
                report.Check(frameCase.names[i], values[i], frameCase.expected[i]);
            } else {
                report.Note(frameCase.names[i], values[i]);
            }
        }
        report.Note("its hash", static_cast<int>(frame.hash));
        if (&frameCase == &kFrameCases[0]) {
            movedFrame = frame;
        }
    }

    // The state of a moved player, given to another player, draws as it did.
    IOrvelPlayer* moved = source->Clone();
    IOrvelPlayer* target = source->Clone();
    kFrameCases[0].change(moved);
    target->AssignState(moved);
    moved->Release();
    report.Check("AssignState: the target draws the source's frame",
                 DrawFrame(target, "an assigned frame leaves the host's", report).hash == movedFrame.hash, 1);
    // A player of the library's other face is none of this face's: the
    // target keeps its own state.
    if (options.otherFacePlayer != 0) {
        IOrvelPlayer* other = options.otherFacePlayer(archive, size, *device->GetInitParam());
        report.Check("a player of the other face", other != 0, 1);
        if (other != 0) {
            target->AssignState(other);
            options.releaseOtherFace(other);
            report.Check("AssignState refuses the other face: the target draws its own frame",
                         DrawFrame(target, "a refused assignment's frame leaves the host's", report).hash ==
                             movedFrame.hash,
                         1);
        }
    }
    target->Hide();
    const Frame hidden = DrawFrame(target, "a hidden player's frame leaves the host's", report);
    report.Check("a hidden player draws nothing", hidden.red + hidden.other, 0);
    target->Release();

    // Each matrix of the host's own, the other two as the screen size sets
    // them: the model flips y and puts the origin at the screen's centre,
    // the view looks from z 100, and the projection maps +-32 onto the
    // 64-pixel screen, near 1, far 1000. Matrices are column by column.
    struct MatrixCase {
        const char* name;
        void (IOrvelDevice::*set)(const float* m);
        float m[16];
        Box expected;
    };
    static constexpr MatrixCase kMatrixCases[] = {
        {"SetModelMatrix: y flipped, moved by (-16, 8)", &IOrvelDevice::SetModelMatrix,
         {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, -16, 8, 0, 1}, {256, 0, 16, 31, 24, 39}},
        {"SetViewMatrix: from z 100, moved by 8 in x", &IOrvelDevice::SetViewMatrix,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 8, 0, -100, 1}, {256, 0, 40, 55, 16, 31}},
        {"SetProjectionMatrix: +-64 onto the screen", &IOrvelDevice::SetProjectionMatrix,
         {1.0f / 64, 0, 0, 0, 0, 1.0f / 64, 0, 0, 0, 0, -2.0f / 999, 0, 0, 0, -1001.0f / 999, 1}, {64, 0, 32, 39, 24, 31}},
    };
    for (const MatrixCase& matrixCase : kMatrixCases) {
        device->SetScreenSize(kWidth, kHeight);
        (device->*matrixCase.set)(matrixCase.m);
        CheckFrame(report, matrixCase.name,
                   DrawFrame(source, "a frame with a host matrix leaves the host's", report),
                   matrixCase.expected);
    }
    device->SetScreenSize(kWidth, kHeight);

    // The host's viewport, (8, 8) to (56, 56), is not the library's
    // screen: the square shrinks by 48 / 64 to 12 x 12 at the viewport's
    // centre. The host's scissor box, x 4..39 and y 6..25, cuts it to 8 x 6.
    constexpr HostBoxes kViewport = {{8, 8, 48, 48}, {1, 2, 3, 4}, false};
    constexpr HostBoxes kScissor = {{8, 8, 48, 48}, {4, 6, 36, 20}, true};
    CheckFrame(report, "the host's viewport",
               DrawFrameWith(source, "a frame in the host's viewport leaves the host's", kViewport,
                             report),
               Box{144, 0, 32, 43, 20, 31});
    CheckFrame(report, "the host's viewport and scissor box",
               DrawFrameWith(source, "a frame in the host's scissor box leaves the host's",
                             kScissor, report),
               Box{48, 0, 32, 39, 20, 25});

    SetHostTests(true);
    report.Check("under the host's depth test, stencil test and culling the frame is the same",
                 DrawFrame(source, "a frame under the host's tests leaves the host's", report).hash == plain.hash, 1);
    SetHostTests(false);

    PlayRenderTarget(device, source, report);

    // A lost context: the device recovers, the textures are loaded again,
    // the shaders are made ahead, and the frame is the same.
    device->SetContextRecoveryMode(1);
    device->RecoverContext();
    device->PreloadShaders();
    report.Check("ReloadTexturesFromObject", int(source->ReloadTexturesFromObject(archive, size)), 1);
    report.Check("after recovery the frame is the same",
                 DrawFrame(source, "a recovered frame leaves the host's", report).hash == plain.hash, 1);
}

} // namespace

void PlayHostSession(const unsigned char* archive, unsigned size, const HostHeap& heap, const HostOptions& options,
                     HostReport& report)
{
    gHeap = heap;
    HostFramebuffer host = MakeHostFramebuffer();
    report.Check("the host's framebuffer is complete", glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
    // A vertex array of the host's own, bound across the frames.
    GLuint hostVertexArray = 0;
    glGenVertexArrays(1, &hostVertexArray);
    glBindVertexArray(hostVertexArray);
    // The hosts' contexts (Mesa's) have sampler objects.
    const bool samplerObjects = GLEW_VERSION_3_3 || GLEW_ARB_sampler_objects;
    report.Check("the context has sampler objects", samplerObjects, 1);
    if (samplerObjects) {
        glGenSamplers(1, &gHostSampler);
    }

    PlayFreeFunctions(archive, size, report);

    unsigned char* before = static_cast<unsigned char*>(gHeap.alloc(size));
    for (unsigned i = 0; i < size; ++i) {
        before[i] = archive[i];
    }
    gAllocs = gFrees = 0;
    const IOrvelDevice::InitParam param = {CountedAlloc, CountedFree};
    IOrvelDevice* device = OrvelCreate(param);
    report.Check("OrvelCreate makes a device", device != 0, 1);
    if (device == 0) {
        return;
    }
    device->SetScreenSize(kWidth, kHeight);
    PlaySettings(device, archive, size, report);
    if (options.secondDevice) {
        // Reported on the library's output; the second device shares the
        // first one's back end, and its release leaves the first working.
        IOrvelDevice* second = OrvelCreate(param);
        report.Check("a second device while one lives", second != 0, 1);
        if (second != 0) {
            report.Check("the second device's Release", second->Release(), 0);
        }
    }
    IOrvelPlayer* timelines = 0;
    device->CreatePlayerFromObject(archive, size, &timelines);
    report.Check("CreatePlayerFromObject makes a player for the timelines", timelines != 0, 1);
    if (timelines != 0) {
        PlayPlayerArguments(timelines, options.seconds, [&report](const char* name, int value, int expected, const char*) {
            report.Check(name, value, expected);
        });
        PlayTimelines(timelines, report);
        report.Check("the timelines' player's Release", timelines->Release(), 0);
    }

    IOrvelPlayer* player = reinterpret_cast<IOrvelPlayer*>(1);
    device->CreatePlayerFromObject(archive, size, &player);
    report.Check("CreatePlayerFromObject makes a player", player != 0, 1);
    if (player == 0) {
        return;
    }
    int changed = 0;
    for (unsigned i = 0; i < size; ++i) {
        changed += archive[i] != before[i] ? 1 : 0;
    }
    report.Check("the archive's bytes are unchanged", changed, 0);
    gHeap.release(before);

    report.Check("player count", player->GetRefCount(), 1);
    report.Check("device count: the host's and the player's", device->GetRefCount(), 2);
    IOrvelPlayer* clone = player->Clone();
    report.Check("Clone makes a player", clone != 0, 1);
    if (clone == 0) {
        return;
    }
    report.Check("clone count", clone->GetRefCount(), 1);
    report.Check("device count with the clone", device->GetRefCount(), 3);
    report.Check("player AddRef", player->AddRef(), 2);
    report.Check("player Release", player->Release(), 1);
    report.Check("player's last Release: the source is gone", player->Release(), 0);
    report.Check("device count without the source", device->GetRefCount(), 2);
    report.Check("the host's device Release: the clone keeps the device", device->Release(), 1);

    clone->Show();
    ClearToBlack();
    clone->CalcLayerFrameInfo(1.0f);
    glViewport(0, 0, kWidth, kHeight);
    glScissor(1, 2, 3, 4);
    HoldHostDrawState();
    const HostState state = ReadHostState();
    report.Check("Render draws the frame", clone->Render(), 0);
    CheckHostState(report, "the frame leaves the host's", state, ReadHostState());
    LetGoHostDrawState();

    // Model (0, 0) is the screen's centre and model y points down: the
    // square covers screen columns 32..47 and screen rows 32..47 from the
    // top, which are rows 16..31 of the read-back, bottom row first.
    const Frame frame = ReadFrame();
    report.Check("red pixels", frame.red, 16 * 16);
    report.Check("other pixels", frame.other, 0);
    report.Check("left", frame.left, 32);
    report.Check("right", frame.right, 47);
    report.Check("bottom", frame.bottom, 16);
    report.Check("top", frame.top, 31);

    PlayFrames(device, clone, frame, archive, size, options, report);

    // The clone's release takes the device with it: every block the pair
    // gave is back.
    report.Check("the clone's Release", clone->Release(), 0);
    report.Check("the pair gave blocks", gAllocs > 0, 1);
    report.Check("every block the pair gave is back", gAllocs - gFrees, 0);

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &hostVertexArray);
    if (gHostSampler != 0) {
        glDeleteSamplers(1, &gHostSampler);
        gHostSampler = 0;
    }
    DeleteHostFramebuffer(host);
}
