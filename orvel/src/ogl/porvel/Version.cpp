#include "orvel.h"

namespace {

// Static texts: the host receives the same pointers on every call and never
// frees them.
constexpr char kSdkVersion[] = "3.9.7p3";
constexpr char kBuildDateTime[] = "2020/06/08-20:57:15";

} // namespace

ORVEL_API const char* OrvelGetSDKVersion() {
    return kSdkVersion;
}

ORVEL_API const char* OrvelGetBuildDateTime() {
    return kBuildDateTime;
}
