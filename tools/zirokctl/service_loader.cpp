/*
 * Finds and creates a device's service object. loadService picks the interface for the class and
 * builds the device key path under the OPOS service key. progIdOfDevice reads that key's default
 * value as a ProgID, and activation creates the object for that ProgID with the interface's guid.
 * Every failure surfaces as std::runtime_error with a message naming the step, including
 * activation errors, which are raised again as runtime_error.
 */
#include "tools/zirokctl/service_loader.hpp"

#include <stdexcept>

#include "interfaces/opos_constants.hpp"
#include "platform/activation.hpp"
#include "platform/registry.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::ctl {

namespace {

using platform::utf8ToWide;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

std::u16string progIdOfDevice(const platform::RegistryStore& store, const std::string& path) {
    const auto wide = utf8ToWide(path);
    // The path holds the user's device name, which may not be valid UTF-8.
    if (!wide) fail("the device name is not valid UTF-8");
    auto key = store.openKey(platform::RegistryHive::LocalMachine, *wide);
    if (!key) {
        // A damaged store file loses keys: name it, or the key looks merely absent.
        const std::string damage = store.damage();
        fail("no device key HKEY_LOCAL_MACHINE\\" + path +
             (damage.empty() ? "" : "; the registry store is damaged: " + damage));
    }
    // The default value (the empty name) must be a non-empty string; a value of another type or an
    // empty string fails.
    if (key->valueType(std::u16string_view()) != platform::RegistryType::String ||
        key->readString(std::u16string_view()).empty()) {
        fail("the device key HKEY_LOCAL_MACHINE\\" + path + " names no service object");
    }
    return key->readString(std::u16string_view());
}

}  // namespace

const interfaces::InterfaceDesc* classInterface(const std::string& deviceClass) {
    // Any other class name gives null, which loadService reports.
    if (deviceClass == "FiscalPrinter") return &interfaces::svcFiscalInterface();
    if (deviceClass == "CashDrawer") return &interfaces::cashDrawerInterface();
    return nullptr;
}

LoadedService loadService(const std::string& deviceClass, const std::string& deviceName) {
    const interfaces::InterfaceDesc* itf = classInterface(deviceClass);
    if (!itf) fail("unknown device class " + deviceClass);
    const std::u16string progId =
        progIdOfDevice(platform::registry(),
                       std::string(opos::kServiceOposKey) + "\\" + deviceClass + "\\" + deviceName);
    try {
        return LoadedService(platform::createObject(progId, itf->guid), *itf);
    } catch (const platform::AutomationError& e) {
        // Raised again as std::runtime_error with the same message, so the caller's single
        // runtime_error handler catches it.
        fail(e.what());
    }
}

}  // namespace zirok::ctl
