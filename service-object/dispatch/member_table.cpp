#include "service-object/dispatch/member_table.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "interfaces/svc_fiscal_methods.hpp"
#include "platform/windows1251_literal.hpp"

namespace zirok::so::dispatch {

namespace {

constexpr platform::Windows1251Literal kDrawerDirectIOText{
    u8"Ошибка DirectIO. Не верные параметры вызова"};

// A deliberately unsupported entry refuses as not supported, with the
// result where the entry expects it.
Variant notImplemented(TSOZirok& so, const MethodDesc& m, std::vector<Variant>& args) {
    const std::int32_t rc = so.notSupported();
    if (m.hasResult()) {
        return m.result.kind == ParamKind::Long ? Variant(rc)
                                                : interfaces::zeroValue(m.result.kind);
    }
    if (resultThroughLastOut(m)) args.back().store(Variant(rc));
    return {};
}

Variant bindingFault(TSOZirok&, const MethodDesc& m, std::vector<Variant>&) {
    throw std::logic_error(std::string(m.name) +
                           " is bound to a service-object member of another shape");
}

// The TSOZirok members that serve the fiscal interface's entries of the
// same name. A new method group adds its member here; the checks below stop
// the build while an entry has no member of its shape.
// clang-format off
#define ZIROK_FISCAL_MEMBERS(X) \
    X(BeginFiscalDocument) \
    X(BeginFiscalReceipt) \
    X(BeginFixedOutput) \
    X(BeginInsertion) \
    X(BeginItemList) \
    X(BeginNonFiscal) \
    X(BeginRemoval) \
    X(BeginTraining) \
    X(CheckHealth) \
    X(ClaimDevice) \
    X(ClearError) \
    X(ClearOutput) \
    X(CloseService) \
    X(CompareFirmwareVersion) \
    X(DirectIO) \
    X(EndFiscalDocument) \
    X(EndFiscalReceipt) \
    X(EndFixedOutput) \
    X(EndInsertion) \
    X(EndItemList) \
    X(EndNonFiscal) \
    X(EndRemoval) \
    X(EndTraining) \
    X(GetData) \
    X(GetDate) \
    X(GetPropertyString) \
    X(GetTotalizer) \
    X(GetVatEntry) \
    X(OpenService) \
    X(PrintDuplicateReceipt) \
    X(PrintFiscalDocumentLine) \
    X(PrintFixedOutput) \
    X(PrintNormal) \
    X(PrintperiodicTotalsReport) \
    X(PrintPowerLossReport) \
    X(PrintRecCash) \
    X(PrintRecItem) \
    X(PrintRecItemAdjustment) \
    X(PrintRecItemFuel) \
    X(PrintRecItemFuelVoid) \
    X(PrintRecNotPaid) \
    X(PrintRecPackageAdjustment) \
    X(PrintRecPackageAdjustVoid) \
    X(PrintRecRefund) \
    X(PrintRecRefundVoid) \
    X(PrintRecSubtotal) \
    X(PrintRecSubtotalAdjustment) \
    X(PrintRecSubtotalAdjustVoid) \
    X(PrintrecTaxID) \
    X(PrintRecTotal) \
    X(PrintRecVoid) \
    X(PrintRecVoidItem) \
    X(PrintReport) \
    X(PrintXReport) \
    X(PrintZReport) \
    X(ReleaseDevice) \
    X(ResetPrinter) \
    X(ResetStatistics) \
    X(RetrieveStatistics) \
    X(SetCurrency) \
    X(SetDate) \
    X(SetHeaderLine) \
    X(SetPOSID) \
    X(SetStoreFiscalID) \
    X(SetTrailerLine) \
    X(SetVatTable) \
    X(SetVatValue) \
    X(UpdateFirmware) \
    X(UpdateStatistics) \
    X(VerifyItem) \
    X(ClearInput) \
    X(COFreezeEvents) \
    X(SetPropertyNumber) \
    X(SetPropertyString) \
    X(PrintRecMessage) \
    X(OpenDrawer) \
    X(WaitForDrawerClose)
// clang-format on

#define ZIROK_MEMBER(Name)                                                  \
    MemberBinding{                                                          \
        #Name,                                                              \
        [](TSOZirok& so, const MethodDesc& m, std::vector<Variant>& args) { \
            return callMember(so, &TSOZirok::Name, m, args);                \
        },                                                                  \
        [](TSOZirok*) -> std::optional<MemberShape> { return shapeOf(&TSOZirok::Name); }},
#define ZIROK_MEMBER_SHAPE(Name) NamedShape{#Name, fixedShapeOf<decltype(&TSOZirok::Name)>()},

// GetPropertyNumber also takes what the caller left in its result; a
// dispatch caller leaves nothing there, so it is 0.
constexpr FixedShape kGetPropertyNumberShape{
    {ParamShape{ParamKind::Long, false}}, 1, ParamKind::Long};
const MemberBinding kGetPropertyNumber{
    "GetPropertyNumber",
    [](TSOZirok& so, const MethodDesc&, std::vector<Variant>& args) -> Variant {
        return Variant(so.GetPropertyNumber(args[0].asInt(), 0));
    },
    [](TSOZirok*) -> std::optional<MemberShape> {
        return MemberShape{{{ParamKind::Long, false}}, ParamKind::Long};
    },
};

const MemberBinding kFiscal[] = {ZIROK_FISCAL_MEMBERS(ZIROK_MEMBER) kGetPropertyNumber};

struct NamedShape {
    std::string_view name;
    FixedShape shape;
};

constexpr NamedShape kFiscalShapes[] = {
    ZIROK_FISCAL_MEMBERS(ZIROK_MEMBER_SHAPE){"GetPropertyNumber", kGetPropertyNumberShape}};

#undef ZIROK_MEMBER_SHAPE
#undef ZIROK_MEMBER
#undef ZIROK_FISCAL_MEMBERS

// Fiscal entries the service object deliberately does not serve: they
// answer as not supported. None at present; an entry moves here only on
// purpose, never by a member going missing.
constexpr std::array<std::string_view, 0> kFiscalUnsupported{};

const MemberBinding kDrawerOwn[] = {
    {"ClearInput",
     [](TSOZirok& so, const MethodDesc&, std::vector<Variant>&) -> Variant {
         return Variant(so.notSupported());
     },
     [](TSOZirok*) -> std::optional<MemberShape> {
         return MemberShape{{}, ParamKind::Long};
     }},
    {"DirectIO",
     [](TSOZirok& so, const MethodDesc&, std::vector<Variant>&) -> Variant {
         return Variant(so.notSupported(std::string(kDrawerDirectIOText.view())));
     },
     [](TSOZirok*) -> std::optional<MemberShape> {
         return MemberShape{
             {{ParamKind::Long, false}, {ParamKind::Long, true}, {ParamKind::Long, true}},
             ParamKind::Long};
     }},
};

// The drawer's own entries, as the two above are shaped.
constexpr NamedShape kDrawerOwnShapes[] = {
    {"ClearInput", {{}, 0, ParamKind::Long}},
    {"DirectIO",
     {{ParamShape{ParamKind::Long, false}, ParamShape{ParamKind::Long, true},
       ParamShape{ParamKind::Long, true}},
      3,
      ParamKind::Long}},
};

constexpr const NamedShape* findShape(std::span<const NamedShape> shapes, std::string_view name) {
    for (const NamedShape& s : shapes) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// The first entry of `methods` that neither has a member of its shape (its
// interface's own first, then the fiscal members) nor stands on the list
// of deliberately unsupported entries; empty when every entry is served.
consteval std::string_view firstUnservedEntry(std::span<const MethodDesc> methods,
                                              std::span<const NamedShape> own,
                                              std::span<const std::string_view> unsupported) {
    for (const MethodDesc& m : methods) {
        const bool declined =
            std::find(unsupported.begin(), unsupported.end(), m.name) != unsupported.end();
        const NamedShape* bound = findShape(own, m.name);
        if (!bound) bound = findShape(kFiscalShapes, m.name);
        if (declined == (bound != nullptr)) return m.name;
        if (bound && !(bound->shape == expectedFixedShape(m))) return m.name;
    }
    return {};
}

static_assert(firstUnservedEntry(interfaces::kSvcFiscalMethods, {}, kFiscalUnsupported).empty(),
              "an ISvcFiscal entry has no TSOZirok member of its shape");
static_assert(firstUnservedEntry(interfaces::kCashDrawerMethods, kDrawerOwnShapes, {}).empty(),
              "an ISO_OPOSCashDrawer entry has no member of its shape");

const MemberBinding* find(std::span<const MemberBinding> bindings, std::string_view name) {
    for (const MemberBinding& b : bindings) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

}  // namespace

std::span<const MemberBinding> fiscalBindings() {
    return kFiscal;
}
std::span<const MemberBinding> drawerOwnBindings() {
    return kDrawerOwn;
}

std::vector<MemberCall> bindInterface(const interfaces::InterfaceDesc& itf,
                                      std::span<const MemberBinding> own) {
    std::vector<MemberCall> calls;
    calls.reserve(itf.methods.size());
    for (const MethodDesc& m : itf.methods) {
        const MemberBinding* b = find(own, m.name);
        if (!b) b = find(fiscalBindings(), m.name);
        if (!b) {
            calls.push_back(&notImplemented);
            continue;
        }
        const auto shape = b->shape(nullptr);
        calls.push_back(!shape || *shape == expectedShape(m) ? b->call : &bindingFault);
    }
    return calls;
}

}  // namespace zirok::so::dispatch
