#pragma once
// Activation: creating an automation object by ProgID or class id, and
// connecting a host's event sink to an object that raises events. Hosts
// (zirokctl, the tester) and the control objects create everything through
// here, so they are written once for every platform.
//
// POSIX: the class store in the registry (HKEY_LOCAL_MACHINE\SOFTWARE\Classes,
// COM's layout: ProgID -> CLSID -> InprocServer32) leads to a shared library,
// which is loaded once and stays loaded for the life of the process, and
// whose exported factory creates the object. Windows: CLSIDFromProgID and
// CoCreateInstance, and the object's connection points.
//
// Dialogs: an object created here shows its message boxes and port choice
// through the caller's hooks (platform/ui_hooks.hpp). On POSIX each library
// carries its own copy of the hooks, so creation hands the server library
// hooks that call back into the caller's at the time of the call; a host
// installs its hooks once, in its own process, before it creates objects.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation.hpp"

namespace zirok::platform {

namespace hresult {
// The COM codes of the ways activation fails.
inline constexpr HResult kNoInterface = static_cast<HResult>(0x80004002);       // E_NOINTERFACE
inline constexpr HResult kInvalidArgument = static_cast<HResult>(0x80070057);   // E_INVALIDARG
inline constexpr HResult kBadClassString = static_cast<HResult>(0x800401F3);    // CO_E_CLASSSTRING
inline constexpr HResult kServerLoadFailed = static_cast<HResult>(0x800401F9);  // CO_E_ERRORINDLL
inline constexpr HResult kNoConnection =
    static_cast<HResult>(0x80040200);  // CONNECT_E_NOCONNECTION
}  // namespace hresult

// The class id ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}") a ProgID is
// registered under, following the ProgID's CurVer once when it has no CLSID
// of its own; nothing when the ProgID is not registered.
std::optional<std::u16string> classIdFromProgId(std::u16string_view progId);

// Creates an object of the class `progIdOrClassId` names (a ProgID, or a
// class id in braces) and returns the interface `interfaceId` names: an
// interface name or IID the server knows, or "IDispatch" for the class's
// default dispatch interface. Raises AutomationError:
//   kBadClassString      the ProgID is not registered
//   kClassNotRegistered  the class id has no in-process server, or the server
//                        does not make that class
//   kServerLoadFailed    the server library cannot be loaded or has no factory
//   kNoInterface         the object does not have that interface
//   anything else        what the server's factory answered
// The message says which step failed and with what name or path.
std::shared_ptr<Dispatch> createObject(std::u16string_view progIdOrClassId,
                                       std::string_view interfaceId = "IDispatch");

// A class object registered by the running process, as COM's
// CoRegisterClassObject: creation by that class id uses it before the class
// store (ProgIDs are still looked up in the store). Test hosts use it for
// service objects that exist only in the test. `create` receives the
// interface id asked for and returns null when the object lacks it.
using ClassFactory = std::function<std::shared_ptr<Dispatch>(std::string_view interfaceId)>;

// Registered until the returned object is destroyed.
class ClassRegistration {
  public:
    virtual ~ClassRegistration() = default;
};
std::unique_ptr<ClassRegistration> registerClassObject(std::u16string_view classId,
                                                       ClassFactory create);

// A sink connected to an object's events, as a connection point's Advise
// makes it; destroying the connection disconnects the sink (Unadvise). The
// object calls the sink's invoke with the DISPIDs of its event interface, on
// the thread that drives the object.
class EventConnection {
  public:
    virtual ~EventConnection() = default;
};

// Connects `sink` to the events `source` raises. Raises AutomationError
// kNoConnection when the object raises no events. The connection keeps the
// sink alive and holds the source weakly.
std::unique_ptr<EventConnection> connectEvents(const std::shared_ptr<Dispatch>& source,
                                               std::shared_ptr<Dispatch> sink);

}  // namespace zirok::platform
