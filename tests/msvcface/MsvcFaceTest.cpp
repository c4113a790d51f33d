// The tables MSVC hosts call, called as such a host calls them: each entry
// through a __thiscall pointer read from the face, with arguments of every
// kind. The right operation of the right object must run with the same
// arguments, its result must come back (0 or null when it throws), and
// faces must map to objects and back.
#include "orvel.h"
#include "ogl/porvel/msvc/MsvcFace.h"
#include "RecordingObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// Clang's spelling of __thiscall, the convention MSVC on i686 uses for member calls: this is
// passed in ECX and the callee pops the stack arguments. Declaring host-side entry pointers with
// it reproduces exactly how such a host calls.
#define HOST_THISCALL __attribute__((thiscall))

namespace {

using namespace orvel_test;

// A face's first word points at its table, as an MSVC object's first word points at its vftable.
// The result can be indexed by slot to get an entry.
const void* const* tableOf(const void* face)
{
    return *static_cast<const void* const* const*>(face);
}

// The argument at position of a call in a round: distinct for every slot,
// position and round; bools alternate.
template <class T>
T sample(unsigned slot, unsigned round, unsigned position)
{
    // n is distinct for each slot, position and round, because calls take at most five arguments
    // and run three rounds. For slot 3, position 2, round 1: n = 321, an int argument is -322, an
    // unsigned is 0x80000141, a float is 321.25, and a pointer is 0x101410.
    const unsigned n = 100 * slot + 10 * position + round;
    if constexpr (std::is_same_v<T, bool>) {
        return (round + position) % 2 == 0;
    } else if constexpr (std::is_same_v<T, int>) {
        return -static_cast<int>(n) - 1;
    } else if constexpr (std::is_same_v<T, unsigned>) {
        return 0x80000000u + n;
    } else if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(n) + 0.25f;
    } else {
        // Pointer arguments are fabricated addresses in steps of 16. The doubles only record them
        // through valueOf and never dereference them.
        return reinterpret_cast<T>(static_cast<std::uintptr_t>(0x100000u + 16 * n));
    }
}

// Maps each interface to the recording double that implements it, so Slot can build the right
// object from the interface alone.
template <class Interface>
struct DoubleOf;
template <>
struct DoubleOf<IOrvelDevice> {
    using type = RecordingDevice;
};
template <>
struct DoubleOf<IOrvelPlayer> {
    using type = RecordingPlayer;
};

// Calls the entry of one operation on a double's face, as a host calls it.
template <auto Operation>
struct Slot;

// Takes the member pointer apart into interface, result and argument types. Entry is the host's
// view of the same operation: a thiscall function whose this is the face.
template <class Interface, class Result, class... Args, Result (Interface::*Operation)(Args...)>
struct Slot<Operation> {
    using Entry = Result(HOST_THISCALL*)(Interface* face, Args...);

    static void check(const char* operation, unsigned slot)
    {
        checkEach(operation, slot, std::index_sequence_for<Args...>());
    }

