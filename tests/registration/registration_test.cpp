// Self-registration against a scratch registry store: what a fresh
// registration writes, what a repeated one keeps and resets, and what
// removal takes away.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "interfaces/zirok_identity.hpp"
#include "platform/registry.hpp"
#include "registration/com_class_keys.hpp"
#include "registration/server_registration.hpp"

namespace zirok::registration {
namespace {

using platform::RegistryData;
using platform::RegistryHive;
using platform::RegistryType;
namespace hresult = platform::hresult;

constexpr auto kMachine = RegistryHive::LocalMachine;
constexpr char16_t kServer[] = u"/opt/zirok/lib/libzirok.so";
// Device keys registration creates, one per device class; each one's values are checked and
// removal must delete them.
constexpr char16_t kFiscalPrinter[] = u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok";
constexpr char16_t kCashDrawer[] = u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\Zirok";
constexpr char16_t kLineDisplay[] = u"SOFTWARE\\OLEforRetail\\ServiceOPOS\\LineDisplay\\Zirok";
constexpr char16_t kClassId[] = u"{9FB2EC68-3ACF-4E58-8A99-2078CE32879A}";

// Builds REG_SZ bytes as the store holds them: UTF-16 code units low byte first plus a two-byte
// terminator, so u"AB" becomes 41 00 42 00 00 00.
RegistryData text(std::u16string_view value) {
    RegistryData data{platform::kRegSz, {}};
    for (char16_t c : value) {
        data.bytes += static_cast<char>(c & 0xFF);
        data.bytes += static_cast<char>(c >> 8);
    }
    data.bytes.append(2, '\0');
    return data;
}

// REG_DWORD bytes, least significant first: 5 becomes 05 00 00 00.
RegistryData integer(std::uint32_t value) {
    RegistryData data{platform::kRegDword, {}};
    for (int i = 0; i < 4; ++i) data.bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    return data;
}

// A binary value, used as a user value of a type registration does not expect.
RegistryData binary(std::string bytes) {
    return {platform::kRegBinary, std::move(bytes)};
}

// home_ is declared before store_, so the scratch home exists before the store is opened and
// outlives it.
class Registration : public ::testing::Test {
  protected:
    // Opens a machine-hive key read-write; a missing key fails the test with its path printed.
    platform::RegistryKey key(std::u16string_view path) {
        auto k = store_.openKey(kMachine, path, platform::RegistryAccess::ReadWrite);
        EXPECT_TRUE(k.has_value()) << std::string(path.begin(), path.end());
        return *k;
    }
    std::optional<RegistryData> value(std::u16string_view path, std::u16string_view name) {
        return key(path).readData(name);
    }

