/*
 * Entry points run when the library is registered or removed. Each overload without a store
 * forwards to the one that takes platform::registry(). Every exception becomes kFail. Registration
 * writes the COM class before the device keys, so a class failure writes no device keys; removal
 * likewise skips the device keys when the class removal throws.
 */
#include "registration/server_registration.hpp"

#include <exception>

#include "interfaces/zirok_identity.hpp"
#include "platform/registry.hpp"
#include "registration/com_class_keys.hpp"
#include "registration/device_keys.hpp"

namespace zirok::registration {

namespace hresult = platform::hresult;

// Nothing may leave through the C entry points, so every failure is a result.
platform::HResult registerServer(std::u16string_view serverPath) {
    try {
        return registerServer(platform::registry(), serverPath);
    } catch (const std::exception&) {
        return hresult::kFail;
    }
}

platform::HResult registerServer(platform::RegistryStore store, std::u16string_view serverPath) {
    try {
        registerInprocServer(store, interfaces::zirokLibrary(), interfaces::serviceObjectClass(),
                             serverPath);
        writeDeviceKeys(store, serverPath);
        return hresult::kOk;
    } catch (const std::exception&) {
        return hresult::kFail;
    }
}

platform::HResult unregisterServer() {
    try {
        return unregisterServer(platform::registry());
    } catch (const std::exception&) {
        return hresult::kFail;
    }
}

platform::HResult unregisterServer(platform::RegistryStore store) {
    try {
        unregisterInprocServer(store, interfaces::zirokLibrary(), interfaces::serviceObjectClass());
        // removeDeviceKeys has already tried every key when it reports false.
        return removeDeviceKeys(store) ? hresult::kOk : hresult::kFail;
    } catch (const std::exception&) {
        return hresult::kFail;
    }
}

}  // namespace zirok::registration
