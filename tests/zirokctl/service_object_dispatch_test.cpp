// The service object behind its two dispatch interfaces, in process: every
// interface entry reaches a member of the right shape, both interfaces share
// one instance, the drawer refuses what it must, and failures inside a
// member come out as failed calls.
#include <gtest/gtest.h>

#include <memory>

#include "emulator_process.hpp"
#include "interfaces/zirok_identity.hpp"
#include "platform/registry.hpp"
#include "service-object/dispatch/member_table.hpp"
#include "service-object/dispatch/service_object.hpp"
#include "tests/interfaces/variant_printer.hpp"

namespace zirok::so::dispatch {
namespace {

using platform::AutomationError;
using platform::Currency;
using platform::Variant;
namespace hresult = platform::hresult;

// The member is resolved by name and then invoked as a method, the way an automation client would.
// An unknown name throws instead of invoking a bad id.
Variant call(platform::Dispatch& object, std::u16string_view name, std::vector<Variant> args) {
    const auto id = object.getIdsOfNames(name);
    if (!id) throw std::runtime_error("no such member");
    return object.invoke(*id, platform::kInvokeMethod, args);
}

// The result renders a shape as comparable text: each parameter's kind number, with "&" when it is
// by reference, then the result kind. For example, one by-reference parameter of kind 2 and result
// kind 3 give "(2& ) -> 3".
std::string nameOf(const MemberShape& shape) {
    std::string text = "(";
    for (const ParamShape& p : shape.params) {
        text += std::to_string(static_cast<int>(p.kind)) + (p.byRef ? "& " : " ");
    }
    return text + ") -> " + std::to_string(static_cast<int>(shape.result));
}

// Each member the service object declares must fit its entry; a later
// method group that declares a member of another shape fails here, not in a
// control object's call.
const MemberBinding* find(std::span<const MemberBinding> list, std::string_view name) {
    // This is a linear search that returns the first binding with a matching name, or nullptr when
    // there is none.
    for (const MemberBinding& b : list) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

TEST(ServiceObjectDispatch, EveryEntryIsBoundAndDeclaredMembersFitTheirEntries) {
    const struct {
        const interfaces::InterfaceDesc& itf;
        std::span<const MemberBinding> own;
    } interfaces[] = {
        {interfaces::fiscalInterface(), {}},
        {interfaces::drawerInterface(), drawerOwnBindings()},
    };
    // Every method of each interface must resolve. The interface's own bindings are searched first
    // and the shared fiscal ones second, so a drawer binding takes precedence over a fiscal
    // binding of the same name.
    for (const auto& [itf, own] : interfaces) {
        for (const MethodDesc& m : itf.methods) {
            SCOPED_TRACE(std::string(itf.name) + "." + std::string(m.name));
            const MemberBinding* bound = find(own, m.name);
            if (!bound) bound = find(fiscalBindings(), m.name);
            ASSERT_NE(bound, nullptr);
            // When shape() gives no value, only the binding's presence is checked.
            if (const auto shape = bound->shape(nullptr)) {
                EXPECT_EQ(nameOf(*shape), nameOf(expectedShape(m)));
            }
        }
    }
    // Tying the table's size to the interface's method count keeps the fiscal table in step with
    // the interface.
    EXPECT_EQ(fiscalBindings().size(), interfaces::fiscalInterface().methods.size());
}

class ServiceObjectCalls : public ::testing::Test {
  protected:
    // Members are built in declaration order, so the temporary home exists before the object is
    // created, and the object exists before either interface is queried from it.
    testing::TempZirokHome home_;
    std::shared_ptr<ServiceObject> object_ = ServiceObject::create();
    std::shared_ptr<platform::Dispatch> fiscal_ = object_->queryInterface("ISOZirok");
    std::shared_ptr<platform::Dispatch> drawer_ = object_->queryInterface("IDrawer");
};

TEST_F(ServiceObjectCalls, BothInterfacesReachOneInstance) {
    // A value set through one interface reads back through the other, which shows the two share
    // state.
    call(*fiscal_, u"SetPropertyNumber", {Variant(16020), Variant(9)});
    EXPECT_EQ(call(*drawer_, u"GetPropertyNumber", {Variant(16020)}), Variant(9));

    // COFreezeEvents answers through its trailing pRC, on either interface.
    Variant rc(-5);
    // The rc value starts at -5, so reading 0 afterwards proves the call wrote its code through
    // the reference; the call's own result is empty.
    EXPECT_EQ(call(*drawer_, u"COFreezeEvents", {Variant(true), Variant::byRef(rc)}), Variant());
    EXPECT_EQ(rc, Variant(0));
    EXPECT_EQ(call(*fiscal_, u"GetPropertyNumber", {Variant(4)}), Variant(-1));
}

TEST_F(ServiceObjectCalls, TheDrawerRefusesClearInputAndDirectIO) {
    Variant data(7);
    Variant obj(8);
    // The refused call must leave both by-reference arguments untouched, still 7 and 8.
    EXPECT_EQ(call(*drawer_, u"DirectIO", {Variant(1), Variant::byRef(data), Variant::byRef(obj)}),
              Variant(106));
    EXPECT_EQ(data, Variant(7));
    EXPECT_EQ(obj, Variant(8));
    // After the refusal, its code 106 and its message stay readable as properties.
    EXPECT_EQ(call(*drawer_, u"GetPropertyNumber", {Variant(6)}), Variant(106));
    EXPECT_EQ(call(*drawer_, u"GetPropertyString", {Variant(1016001)}),
              Variant(u"Ошибка DirectIO. Не верные параметры вызова"));

    // The error is cleared first, so the 106 read after ClearInput comes from ClearInput itself.
    call(*fiscal_, u"ClearError", {});
    EXPECT_EQ(call(*drawer_, u"ClearInput", {}), Variant(106));
    EXPECT_EQ(call(*drawer_, u"GetPropertyNumber", {Variant(6)}), Variant(106));

    // The fiscal ClearInput has no result: its refusal comes back in pRC.
    Variant rc(0);
    EXPECT_EQ(call(*fiscal_, u"ClearInput", {Variant::byRef(rc)}), Variant());
    EXPECT_EQ(rc, Variant(106));
}

// The fiscal DirectIO reaches the vendor commands, its in-and-out arguments
// read and written back through their references.
TEST_F(ServiceObjectCalls, TheFiscalDirectIOReachesTheVendorCommands) {
    Variant data(0);
    Variant text(std::u16string(u"before"));
    EXPECT_EQ(
        call(*fiscal_, u"DirectIO", {Variant(204), Variant::byRef(data), Variant::byRef(text)}),
        Variant(0));
    // Command 204 writes its text back through the reference, replacing "before".
    EXPECT_EQ(text, Variant(u"3.9.3.14"));
    Variant mode(9);
    EXPECT_EQ(
        call(*fiscal_, u"DirectIO", {Variant(217), Variant::byRef(mode), Variant::byRef(text)}),
        Variant(106));
    EXPECT_EQ(call(*fiscal_, u"GetPropertyString", {Variant(1016001)}),
              Variant(u"Некорректный параметр системы налогообложения"));
}

TEST_F(ServiceObjectCalls, AMemberThatThrowsFailsTheCallWithItsMessage) {
    auto key =
        platform::registry().createKey(platform::RegistryHive::LocalMachine,
                                       "SOFTWARE\\OLEforRetail\\ServiceOPOS\\FiscalPrinter\\Zirok");
    ASSERT_TRUE(key);
    // An integer is stored where ClaimDevice reads a string, so the member throws. The call must
    // then fail with hresult kException, carrying the exception's message as its text.
    key->writeInteger("Autosearch", 1);  // read as a string by ClaimDevice
    try {
        call(*fiscal_, u"ClaimDevice", {Variant(1000)});
        FAIL() << "ClaimDevice succeeded";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.code(), hresult::kException);
        EXPECT_STREQ(e.what(), "Invalid data type for 'Autosearch'");
    }
}

// The marshalling itself, on a member of every parameter kind.
struct Probe {
    // Probe has one parameter of each kind, by value and by reference, so both the argument
    // conversion and the write-back are exercised.
    std::int32_t Sale(const std::u16string& name, std::int64_t price, bool flag,
                      std::int64_t& total, std::u16string& note, std::int32_t& count) {
        total = price * 2;
        note = name + u"!";
        count += flag ? 1 : 0;
        return 42;
    }
    void Set(std::int32_t value) { last = value; }
    std::int32_t last = 0;
};

TEST(MemberBinding, ArgumentsGoInAndOutParametersComeBack) {
    using interfaces::ParamKind;
    constexpr MethodDesc sale = interfaces::method(
        1, 1, "Sale",
        {interfaces::in("Name", ParamKind::BStr), interfaces::in("Price", ParamKind::Currency),
         interfaces::in("Flag", ParamKind::Bool), interfaces::out("Total", ParamKind::Currency),
         interfaces::out("Note", ParamKind::BStr), interfaces::out("Count", ParamKind::Long)},
        interfaces::result("Value", ParamKind::Long));
    // The shape deduced from the C++ signature must render the same as the one built from the
    // descriptor.
    EXPECT_EQ(nameOf(shapeOf(&Probe::Sale)), nameOf(expectedShape(sale)));

    Probe probe;
    Variant total(Currency{0});
    Variant note(u"");
    Variant count(4);
    std::vector<Variant> args{Variant(u"Хлеб"),     Variant(Currency{12345}),
                              Variant(true),        Variant::byRef(total),
                              Variant::byRef(note), Variant::byRef(count)};
    // Trace: price Currency 12345 doubled is 24690, "Хлеб" gains "!", and count goes from 4 to 5
    // because flag is true. Each result must come back through its reference.
    EXPECT_EQ(callMember(probe, &Probe::Sale, sale, args), Variant(42));
    EXPECT_EQ(total, Variant(Currency{24690}));
    EXPECT_EQ(note, Variant(u"Хлеб!"));
    EXPECT_EQ(count, Variant(5));

    constexpr MethodDesc set =
        interfaces::method(2, 2, "Set", {interfaces::in("Value", ParamKind::Long)});
    std::vector<Variant> setArgs{Variant(17)};
    // A void member yields an empty Variant, and its argument still reaches the member.
    EXPECT_EQ(callMember(probe, &Probe::Set, set, setArgs), Variant());
    EXPECT_EQ(probe.last, 17);
}

}  // namespace
}  // namespace zirok::so::dispatch
