/*
 * Holds the OPOS registry entries of three device classes as constant tables, and writes or
 * removes them. kDeviceKeys pairs each key path under the OPOS service key with a table of values.
 * writeDeviceKeys creates each key and passes every value through apply, where the value's Refresh
 * rule decides whether an existing value stays, is deleted first or is overwritten.
 * removeDeviceKeys walks the same array from its end.
 */
#include "registration/device_keys.hpp"

#include <array>

#include "interfaces/opos_constants.hpp"
#include "interfaces/zirok_identity.hpp"
#include "platform/windows1251_literal.hpp"

namespace zirok::registration {

using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryType;
using Kind = DeviceValue::Kind;

namespace {

constexpr platform::Windows1251Literal kDescription{u8"Фискальный регистратор ZIROK"};
constexpr std::string_view kProgId = "Zirok.SOZirok";

// The default value (the ProgID) and Version are rewritten on every registration, so they follow
// the installed build. Autosearch and QuantityDecimal are reset to "0" and 1000. Every other
// setting keeps a value already there when its type matches.
constexpr DeviceValue kFiscalPrinterValues[] = {
    {"", Kind::Text, kProgId, 0, Refresh::Rewrite},
    {"Password", Kind::Text, "MNVK"},
    {"Port", Kind::Text, "USB"},
    {"Protocol", Kind::Text, "NONE"},
    {"CodePage", Kind::Text, "1251"},
    {"Debug", Kind::Integer, {}, 1},
    {"Timeout", Kind::Integer, {}, 5},
    {"BaudRate", Kind::Text, "57600"},
    {"Description", Kind::Text, kDescription},
    {"CharPerLine", Kind::Text, "40"},
    {"Service", Kind::ServicePath},
    {"Version", Kind::Text, interfaces::kDriverVersion, 0, Refresh::Rewrite},
    {"Autosearch", Kind::Text, "0", 0, Refresh::DeleteAndWrite},
    {"QuantityDecimal", Kind::Integer, {}, 1000, Refresh::DeleteAndWrite},
    {"PackageMode", Kind::Integer, {}, 1},
};

// The line display and the cash drawer share this table: only the ProgID and the service path.
constexpr DeviceValue kOtherDeviceValues[] = {
    {"", Kind::Text, kProgId, 0, Refresh::Rewrite},
    {"Service", Kind::ServicePath},
};

std::string zirokKey(std::string_view deviceClass) {
    return std::string(opos::kServiceOposKey) + "\\" + std::string(deviceClass) + "\\Zirok";
}

// Writing follows this order; removeDeviceKeys walks it backwards, so the fiscal printer key goes
// first.
const std::array kDeviceKeys = {
    DeviceKey{zirokKey("LineDisplay"), kOtherDeviceValues},
    DeviceKey{zirokKey("CashDrawer"), kOtherDeviceValues},
    DeviceKey{zirokKey("FiscalPrinter"), kFiscalPrinterValues},
};

RegistryType registryType(Kind kind) {
    return kind == Kind::Integer ? RegistryType::Integer : RegistryType::String;
}

// Example: "Timeout" is Integer with KeepIfSameType. An integer already present stays untouched. A
// string "5" is deleted and then written as the integer 5.
void apply(RegistryKey& key, const DeviceValue& value, std::u16string_view servicePath) {
    const RegistryType present = key.valueType(value.name);
    switch (value.refresh) {
        case Refresh::KeepIfSameType:
            if (present == registryType(value.kind)) return;
            if (present != RegistryType::Absent) key.deleteValue(value.name);
            break;
        case Refresh::DeleteAndWrite:
            if (present != RegistryType::Absent) key.deleteValue(value.name);
            break;
        case Refresh::Rewrite:
            break;
    }
    switch (value.kind) {
        case Kind::Text:
            key.writeString(value.name, value.text);
            break;
        case Kind::Integer:
            key.writeInteger(value.name, value.number);
            break;
        // The name is widened one char at a time, which keeps it intact only for ASCII names such
        // as "Service".
        case Kind::ServicePath:
            // Wide: a path may hold characters Windows-1251 lacks.
            key.writeString(std::u16string(value.name.begin(), value.name.end()), servicePath);
            break;
    }
}

}  // namespace

std::span<const DeviceKey> deviceKeys() {
    return kDeviceKeys;
}

void writeDeviceKeys(platform::RegistryStore& store, std::u16string_view servicePath) {
    for (const DeviceKey& device : kDeviceKeys) {
        auto key = store.createKey(RegistryHive::LocalMachine, device.path);
        // A key that cannot be created skips all its values; it is not a failure here.
        if (!key) continue;
        for (const DeviceValue& value : device.values) apply(*key, value, servicePath);
    }
}

bool removeDeviceKeys(platform::RegistryStore& store) {
    bool allGone = true;
    for (auto it = kDeviceKeys.rbegin(); it != kDeviceKeys.rend(); ++it) {
        // A key that is already absent counts as removed.
        if (store.keyExists(RegistryHive::LocalMachine, it->path) &&
            !store.deleteKey(RegistryHive::LocalMachine, it->path)) {
            allGone = false;
        }
    }
    return allGone;
}

}  // namespace zirok::registration
