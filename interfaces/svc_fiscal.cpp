// The SvcFiscal type library: the fiscal-printer and cash-drawer
// service-object interfaces. Member names keep their historical spelling
// ("PrintperiodicTotalsReport", "DocumenType"): callers bind to them as
// they are.
#include "interfaces/interface_table.hpp"
#include "interfaces/svc_fiscal_methods.hpp"

namespace zirok::interfaces {

namespace {

constexpr InterfaceDesc kSvcFiscal{
    "ISvcFiscal",
    "{8F82426B-F673-40A1-8617-AB3DE8AB73E4}",
    "Dispatch interface for SvcFiscal Object",
    kSvcFiscalMethods,
};

constexpr InterfaceDesc kCashDrawer{
    "ISO_OPOSCashDrawer",
    "{D5F8F442-FB2F-4D02-9641-6FE0DC108FED}",
    "",
    kCashDrawerMethods,
};

constexpr const InterfaceDesc* kInterfaces[] = {&kSvcFiscal, &kCashDrawer};

constexpr ClassDesc kClasses[] = {
    {"SvcFiscal", "{95C4D100-65C0-4E4F-9C82-2D3C58C3BD20}", "SvcFiscal Object", &kSvcFiscal, true},
    // Declared, but the library has no factory for it.
    {"SO_OPOSCashDrawer", "{2F686734-E392-4BCF-8270-29A6D485FCDE}", "SO_OPOSCashDrawer Object",
     &kCashDrawer, false},
};

constexpr TypeLibraryDesc kLibrary{
    "SvcFiscal", "SvcFiscal Library", "{930B18A3-4119-4D8C-B9C7-9A231F341EE9}", 1, 0, kInterfaces,
    kClasses,
};

}  // namespace

const TypeLibraryDesc& svcFiscalLibrary() {
    return kLibrary;
}
const InterfaceDesc& svcFiscalInterface() {
    return kSvcFiscal;
}
const InterfaceDesc& cashDrawerInterface() {
    return kCashDrawer;
}

}  // namespace zirok::interfaces
