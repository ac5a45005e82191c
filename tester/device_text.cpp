/*
 * Holds one process-wide flag, on until a setting turns it off, that records whether the service
 * object converts Cyrillic itself. followCodePageOf sets it from the device's registry key. The
 * two conversion functions read it on every call, so texts go through the code-page conversion
 * only while the flag is off.
 */
#include "tester/device_text.hpp"

#include <exception>

#include "platform/registry.hpp"
#include "tester/code_pages.hpp"
#include "tester/device_tree.hpp"

namespace zirok::tester {

namespace {

// A function-local static, created true on first use and shared by every caller in the process.
bool& converts() {
    static bool on = true;
    return on;
}

}  // namespace

void followCodePageOf(const QString& device) {
    try {
        const auto key = platform::registry().openKey(
            platform::RegistryHive::LocalMachine,
            (QString::fromUtf16(kOposRoot) + QStringLiteral("\\FiscalPrinter\\") + device)
                .toStdU16String());
        // A missing key, or a CodePage value that is not a string, leaves the flag as it was.
        if (!key ||
            key->valueType(std::u16string_view(u"CodePage")) != platform::RegistryType::String) {
            return;
        }
        const std::u16string value = key->readString(std::u16string_view(u"CodePage"));
        // Only the exact strings "866" and "1251" change the flag; any other value keeps it.
        if (value == u"866") converts() = false;
        if (value == u"1251") converts() = true;
    } catch (const std::exception&) {
        // An unreadable key opens with the conversion as it was, as the
        // service object's does.
    }
}

bool serviceObjectConverts() {
    return converts();
}

QString toDeviceText(const QString& typed) {
    return converts() ? typed : Cp1251ToCp866(typed);
}

QString fromDeviceText(const QString& returned) {
    return converts() ? returned : Cp866ToCp1251(returned);
}

}  // namespace zirok::tester