    template <std::size_t... I>
    static void checkEach(const char* operation, unsigned slot, std::index_sequence<I...>)
    {
        // bystander gets a face too. If an entry forwarded to the wrong object, the call would
        // land in bystander.calls and fail the check at the end of each round.
        typename DoubleOf<Interface>::type object;
        typename DoubleOf<Interface>::type bystander;
        Interface* face = msvcFaceOf<Interface>(&object);
        msvcFaceOf<Interface>(&bystander);
        // The raw entry at slot is read from the face's table. Slot numbers start at 1, because
        // entry 0 is the destructor.
        const Entry entry = reinterpret_cast<Entry>(tableOf(face)[slot]);
        // Rounds 0 and 1 answer results; in round 2 the operation throws.
        for (unsigned round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            object.calls.clear();
            // Only round 2 throws. Rounds 0 and 1 set boolResult to true and then false, so both
            // bool answers get checked.
            object.throwing = round == 2;
            // Results depend on slot and round so that a forwarder returning a stale or
            // neighbouring value cannot match by accident. For example, slot 5, round 1 gives
            // intResult -508 and floatResult 6.5.
            object.intResult = -static_cast<int>(100 * slot + round) - 7;
            object.unsignedResult = 0xC0000000u + 100 * slot + round;
            object.boolResult = round == 0;
            object.floatResult = static_cast<float>(slot) + 0.5f + static_cast<float>(round);
            object.pointerResult = reinterpret_cast<const void*>(0x900000u + 16 * (100 * slot + round));
            const std::tuple<Args...> args{sample<Args>(slot, round, I)...};
            if constexpr (std::is_void_v<Result>) {
                entry(face, std::get<I>(args)...);
            } else {
                const Result answer = entry(face, std::get<I>(args)...);
                // When the operation throws, the entry must answer a value-initialised Result: 0,
                // false, 0.0f or null.
                const Result expected = round == 2 ? Result() : object.template result<Result>();
                // Comparing through valueOf turns any pointer result into const void*, so
                // different pointer types compare by address alone.
                EXPECT_EQ(valueOf(answer), valueOf(expected));
            }
            // Exactly one call must be recorded, with the same arguments, even in the throwing
            // round. record stores the call before it throws.
            const std::vector<Call> expectedCalls = {{operation, {valueOf(std::get<I>(args))...}}};
            EXPECT_EQ(object.calls, expectedCalls);
            EXPECT_TRUE(bystander.calls.empty());
        }
    }
};

// One entry after the destructor's, in slot order. Entries without a check
// map faces; the tests below cover them.
struct SlotCheck {
    const char* operation;
    // Null for entries that are not forwarded one-to-one; checkEveryEntry skips those.
    void (*check)(const char* operation, unsigned slot);
};

// #op turns the method name into the operation string. That string is compared with the slots
// file, recorded by the double and passed to slotOf.
#define DEVICE_SLOT(op) SlotCheck{#op, &Slot<&IOrvelDevice::op>::check}
#define PLAYER_SLOT(op) SlotCheck{#op, &Slot<&IOrvelPlayer::op>::check}
// Marks factory and clone entries, which return faces rather than objects. The MsvcFaceMapping
// tests call them through slotOf.
#define UNFORWARDED(op) SlotCheck{#op, nullptr}

// Order matters: the position in this array plus 1 is the table slot called.
// ChecksEveryEntryInTheInterfacesSlotOrder compares the order with the slots file.
const SlotCheck kDeviceSlots[] = {
    DEVICE_SLOT(AddRef),
    DEVICE_SLOT(Release),
    DEVICE_SLOT(GetRefCount),
    DEVICE_SLOT(GetInitParam),
    DEVICE_SLOT(SetMaskMode),
    DEVICE_SLOT(GetMaskMode),
    DEVICE_SLOT(SetMaskRegionClipping),
    DEVICE_SLOT(GetMaskRegionClipping),
    UNFORWARDED(CreatePlayerFromObjects),
    UNFORWARDED(CreatePlayerFromObject),
    DEVICE_SLOT(SetTranslucentEmbedPass),
    DEVICE_SLOT(GetTranslucentEmbedPass),
    DEVICE_SLOT(RecoverContext),
    DEVICE_SLOT(PreloadShaders),
    DEVICE_SLOT(SetModelMatrix),
    DEVICE_SLOT(SetViewMatrix),
    DEVICE_SLOT(SetProjectionMatrix),
    DEVICE_SLOT(SetScreenSize),
    DEVICE_SLOT(SetRenderTarget),
    DEVICE_SLOT(SetContextRecoveryMode),
};

