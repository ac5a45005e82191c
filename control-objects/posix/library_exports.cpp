// The C entry points of libopos-controls.so. Nothing may leave through them
// as an exception: every failure is an HRESULT.
#include <optional>
#include <string>

#include "control-objects/control_object.hpp"
#include "control-objects/control_registration.hpp"
#include "platform/activation.hpp"
#include "platform/inproc_server.h"
#include "platform/library.hpp"
#include "platform/unicode_text.hpp"

namespace {

namespace hresult = zirok::platform::hresult;
using zirok::controls::DeviceClass;
// The non-zero success result DllCanUnloadNow gives while objects are alive.
constexpr std::int32_t kFalse = 1;
constexpr std::int32_t kOutOfMemory = static_cast<std::int32_t>(0x8007000E);

// Either class accepts IDispatch, by name or by interface id, plus its own OPOS interface by name
// or by id.
bool interfaceOf(DeviceClass c, std::string_view id) {
    const auto wide = zirok::platform::utf8ToWide(id).value_or(u"");
    if (zirok::platform::namesEqual(wide, "IDispatch") ||
        zirok::platform::namesEqual(wide, "{00020400-0000-0000-C000-000000000046}")) {
        return true;
    }
    if (c == DeviceClass::FiscalPrinter) {
        return zirok::platform::namesEqual(wide, "IOPOSFiscalPrinter") ||
               zirok::platform::namesEqual(wide, "{CCB91071-B81E-11D2-AB74-0040054C3719}");
    }
    // classOfId yields only these two classes, so every other class here is the cash drawer.
    return zirok::platform::namesEqual(wide, "IOPOSCashDrawer") ||
           zirok::platform::namesEqual(wide, "{CCB91041-B81E-11D2-AB74-0040054C3719}");
}

// The address of a static inside this library makes modulePath report this library's own file
// rather than the host's. An empty path or a failed conversion gives nothing.
std::optional<std::u16string> ownPath() {
    static const char anchor = 0;
    const std::string path = zirok::platform::modulePath(&anchor);
    if (path.empty()) return {};
    return zirok::platform::utf8ToWide(path);
}

}  // namespace

extern "C" {

// The checks run in this order: null arguments, unknown class id, unsupported interface. *object
// is written only on success, and any exception from create is reported as out of memory.
ZIROK_INPROC_EXPORT std::int32_t ZirokCreateInstance(
    const char* classId, const char* interfaceId,
    std::shared_ptr<zirok::platform::Dispatch>* object) {
    if (!classId || !interfaceId || !object) return hresult::kInvalidArgument;
    const auto c = zirok::controls::classOfId(classId);
    if (!c) return hresult::kClassNotRegistered;
    if (!interfaceOf(*c, interfaceId)) return hresult::kNoInterface;
    try {
        *object = zirok::controls::ControlObject::create(*c);
        return hresult::kOk;
    } catch (...) {
        return kOutOfMemory;
    }
}

// There is no result to return, so a failure to install the hooks is silently dropped.
void ZirokSetUiHooks(const ZirokUiHooks* hooks) {
    try {
        zirok::platform::inproc::installUiHooks(hooks);
    } catch (...) {
    }
}

ZIROK_INPROC_EXPORT std::int32_t DllCanUnloadNow() {
    return zirok::controls::ControlObject::liveObjects() == 0 ? hresult::kOk : kFalse;
}

// Without its own path the library cannot be registered, so it fails before touching the registry.
ZIROK_INPROC_EXPORT std::int32_t DllRegisterServer() {
    const auto path = ownPath();
    if (!path) return hresult::kFail;
    try {
        auto store = zirok::platform::registry();
        zirok::controls::registerControls(store, *path);
        return hresult::kOk;
    } catch (...) {
        return hresult::kFail;
    }
}

ZIROK_INPROC_EXPORT std::int32_t DllUnregisterServer() {
    try {
        auto store = zirok::platform::registry();
        zirok::controls::unregisterControls(store);
        return hresult::kOk;
    } catch (...) {
        return hresult::kFail;
    }
}
}
