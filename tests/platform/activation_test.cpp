// Activation from the class store: each way creation fails, class objects
// registered by the process, and event connections.
#include "platform/activation.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "emulator_process.hpp"
#include "platform/inproc_server.h"
#include "platform/late_binding.hpp"
#include "platform/registry.hpp"
#include "platform/unicode_text.hpp"

namespace zirok {
namespace {

using platform::AutomationError;
using platform::Variant;
namespace hresult = platform::hresult;

// Creates the key below SOFTWARE\Classes in the machine hive and writes value into it. An ASSERT
// failure here returns only from this helper, so the calling test keeps running.
void setDefault(const std::u16string& path, std::u16string_view value) {
    auto key = platform::registry().createKey(platform::RegistryHive::LocalMachine,
                                              u"SOFTWARE\\Classes\\" + path);
    ASSERT_TRUE(key);
    key->writeString(std::u16string_view(), value);
}

// Runs action and turns a thrown AutomationError into its code, or into kOk when nothing was
// thrown. Any other exception still escapes to the test.
platform::HResult failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AutomationError& e) {
        return e.code();
    }
    return hresult::kOk;
}

// An object raising one event: Advise and Unadvise as connection points on
// POSIX answer them, and a member that raises.
class Source final : public platform::Dispatch {
  public:
    // Only "Fire" has an id, 1. Every other name finds nothing, which callMethod reports as
    // kUnknownName in the last test.
    std::optional<platform::DispId> getIdsOfNames(std::u16string_view name) const override {
        if (platform::namesEqual(name, "Fire")) return 1;
        return std::nullopt;
    }
    // Advise keeps the sink passed as the first argument and hands back the cookie 42. Unadvise
    // checks that the same cookie comes back and drops the sink. Member 1 calls the sink's member
    // 5 with the single argument 7, and does nothing while no sink is connected.
    Variant invoke(platform::DispId id, unsigned, std::vector<Variant>& args) override {
        if (id == platform::inproc::kDispIdAdvise) {
            sink = args.at(0).asDispatch();
            return Variant(42);
        }
        if (id == platform::inproc::kDispIdUnadvise) {
            EXPECT_EQ(args.at(0), Variant(42));
            sink.reset();
            return {};
        }
        if (id == 1 && sink) {
            std::vector<Variant> event{Variant(7)};
            sink->invoke(5, platform::kInvokeMethod, event);
        }
        return {};
    }
    std::shared_ptr<platform::Dispatch> sink;
};

// A sink that records each call as "id:first argument", so member 5 called with 7 shows as "5:7".
class Counter final : public platform::Dispatch {
  public:
    std::optional<platform::DispId> getIdsOfNames(std::u16string_view) const override {
        return std::nullopt;
    }
    Variant invoke(platform::DispId id, unsigned, std::vector<Variant>& args) override {
        // Negative ids are refused with kMemberNotFound instead of being recorded.
        if (id < 0) throw AutomationError(hresult::kMemberNotFound, "no such member");
        calls.push_back(std::to_string(id) + ":" + std::to_string(args.at(0).asInt()));
        return {};
    }
    std::vector<std::string> calls;
};