const SlotCheck kPlayerSlots[] = {
    PLAYER_SLOT(AddRef),
    PLAYER_SLOT(Release),
    PLAYER_SLOT(GetRefCount),
    UNFORWARDED(Clone),
    UNFORWARDED(AssignState),
    PLAYER_SLOT(Show),
    PLAYER_SLOT(Hide),
    PLAYER_SLOT(IsHidden),
    PLAYER_SLOT(SetTextureFilter),
    PLAYER_SLOT(GetTextureFilter),
    PLAYER_SLOT(SetMeshDivisionRatio),
    PLAYER_SLOT(GetMeshDivisionRatio),
    PLAYER_SLOT(SetQueuing),
    PLAYER_SLOT(IsQueuing),
    PLAYER_SLOT(SetTransformFlags),
    PLAYER_SLOT(GetTransformFlags),
    PLAYER_SLOT(SetHairScale),
    PLAYER_SLOT(GetHairScale),
    PLAYER_SLOT(SetPartsScale),
    PLAYER_SLOT(GetPartsScale),
    PLAYER_SLOT(SetBustScale),
    PLAYER_SLOT(GetBustScale),
    PLAYER_SLOT(SetCoord),
    PLAYER_SLOT(GetCoord),
    PLAYER_SLOT(SetScale),
    PLAYER_SLOT(GetScale),
    PLAYER_SLOT(SetRot),
    PLAYER_SLOT(GetRot),
    PLAYER_SLOT(SetColor),
    PLAYER_SLOT(GetColor),
    PLAYER_SLOT(SetGrayscale),
    PLAYER_SLOT(GetGrayscale),
    PLAYER_SLOT(SetScaleNormalized),
    PLAYER_SLOT(IsScaleNormalized),
    PLAYER_SLOT(GetNamedValue),
    PLAYER_SLOT(CountVariables),
    PLAYER_SLOT(GetVariableLabel),
    PLAYER_SLOT(CountVariableFrames),
    PLAYER_SLOT(GetVariableFrameLabel),
    PLAYER_SLOT(GetVariableFrameValue),
    PLAYER_SLOT(AddVariable),
    PLAYER_SLOT(SetVariable),
    PLAYER_SLOT(GetVariable),
    PLAYER_SLOT(SetVariableDiff),
    PLAYER_SLOT(GetVariableDiff),
    PLAYER_SLOT(SetOuterForce),
    PLAYER_SLOT(GetOuterForce),
    PLAYER_SLOT(StartWind),
    PLAYER_SLOT(StopWind),
    PLAYER_SLOT(CountMainTimelines),
    PLAYER_SLOT(GetMainTimelineLabel),
    PLAYER_SLOT(CountDiffTimelines),
    PLAYER_SLOT(GetDiffTimelineLabel),
    PLAYER_SLOT(CountPlayingTimelines),
    PLAYER_SLOT(GetPlayingTimelineLabel),
    PLAYER_SLOT(GetPlayingTimelineFlags),
    PLAYER_SLOT(IsLoopTimeline),
    PLAYER_SLOT(GetTimelineTotalFrameCount),
    PLAYER_SLOT(PlayTimeline),
    PLAYER_SLOT(IsTimelinePlaying),
    PLAYER_SLOT(StopTimeline),
    PLAYER_SLOT(SetTimelineBlendRatio),
    PLAYER_SLOT(GetTimelineBlendRatio),
    PLAYER_SLOT(FadeInTimeline),
    PLAYER_SLOT(FadeOutTimeline),
    PLAYER_SLOT(IsAnimating),
    PLAYER_SLOT(Skip),
    PLAYER_SLOT(Pass),
    PLAYER_SLOT(Step),
    PLAYER_SLOT(CalcLayerFrameInfo),
    PLAYER_SLOT(IsModified),
    PLAYER_SLOT(Render),
    PLAYER_SLOT(SetStereovisionEnabled),
    PLAYER_SLOT(IsStereovisionEnabled),
    PLAYER_SLOT(SetStereovisionVolume),
    PLAYER_SLOT(GetStereovisionVolume),
    PLAYER_SLOT(SetStereovisionParallaxRatio),
    PLAYER_SLOT(GetStereovisionParallaxRatio),
    PLAYER_SLOT(SetStereovisionRenderScreen),
    PLAYER_SLOT(GetStereovisionRenderScreen),
    PLAYER_SLOT(ReloadTexturesFromObjects),
    PLAYER_SLOT(ReloadTexturesFromObject),
    PLAYER_SLOT(HasCharaProfile),
    PLAYER_SLOT(GetCharaHeight),
    PLAYER_SLOT(CountPixelMarkers),
    PLAYER_SLOT(GetPixelMarkerName),
    PLAYER_SLOT(GetPixelMarker),
    PLAYER_SLOT(SetOuterRot),
    PLAYER_SLOT(GetOuterRot),
    PLAYER_SLOT(StartRecordAPILog),
    PLAYER_SLOT(StopRecordAPILog),
    PLAYER_SLOT(IsRecordingAPILog),
    PLAYER_SLOT(StartReplayAPILog),
    PLAYER_SLOT(StopReplayAPILog),
    PLAYER_SLOT(IsReplayingAPILog),
    PLAYER_SLOT(ClearAPILog),
    PLAYER_SLOT(GetAPILog),
    PLAYER_SLOT(SetAPILog),
    PLAYER_SLOT(GetSuitableClearColor),
};

