#pragma once
// What a POSIX in-process server library exports for activation
// (platform/activation.hpp), besides DllRegisterServer and
// DllUnregisterServer. On Windows the same libraries are COM servers and
// none of this applies.
#include <cstdint>
#include <memory>

#include "platform/automation.hpp"
#include "platform/ui_hooks.hpp"

#if defined(_WIN32)
#define ZIROK_INPROC_EXPORT __declspec(dllexport)
#else
#define ZIROK_INPROC_EXPORT __attribute__((visibility("default")))
#endif

// The hooks a host hands a server library: each copy of the platform layer
// has its own, so a library shows the host's dialogs only once they are
// handed over. An empty hook restores the library's default answer.
struct ZirokUiHooks {
    zirok::platform::MessageBoxHook messageBox;
    zirok::platform::ChoosePortHook choosePort;
};

extern "C" {

// Creates an object of the class `classId` (braces and case optional) with
// the interface `interfaceId` (a name or IID; "IDispatch" for the default
// one). Returns S_OK, REGDB_E_CLASSNOTREG for a class the library does not
// make, E_NOINTERFACE for an interface it lacks, E_INVALIDARG for a null
// argument. Never throws.
//   std::int32_t ZirokCreateInstance(const char* classId, const char* interfaceId,
//                                    std::shared_ptr<zirok::platform::Dispatch>* object);
// A type-library server may export only ZirokCreateObject(classId, object),
// which gives the default interface.

// Installs `hooks` as the library's user-interface hooks (a null pointer
// restores the defaults). Activation calls it before every creation.
ZIROK_INPROC_EXPORT void ZirokSetUiHooks(const ZirokUiHooks* hooks);
}

using ZirokCreateInstanceEntry =
    std::int32_t (*)(const char* classId, const char* interfaceId,
                     std::shared_ptr<zirok::platform::Dispatch>* object);
using ZirokCreateObjectEntry = std::int32_t (*)(const char* classId,
                                                std::shared_ptr<zirok::platform::Dispatch>* object);
using ZirokSetUiHooksEntry = decltype(&ZirokSetUiHooks);

namespace zirok::platform::inproc {

inline constexpr const char* kCreateInstanceEntry = "ZirokCreateInstance";
inline constexpr const char* kCreateObjectEntry = "ZirokCreateObject";
inline constexpr const char* kSetUiHooksEntry = "ZirokSetUiHooks";

// Connection points on POSIX: an object that raises events answers these two
// reserved DISPIDs (negative ones are never a member's). Advise takes the
// sink (a dispatch reference) and returns an integer cookie; Unadvise takes
// the cookie.
inline constexpr DispId kDispIdAdvise = -0x7F01;
inline constexpr DispId kDispIdUnadvise = -0x7F02;

// What a library's ZirokSetUiHooks does with what it receives.
void installUiHooks(const ZirokUiHooks* hooks);

}  // namespace zirok::platform::inproc