TEST(Activation, EachFailingStepHasItsCode) {
    testing::TempZirokHome home;
    // Each failure gets its own registry entry. No.Server has a class id without InprocServer32,
    // and Bad.Path names a library that does not exist. No.Factory names a library that loads but
    // offers no factory. Zirok.Current reaches Zirok.SOZirok only through its CurVer.
    setDefault(u"No.Server\\CLSID", u"{00000000-0000-0000-0000-0000000000A1}");
    setDefault(u"Bad.Path\\CLSID", u"{00000000-0000-0000-0000-0000000000A2}");
    setDefault(u"CLSID\\{00000000-0000-0000-0000-0000000000A2}\\InprocServer32",
               u"/nonexistent/x.so");
    setDefault(u"No.Factory\\CLSID", u"{00000000-0000-0000-0000-0000000000A3}");
    setDefault(u"CLSID\\{00000000-0000-0000-0000-0000000000A3}\\InprocServer32",
               platform::utf8ToWide(testing::binaryFolder() + "libquillog.so").value());
    setDefault(u"Zirok.SOZirok\\CLSID", u"{9FB2EC68-3ACF-4E58-8A99-2078CE32879A}");
    setDefault(u"CLSID\\{9FB2EC68-3ACF-4E58-8A99-2078CE32879A}\\InprocServer32",
               platform::utf8ToWide(testing::binaryFolder() + "libzirok.so").value());
    setDefault(u"Zirok.Current\\CurVer", u"Zirok.SOZirok");

    const struct {
        const char* what;
        std::u16string name;
        const char* itf;
        platform::HResult code;
    } cases[] = {
        {"an unregistered ProgID", u"Nobody.Here", "IDispatch", hresult::kBadClassString},
        {"a class id without a server", u"{00000000-0000-0000-0000-0000000000A0}", "IDispatch",
         hresult::kClassNotRegistered},
        {"a ProgID whose class has no server", u"No.Server", "IDispatch",
         hresult::kClassNotRegistered},
        {"a server that does not load", u"Bad.Path", "IDispatch", hresult::kServerLoadFailed},
        {"a library without a factory", u"No.Factory", "IDispatch", hresult::kServerLoadFailed},
        {"an interface the object lacks", u"Zirok.SOZirok", "INothing", hresult::kNoInterface},
        {"the service object", u"Zirok.SOZirok", "IDispatch", hresult::kOk},
        {"the service object through CurVer, by a lower-case class id", u"Zirok.Current", "IDrawer",
         hresult::kOk},
        {"the service object by its class id", u"{9fb2ec68-3acf-4e58-8a99-2078ce32879a}", "IDrawer",
         hresult::kOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // memberId runs after creation, so a case counts as kOk only if the created object also
        // resolves OpenService. The first step that throws decides the code.
        EXPECT_EQ(failureOf([&] {
                      auto object = platform::createObject(c.name, c.itf);
                      platform::memberId(*object, u"OpenService");
                  }),
                  c.code);
    }
}

TEST(Activation, AClassObjectOfTheProcessComesFirstWhileRegistered) {
    testing::TempZirokHome home;
    const std::u16string id = u"{00000000-0000-0000-0000-0000000000B1}";
    auto source = std::make_shared<Source>();
    {
        // The factory hands back source only for IDispatch and nullptr for any other interface,
        // which createObject turns into kNoInterface.
        auto registration = platform::registerClassObject(id, [&](std::string_view itf) {
            return itf == "IDispatch" ? std::static_pointer_cast<platform::Dispatch>(source)
                                      : nullptr;
        });
        // While the registration lives, createObject returns the very object the factory gave.
        EXPECT_EQ(platform::createObject(id), source);
        EXPECT_EQ(failureOf([&] { platform::createObject(id, "IOther"); }), hresult::kNoInterface);
    }
    // The registration ended with the block and the id has no registry entry, so activation now
    // fails with kClassNotRegistered.
    EXPECT_EQ(failureOf([&] { platform::createObject(id); }), hresult::kClassNotRegistered);
}

TEST(Activation, AConnectedSinkHearsTheEventsUntilItIsDisconnected) {
    auto source = std::make_shared<Source>();
    auto counter = std::make_shared<Counter>();
    // connectEvents advises source with counter, so source->sink holds counter until the
    // connection is destroyed.
    auto connection = platform::connectEvents(source, counter);
    platform::callMethod(*source, u"Fire");
    EXPECT_EQ(counter->calls, std::vector<std::string>{"5:7"});
    // Destroying the connection sends Unadvise with the cookie 42 from Advise, which clears the
    // sink. The second Fire then reaches no one, and the count stays at 1.
    connection.reset();
    EXPECT_FALSE(source->sink);
    platform::callMethod(*source, u"Fire");
    EXPECT_EQ(counter->calls.size(), 1u);

    // With the roles swapped, the source is Counter, which keeps no sink, and connecting fails
    // with kNoConnection.
    EXPECT_EQ(failureOf([&] { platform::connectEvents(counter, source); }), hresult::kNoConnection);
    EXPECT_EQ(failureOf([&] { platform::callMethod(*source, u"Nothing"); }), hresult::kUnknownName);
}

}  // namespace
}  // namespace zirok