// Finds the operation's table slot, which is its array index plus 1. An unknown name records a
// test failure and yields 0, the destructor's slot.
template <std::size_t N>
unsigned slotOf(const SlotCheck (&slots)[N], const char* operation)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (std::strcmp(slots[i].operation, operation) == 0) {
            return static_cast<unsigned>(i) + 1;
        }
    }
    ADD_FAILURE() << "no slot " << operation;
    return 0;
}

template <std::size_t N>
void checkEveryEntry(const SlotCheck (&slots)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (slots[i].check != nullptr) {
            SCOPED_TRACE(slots[i].operation);
            // The slot is i + 1, because kDeviceSlots and kPlayerSlots start after the
            // destructor's entry.
            slots[i].check(slots[i].operation, static_cast<unsigned>(i) + 1);
        }
    }
}

// Args is deduced from the caller's arguments, so callers must pass exactly the types the entry
// takes, such as 1u rather than 1. A wrong type would be pushed in the wrong form under thiscall.
template <class Result, class... Args>
Result callEntry(const void* face, unsigned slot, Args... args)
{
    using Entry = Result(HOST_THISCALL*)(const void*, Args...);
    return reinterpret_cast<Entry>(tableOf(face)[slot])(face, args...);
}

// scripts/vtable-slots.txt: {class: operations in slot order}.
std::vector<std::pair<std::string, std::vector<std::string>>> readSlotsFile()
{
    std::vector<std::pair<std::string, std::vector<std::string>>> classes;
    // ORVEL_VTABLE_SLOTS is a path supplied by the build. If the file cannot be opened, nothing is
    // read and the size assertion in the test fails.
    std::ifstream file(ORVEL_VTABLE_SLOTS);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // A header line "[IOrvelDevice]" loses its first and last characters, giving
            // "IOrvelDevice". Operation lines before the first header are dropped.
            classes.push_back({line.substr(1, line.size() - 2), {}});
        } else if (!classes.empty()) {
            classes.back().second.push_back(line);
        }
    }
    return classes;
}

template <std::size_t N>
std::vector<std::string> namesOf(const char* cls, const SlotCheck (&slots)[N])
{
    // The list begins with "~IOrvelDevice" or "~IOrvelPlayer", which stands for entry 0, the
    // destructor, ahead of the table's operations.
    std::vector<std::string> names = {std::string("~") + cls};
    for (const SlotCheck& slot : slots) {
        names.push_back(slot.operation);
    }
    return names;
}

TEST(MsvcFaceTable, ChecksEveryEntryInTheInterfacesSlotOrder)
{
    const auto classes = readSlotsFile();
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].first, "IOrvelDevice");
    EXPECT_EQ(classes[0].second, namesOf("IOrvelDevice", kDeviceSlots));
    EXPECT_EQ(classes[1].first, "IOrvelPlayer");
    EXPECT_EQ(classes[1].second, namesOf("IOrvelPlayer", kPlayerSlots));
}

TEST(MsvcFaceTable, EveryDeviceEntryRunsItsOperationWithTheSameArguments)
{
    checkEveryEntry(kDeviceSlots);
}

TEST(MsvcFaceTable, EveryPlayerEntryRunsItsOperationWithTheSameArguments)
{
    checkEveryEntry(kPlayerSlots);
}