    testing::TempZirokHome home_;
    platform::RegistryStore store_ = platform::registry();
};

struct Expected {
    std::u16string name;
    RegistryData data;
};

// A host resolves the ProgID to the class id, then the class id to the server path; the
// InprocServer32 key must hold only its default value.
TEST_F(Registration, FreshRegistrationWritesTheClassAndTheThreeDeviceKeys) {
    ASSERT_EQ(registerServer(kServer), hresult::kOk);

    // The path a host follows: ProgID -> class id -> server, with no threading model.
    EXPECT_EQ(classIdOfProgId(store_, u"Zirok.SOZirok"), kClassId);
    EXPECT_EQ(inprocServerPath(store_, kClassId), kServer);
    EXPECT_EQ(key(u"SOFTWARE\\Classes\\CLSID\\{9FB2EC68-3ACF-4E58-8A99-2078CE32879A}"
                  u"\\InprocServer32")
                  .valueNames(),
              std::vector<std::u16string>{u""});

    // Types count in the match: numeric-looking settings such as BaudRate and CharPerLine are
    // text, while Debug, Timeout, QuantityDecimal and PackageMode are DWORDs. The names are
    // compared afterwards as one list, so the key must hold exactly these, in this order.
    const std::vector<Expected> fiscalPrinter = {
        {u"", text(u"Zirok.SOZirok")},
        {u"Password", text(u"MNVK")},
        {u"Port", text(u"USB")},
        {u"Protocol", text(u"NONE")},
        {u"CodePage", text(u"1251")},
        {u"Debug", integer(1)},
        {u"Timeout", integer(5)},
        {u"BaudRate", text(u"57600")},
        {u"Description", text(u"Фискальный регистратор ZIROK")},
        {u"CharPerLine", text(u"40")},
        {u"Service", text(kServer)},
        {u"Version", text(u"3.9.3.14")},
        {u"Autosearch", text(u"0")},
        {u"QuantityDecimal", integer(1000)},
        {u"PackageMode", integer(1)},
    };
    // The cash drawer and line display keys get only the ProgID as default value and the server
    // path.
    const std::vector<Expected> otherDevice = {
        {u"", text(u"Zirok.SOZirok")},
        {u"Service", text(kServer)},
    };
    const std::pair<const char16_t*, const std::vector<Expected>*> devices[] = {
        {kFiscalPrinter, &fiscalPrinter},
        {kCashDrawer, &otherDevice},
        {kLineDisplay, &otherDevice},
    };
    for (const auto& [path, values] : devices) {
        std::vector<std::u16string> names;
        for (const Expected& e : *values) {
            names.push_back(e.name);
            EXPECT_EQ(value(path, e.name), e.data) << std::string(e.name.begin(), e.name.end());
        }
        // No value names beyond the listed ones are allowed.
        EXPECT_EQ(key(path).valueNames(), names);
    }
}

// Cases run in order on the same key, each writing a user value and registering again. A value of
// the expected type survives (Timeout 10, Port COM3, Service, Debug 0), one of the wrong type is
// put back to its default (Timeout as text returns to 5), and the default value, Version,
// Autosearch and QuantityDecimal are reset whatever their type.
TEST_F(Registration, RepeatedRegistrationKeepsUserValuesOfTheRightTypeAndResetsTheRest) {
    ASSERT_EQ(registerServer(kServer), hresult::kOk);
    const std::u16string pays = kFiscalPrinter + std::u16string(u"\\Pays");
    // A subkey value that must survive every re-registration, showing registration leaves subkeys
    // alone.
    store_.createKey(kMachine, pays)->writeInteger(u"Наличные", 0);
    struct Case {
        std::u16string name;
        RegistryData user;
        RegistryData after;
    };
    const Case cases[] = {
        {u"Timeout", integer(10), integer(10)},
        {u"Timeout", text(u"10"), integer(5)},
        {u"Port", text(u"COM3"), text(u"COM3")},
        {u"Port", integer(3), text(u"USB")},
        {u"Debug", integer(0), integer(0)},
        {u"Description", binary("\x01\x02"), text(u"Фискальный регистратор ZIROK")},
        {u"Service", text(u"/usr/lib/other.so"), text(u"/usr/lib/other.so")},
        {u"", text(u"Other.Object"), text(u"Zirok.SOZirok")},
        {u"Version", text(u"1.0.0.0"), text(u"3.9.3.14")},
        {u"Autosearch", text(u"1"), text(u"0")},
        {u"Autosearch", integer(1), text(u"0")},
        {u"QuantityDecimal", integer(3), integer(1000)},
        {u"QuantityDecimal", text(u"3"), integer(1000)},
        {u"AutoZ", integer(1), integer(1)},  // not registration's: never touched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        // Overwrites whatever the previous case left, so Port first keeps COM3 and then loses the
        // integer 3 to USB.
        key(kFiscalPrinter).writeData(c.name, c.user);
        ASSERT_EQ(registerServer(kServer), hresult::kOk);
        EXPECT_EQ(value(kFiscalPrinter, c.name), c.after);
        EXPECT_EQ(value(pays, u"Наличные"), integer(0));
    }
    // Other device keys still hold the ProgID after all the re-registrations.
    EXPECT_EQ(value(kCashDrawer, u""), text(u"Zirok.SOZirok"));
}

TEST_F(Registration, RemovalDeletesTheDeviceKeysWithTheirSubkeysAndTheClass) {
    ASSERT_EQ(registerServer(kServer), hresult::kOk);
    // A nested subkey under the fiscal printer key checks that removal deletes whole subtrees, not
    // only empty keys.
    const std::u16string discounts = kFiscalPrinter + std::u16string(u"\\Discounts\\3");
    ASSERT_TRUE(store_.createKey(kMachine, discounts));

    EXPECT_EQ(unregisterServer(), hresult::kOk);
    for (const char16_t* path : {kFiscalPrinter, kCashDrawer, kLineDisplay}) {
        EXPECT_FALSE(store_.keyExists(kMachine, std::u16string_view(path)));
    }
    EXPECT_FALSE(store_.keyExists(kMachine, discounts));
    // With the ProgID gone, the class id lookup finds nothing.
    EXPECT_FALSE(classIdOfProgId(store_, u"Zirok.SOZirok"));
    EXPECT_FALSE(
        store_.keyExists(kMachine, u"SOFTWARE\\Classes\\CLSID\\" + std::u16string(kClassId)));
    EXPECT_FALSE(store_.keyExists(kMachine,
                                  u"SOFTWARE\\Classes\\TypeLib\\"
                                  u"{29A21E25-1A11-4199-8D79-1747C1BE03F5}"));

    // Nothing left to remove is no failure.
    EXPECT_EQ(unregisterServer(), hresult::kOk);
}

// Both builds registered on a 64-bit system, each in its own view: removing
// either leaves the other's applications the whole way from the device key
// to their own server and type library; removing the second leaves nothing.
TEST_F(Registration, RemovingOneWordSizeLeavesTheOtherRegisteredAndTheLastLeavesNothing) {
    using platform::RegistryView;
    // Ends in a backslash so appending win64 or win32 gives each build's own type-library key,
    // whose default value is that build's server path.
    constexpr char16_t kTypeLib[] =
        u"SOFTWARE\\Classes\\TypeLib\\{29A21E25-1A11-4199-8D79-1747C1BE03F5}\\1.0\\0\\";
    struct Build {
        RegistryView view;
        std::u16string server;
        std::u16string platform;
    };
    const Build builds[] = {{RegistryView::Bits64, u"C:\\Zirok\\x64\\Zirok.dll", u"win64"},
                            {RegistryView::Bits32, u"C:\\Zirok\\x86\\Zirok.dll", u"win32"}};
    // Runs twice, removing the 64-bit build first and then the 32-bit one first; both are
    // registered afresh at the start of each round, since each round ends with nothing registered.
    for (const auto& [first, second] :
         {std::pair(builds[0], builds[1]), std::pair(builds[1], builds[0])}) {
        SCOPED_TRACE(std::string(first.platform.begin(), first.platform.end()) + " removed first");
        for (const Build& b : builds)
            ASSERT_EQ(registerServer(store_.inView(b.view), b.server), hresult::kOk);

        ASSERT_EQ(unregisterServer(store_.inView(first.view)), hresult::kOk);
        // Views of the same store, one per build.
        const platform::RegistryStore gone = store_.inView(first.view);
        const platform::RegistryStore kept = store_.inView(second.view);
        EXPECT_FALSE(gone.keyExists(kMachine, std::u16string_view(kFiscalPrinter)));
        EXPECT_FALSE(inprocServerPath(gone, kClassId));
        EXPECT_FALSE(gone.keyExists(kMachine, kTypeLib + first.platform));
        // What the other build's control object follows to open the device.
        const auto device = kept.openKey(kMachine, std::u16string_view(kFiscalPrinter));
        ASSERT_TRUE(device);
        // Follows the kept build's chain: device key default value as ProgID, then class id, then
        // server, which must still be that build's own path.
        const auto classId = classIdOfProgId(kept, device->readString(std::u16string_view()));
        ASSERT_TRUE(classId);
        EXPECT_EQ(inprocServerPath(kept, *classId), second.server);
        EXPECT_EQ(
            kept.openKey(kMachine, kTypeLib + second.platform)->readString(std::u16string_view()),
            second.server);

        ASSERT_EQ(unregisterServer(kept), hresult::kOk);
        // Only the empty folders above the keys stay.
        const std::string left = store_.exportRegText();
        // After the last removal the exported text may hold no braced id and no Zirok name, so
        // only the empty parent keys remain.
        EXPECT_EQ(left.find('{'), std::string::npos) << left;
        EXPECT_EQ(left.find("Zirok"), std::string::npos) << left;
    }
}

// A store that takes no writes must not be reported as registered, nor as
// cleanly removed.
TEST_F(Registration, AStoreThatCannotBeWrittenFailsBothWays) {
    ASSERT_EQ(registerServer(kServer), hresult::kOk);
    // The hive's lock is a path beside its file in the scratch home; it is removed first so a
    // directory can take its place.
    const std::filesystem::path lock =
        home_.path() + "/registry/" + platform::hiveName(kMachine) + ".reg.lock";
    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);  // no writer can take the lock now

    // Removal is tried while the keys exist, so failing to write gives kFail and the keys stay,
    // unlike the kOk of having nothing to remove; registering again fails the same way.
    EXPECT_EQ(unregisterServer(), hresult::kFail);
    EXPECT_TRUE(store_.keyExists(kMachine, std::u16string_view(kFiscalPrinter)));
    EXPECT_EQ(registerServer(kServer), hresult::kFail);
}

}  // namespace
}  // namespace zirok::registration