TEST(MsvcFaceTable, HasNoTypeInformation)
{
    RecordingDevice device;
    RecordingPlayer player;
    // The word just before an MSVC table is where type information for the class would be found.
    // The faces must leave it null.
    EXPECT_EQ(tableOf(msvcFaceOf<IOrvelDevice>(&device))[-1], nullptr);
    EXPECT_EQ(tableOf(msvcFaceOf<IOrvelPlayer>(&player))[-1], nullptr);
}

// Entry 0 with each flags word: bit 0 frees the object after its
// destructor; the face comes back either way.
template <class Double, class Interface>
void checkDeletingDestructor()
{
    // Flags 0 to 3 cover each combination of the low two bits. Only bit 0 may change whether the
    // object is freed.
    for (unsigned flags : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(flags);
        Double* object = new Double;
        object->AddRef();
        object->AddRef();
        Interface* face = msvcFaceOf<Interface>(object);
        const int destroyed = Lifecycle::destroyed;
        const int freed = Lifecycle::freed;
        // The destructor entry must answer the face it was called on, whatever the flags.
        EXPECT_EQ(callEntry<const void*>(face, 0, flags), face);
        EXPECT_EQ(Lifecycle::destroyed, destroyed + 1);
        EXPECT_EQ(Lifecycle::freed, freed + static_cast<int>(flags & 1));
        if ((flags & 1) == 0) {
            // When the entry has only destroyed the object, the test releases the storage itself.
            // This goes through Lifecycle's operator delete, which also bumps freed, but only
            // after the check above.
            Double::operator delete(object);
        }
    }
}

TEST(MsvcFaceTable, DeletingDestructorFreesOnlyWithFlagBitZero)
{
    checkDeletingDestructor<RecordingDevice, IOrvelDevice>();
    checkDeletingDestructor<RecordingPlayer, IOrvelPlayer>();
}

TEST(MsvcFaceMapping, DeviceHandsOutNewPlayersAsTheirFaces)
{
    RecordingDevice device;
    IOrvelDevice* face = msvcFaceOf<IOrvelDevice>(&device);
    const unsigned char image[4] = {};
    const unsigned char* images[1] = {image};
    const unsigned sizes[1] = {4};
    for (const char* factory : {"CreatePlayerFromObjects", "CreatePlayerFromObject"}) {
        SCOPED_TRACE(factory);
        const unsigned slot = slotOf(kDeviceSlots, factory);
        // Both factories end by writing a face into out. Only the argument list differs, so one
        // lambda serves both slots.
        auto create = [&](IOrvelPlayer** out) {
            if (slot == slotOf(kDeviceSlots, "CreatePlayerFromObjects")) {
                callEntry<void>(face, slot, 1u, images, sizes, out);
            } else {
                callEntry<void>(face, slot, image, 4u, out);
            }
        };
        RecordingPlayer player;
        // 41 identifies the made player when it is reached again through its face's GetRefCount
        // entry.
        player.intResult = 41;
        device.made = &player;
        IOrvelPlayer* out = nullptr;
        create(&out);
        // The host must receive the player's face, not the object pointer the device produced.
        ASSERT_EQ(out, msvcFaceOf<IOrvelPlayer>(&player));
        EXPECT_EQ(callEntry<int>(out, slotOf(kPlayerSlots, "GetRefCount")), 41);
        EXPECT_EQ(msvcObjectOf(out), &player);

        device.made = nullptr;
        create(&out);
        EXPECT_EQ(out, nullptr);

        device.made = &player;
        device.throwing = true;
        // out is preset to something non-null so the test can see the entry clear it. The throwing
        // factory never reaches its write to *out.
        out = &player;
        create(&out);
        EXPECT_EQ(out, nullptr);
        device.throwing = false;
    }
}

TEST(MsvcFaceMapping, CloneAnswersTheCloneFace)
{
    RecordingPlayer player;
    RecordingPlayer copy;
    // 5 lets the test confirm that the returned face reaches copy and not player.
    copy.intResult = 5;
    IOrvelPlayer* face = msvcFaceOf<IOrvelPlayer>(&player);
    const unsigned slot = slotOf(kPlayerSlots, "Clone");

    player.made = &copy;
    IOrvelPlayer* cloned = callEntry<IOrvelPlayer*>(face, slot);
    ASSERT_EQ(cloned, msvcFaceOf<IOrvelPlayer>(&copy));
    EXPECT_EQ(callEntry<int>(cloned, slotOf(kPlayerSlots, "GetRefCount")), 5);

    player.made = nullptr;
    // A null clone must come back as a null face, and so must a clone that throws.
    EXPECT_EQ(callEntry<IOrvelPlayer*>(face, slot), nullptr);
    player.made = &copy;
    player.throwing = true;
    EXPECT_EQ(callEntry<IOrvelPlayer*>(face, slot), nullptr);
}

TEST(MsvcFaceMapping, AssignStateTakesOnlyThisLibrarysFaces)
{
    RecordingPlayer player;
    RecordingPlayer source;
    IOrvelPlayer* face = msvcFaceOf<IOrvelPlayer>(&player);
    IOrvelPlayer* sourceFace = msvcFaceOf<IOrvelPlayer>(&source);
    IOrvelPlayer* goneFace = nullptr;
    {
        // gone is destroyed at the closing brace, leaving goneFace pointing at a face whose object
        // no longer exists.
        RecordingPlayer gone;
        goneFace = msvcFaceOf<IOrvelPlayer>(&gone);
    }
    RecordingDevice device;
    IOrvelPlayer* deviceFace = reinterpret_cast<IOrvelPlayer*>(msvcFaceOf<IOrvelDevice>(&device));
    int notAnObject = 0;
    const unsigned slot = slotOf(kPlayerSlots, "AssignState");

    // Only a live player face of this library is turned into its object before the call; null
    // passes through as null. Every other argument must be refused, so no call is recorded.
    const struct {
        const char* name;
        IOrvelPlayer* argument;
        std::vector<Call> calls;
    } cases[] = {
        {"a face", sourceFace, {{"AssignState", {valueOf(static_cast<IOrvelPlayer*>(&source))}}}},
        {"null", nullptr, {{"AssignState", {valueOf(static_cast<IOrvelPlayer*>(nullptr))}}}},
        {"the other face", &source, {}},
        {"a face of a destroyed player", goneFace, {}},
        {"a device's face", deviceFace, {}},
        {"no object", reinterpret_cast<IOrvelPlayer*>(&notAnObject), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player.calls.clear();
        callEntry<void>(face, slot, c.argument);
        EXPECT_EQ(player.calls, c.calls);
    }
}

// Set by the test before OrvelCreateForMsvc runs and read by the OrvelCreate below, which records
// its parameter into gCreateParam.
RecordingDevice* gCreatedDevice = nullptr;
const IOrvelDevice::InitParam* gCreateParam = nullptr;

} // namespace

// The library's own OrvelCreate needs OpenGL; here the MSVC hosts' factory
// gets a recording device from this one.
IOrvelDevice* ORVEL_CALL OrvelCreate(const IOrvelDevice::InitParam& param)
{
    // Keeping the address shows whether OrvelCreateForMsvc passes the host's InitParam on by
    // reference rather than as a copy.
    gCreateParam = &param;
    return gCreatedDevice;
}

namespace {

TEST(MsvcFaceMapping, OrvelCreateAnswersTheDeviceFace)
{
    RecordingDevice device;
    device.intResult = 3;
    const IOrvelDevice::InitParam param = {nullptr, nullptr};

    gCreatedDevice = &device;
    // Expected to call the OrvelCreate above and answer the created device's face.
    IOrvelDevice* face = OrvelCreateForMsvc(param);
    EXPECT_EQ(gCreateParam, &param);
    ASSERT_EQ(face, msvcFaceOf<IOrvelDevice>(&device));
    EXPECT_EQ(callEntry<int>(face, slotOf(kDeviceSlots, "GetRefCount")), 3);

    gCreatedDevice = nullptr;
    EXPECT_EQ(OrvelCreateForMsvc(param), nullptr);
}

} // namespace
