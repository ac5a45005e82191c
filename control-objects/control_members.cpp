/*
 * Builds the method and property tables for each device class once, and answers member lookups
 * from them. build() puts Open and Close first, then goes through the class's MethodName list. For
 * each name it copies the parameters from the first interface that declares it, and numbers slots
 * and DISPIDs in list order. Properties are the common list followed by the class's own, with
 * DISPIDs counting up from kFirstPropertyId. tables() keeps both results in function-local
 * statics, so every lookup returns references and spans that stay valid. The same MethodName lists
 * also decide which service-object methods a release must answer, and which release brought a
 * method.
 */
#include "control-objects/control_members.hpp"

#include <stdexcept>
#include <vector>

#include "interfaces/opos_constants.hpp"
#include "interfaces/opos_release_members.hpp"

namespace zirok::controls {

namespace {

using enum interfaces::ParamKind;
using P = PropertySource;

// One entry of a class's method list. requiredServiceMethods and methodSinceMinor read sinceMinor
// and required, and build() uses only the name.
struct MethodName {
    std::string_view name;
    int sinceMinor;        // the OPOS release 1.n that brought it
    bool required = true;  // a service object of that release must answer it
};

// OPOS spellings; the service-object tables keep some historical ones
// ("PrintperiodicTotalsReport"), matched without regard to case.
constexpr MethodName kFiscalMethods[] = {
    {"CheckHealth", 0},
    {"ClaimDevice", 0},
    {"ReleaseDevice", 0},
    {"DirectIO", 0},
    {"ClearOutput", 0},
    {"ClearError", 0},
    {"BeginFiscalDocument", 0},
    {"BeginFiscalReceipt", 0},
    {"BeginFixedOutput", 0},
    {"BeginInsertion", 0},
    {"BeginItemList", 0},
    {"BeginNonFiscal", 0},
    {"BeginRemoval", 0},
    {"BeginTraining", 0},
    {"EndFiscalDocument", 0},
    {"EndFiscalReceipt", 0},
    {"EndFixedOutput", 0},
    {"EndInsertion", 0},
    {"EndItemList", 0},
    {"EndNonFiscal", 0},
    {"EndRemoval", 0},
    {"EndTraining", 0},
    {"GetData", 0},
    {"GetDate", 0},
    {"GetTotalizer", 0},
    {"GetVatEntry", 0},
    {"PrintDuplicateReceipt", 0},
    {"PrintFiscalDocumentLine", 0},
    {"PrintFixedOutput", 0},
    {"PrintNormal", 0},
    {"PrintPeriodicTotalsReport", 0},
    {"PrintPowerLossReport", 0},
    {"PrintRecItem", 0},
    {"PrintRecItemAdjustment", 0},
    {"PrintRecMessage", 0},
    {"PrintRecNotPaid", 0},
    {"PrintRecRefund", 0},
    {"PrintRecSubtotal", 0},
    {"PrintRecSubtotalAdjustment", 0},
    {"PrintRecTotal", 0},
    {"PrintRecVoid", 0},
    {"PrintRecVoidItem", 0},
    {"PrintReport", 0},
    {"PrintXReport", 0},
    {"PrintZReport", 0},
    {"ResetPrinter", 0},
    {"SetDate", 0},
    {"SetHeaderLine", 0},
    {"SetPOSID", 0},
    {"SetStoreFiscalID", 0},
    {"SetTrailerLine", 0},
    {"SetVatTable", 0},
    {"SetVatValue", 0},
    {"VerifyItem", 0},
    {"PrintRecCash", 6},
    {"PrintRecItemFuel", 6},
    {"PrintRecItemFuelVoid", 6},
    {"PrintRecPackageAdjustment", 6},
    {"PrintRecPackageAdjustVoid", 6},
    {"PrintRecRefundVoid", 6},
    {"PrintRecSubtotalAdjustVoid", 6},
    {"PrintRecTaxID", 6},
    {"SetCurrency", 6},
    {"ResetStatistics", 8},
    {"RetrieveStatistics", 8},
    {"UpdateStatistics", 8},
    {"CompareFirmwareVersion", 9},
    {"UpdateFirmware", 9},
    {"PrintRecItemVoid", 11},
    {"PrintRecItemAdjustmentVoid", 11},
    {"PrintRecItemRefund", 12},
    {"PrintRecItemRefundVoid", 12},
};

// The statistics and firmware entries marked false still become methods of the drawer's control
// interface through build(). requiredServiceMethods leaves them out at every release.
constexpr MethodName kDrawerMethods[] = {
    {"CheckHealth", 0},
    {"ClaimDevice", 0},
    {"ReleaseDevice", 0},
    {"DirectIO", 0},
    {"OpenDrawer", 0},
    {"WaitForDrawerClose", 0},
    {"ResetStatistics", 8, false},
    {"RetrieveStatistics", 8, false},
    {"UpdateStatistics", 8, false},
    {"CompareFirmwareVersion", 9, false},
    {"UpdateFirmware", 9, false},
};

// Every service object must answer these, whatever its class or release, and
// requiredServiceMethods lists them first. ClaimDevice, ReleaseDevice, CheckHealth and DirectIO
// are also required entries of both class lists, so they appear twice in its result.
constexpr std::string_view kServiceSide[] = {
    "OpenService",       "CloseService",      "GetPropertyNumber", "SetPropertyNumber",
    "GetPropertyString", "SetPropertyString", "COFreezeEvents",    "ClaimDevice",
    "ReleaseDevice",     "CheckHealth",       "DirectIO",
};

// Leaves dispid and sinceMinor at 0: build() assigns the dispid from the entry's position, and
// since() sets the release. Without a source argument, the value comes from the service object's
// accessors under `index`.
constexpr PropertyDesc common(std::string_view name, std::int32_t index, interfaces::ParamKind kind,
                              bool writable = false, PropertySource source = P::Service) {
    return {name, index, kind, writable, source, 0, 0};
}

// A property a later release brought: an older service object is not asked.
constexpr PropertyDesc since(int minor, PropertyDesc p) {
    // Takes the descriptor by value and returns the changed copy, so it can wrap common() inside a
    // constexpr array initialiser.
    p.sinceMinor = minor;
    return p;
}

// Placed first for both classes, so these 24 entries get DISPIDs 1000 to 1023 in the fiscal table
// and the drawer table alike. The first three pass index 0 because their sources are not read
// through the service object's accessors.
constexpr PropertyDesc kCommonProperties[] = {
    common("OpenResult", 0, Long, false, P::OpenResult),
    common("ControlObjectDescription", 0, BStr, false, P::Description),
    common("ControlObjectVersion", 0, Long, false, P::Version),
    common("FreezeEvents", pidx::FreezeEvents, Bool, true, P::FreezeEvents),
    // Not a member of the OPOS fiscal-printer and cash-drawer control
    // objects; kept for hosts that rely on it. The service object raises its
    // events to hosts that never write it while the device is enabled.
    common("DataEventEnabled", pidx::DataEventEnabled, Bool, true),
    common("State", pidx::State, Long, false, P::State),
    common("ResultCode", pidx::ResultCode, Long, false, P::ResultCode),
    common("ResultCodeExtended", pidx::ResultCodeExtended, Long),
    common("BinaryConversion", pidx::BinaryConversion, Long, true),
    common("CapPowerReporting", pidx::CapPowerReporting, Long),
    common("CheckHealthText", pidx::CheckHealthText, BStr),
    common("Claimed", pidx::Claimed, Bool),
    common("DeviceEnabled", pidx::DeviceEnabled, Bool, true),
    common("OutputID", pidx::OutputID, Long),
    common("PowerNotify", pidx::PowerNotify, Long, true),
    common("PowerState", pidx::PowerState, Long),
    common("ServiceObjectDescription", pidx::ServiceObjectDescription, BStr),
    common("ServiceObjectVersion", pidx::ServiceObjectVersion, Long),
    common("DeviceDescription", pidx::DeviceDescription, BStr),
    common("DeviceName", pidx::DeviceName, BStr),
    since(8, common("CapStatisticsReporting", pidx::CapStatisticsReporting, Bool)),
    since(8, common("CapUpdateStatistics", pidx::CapUpdateStatistics, Bool)),
    since(9, common("CapCompareFirmwareVersion", pidx::CapCompareFirmwareVersion, Bool)),
    since(9, common("CapUpdateFirmware", pidx::CapUpdateFirmware, Bool)),
};

// Appended after the common properties for the fiscal printer only. Each DISPID is 1000 plus the
// entry's position in the combined list, so inserting or reordering an entry here shifts the
// DISPID of every entry after it.
constexpr PropertyDesc kFiscalProperties[] = {
    common("AmountDecimalPlaces", pidx::FptrAmountDecimalPlaces, Long),
    common("AsyncMode", pidx::FptrAsyncMode, Bool, true),
    common("CheckTotal", pidx::FptrCheckTotal, Bool, true),
    common("CountryCode", pidx::FptrCountryCode, Long),
    common("CoverOpen", pidx::FptrCoverOpen, Bool),
    common("DayOpened", pidx::FptrDayOpened, Bool),
    common("DescriptionLength", pidx::FptrDescriptionLength, Long),
    common("DuplicateReceipt", pidx::FptrDuplicateReceipt, Bool, true),
    common("ErrorLevel", pidx::FptrErrorLevel, Long),
    common("ErrorOutID", pidx::FptrErrorOutID, Long),
    common("ErrorState", pidx::FptrErrorState, Long),
    common("ErrorStation", pidx::FptrErrorStation, Long),
    common("FlagWhenIdle", pidx::FptrFlagWhenIdle, Bool, true),
    common("JrnEmpty", pidx::FptrJrnEmpty, Bool),
    common("JrnNearEnd", pidx::FptrJrnNearEnd, Bool),
    common("MessageLength", pidx::FptrMessageLength, Long),
    common("NumHeaderLines", pidx::FptrNumHeaderLines, Long),
    common("NumTrailerLines", pidx::FptrNumTrailerLines, Long),
    common("NumVatRates", pidx::FptrNumVatRates, Long),
    common("PrinterState", pidx::FptrPrinterState, Long),
    common("QuantityDecimalPlaces", pidx::FptrQuantityDecimalPlaces, Long),
    common("QuantityLength", pidx::FptrQuantityLength, Long),
    common("RecEmpty", pidx::FptrRecEmpty, Bool),
    common("RecNearEnd", pidx::FptrRecNearEnd, Bool),
    common("RemainingFiscalMemory", pidx::FptrRemainingFiscalMemory, Long),
    common("SlpEmpty", pidx::FptrSlpEmpty, Bool),
    common("SlpNearEnd", pidx::FptrSlpNearEnd, Bool),
    common("SlipSelection", pidx::FptrSlipSelection, Long, true),
    common("TrainingModeActive", pidx::FptrTrainingModeActive, Bool),
    since(6, common("ActualCurrency", pidx::FptrActualCurrency, Long)),
    since(6, common("ContractorId", pidx::FptrContractorId, Long, true)),
    since(6, common("DateType", pidx::FptrDateType, Long, true)),
    since(6, common("FiscalReceiptStation", pidx::FptrFiscalReceiptStation, Long, true)),
    since(6, common("FiscalReceiptType", pidx::FptrFiscalReceiptType, Long, true)),
    since(6, common("MessageType", pidx::FptrMessageType, Long, true)),
    since(6, common("TotalizerType", pidx::FptrTotalizerType, Long, true)),
    common("ErrorString", pidx::FptrErrorString, BStr),
    common("PredefinedPaymentLines", pidx::FptrPredefinedPaymentLines, BStr),
    common("ReservedWord", pidx::FptrReservedWord, BStr),
    since(6, common("AdditionalHeader", pidx::FptrAdditionalHeader, BStr, true)),
    since(6, common("AdditionalTrailer", pidx::FptrAdditionalTrailer, BStr, true)),
    since(6, common("ChangeDue", pidx::FptrChangeDue, BStr, true)),
    since(6, common("PostLine", pidx::FptrPostLine, BStr, true)),
    since(6, common("PreLine", pidx::FptrPreLine, BStr, true)),
    common("CapAdditionalLines", pidx::FptrCapAdditionalLines, Bool),
    common("CapAmountAdjustment", pidx::FptrCapAmountAdjustment, Bool),
    common("CapAmountNotPaid", pidx::FptrCapAmountNotPaid, Bool),
    common("CapCheckTotal", pidx::FptrCapCheckTotal, Bool),
    common("CapCoverSensor", pidx::FptrCapCoverSensor, Bool),
    common("CapDoubleWidth", pidx::FptrCapDoubleWidth, Bool),
    common("CapDuplicateReceipt", pidx::FptrCapDuplicateReceipt, Bool),
    common("CapFixedOutput", pidx::FptrCapFixedOutput, Bool),
    common("CapHasVatTable", pidx::FptrCapHasVatTable, Bool),
    common("CapIndependentHeader", pidx::FptrCapIndependentHeader, Bool),
    common("CapItemList", pidx::FptrCapItemList, Bool),
    common("CapJrnEmptySensor", pidx::FptrCapJrnEmptySensor, Bool),
    common("CapJrnNearEndSensor", pidx::FptrCapJrnNearEndSensor, Bool),
    common("CapJrnPresent", pidx::FptrCapJrnPresent, Bool),
    common("CapNonFiscalMode", pidx::FptrCapNonFiscalMode, Bool),
    common("CapOrderAdjustmentFirst", pidx::FptrCapOrderAdjustmentFirst, Bool),
    common("CapPercentAdjustment", pidx::FptrCapPercentAdjustment, Bool),
    common("CapPositiveAdjustment", pidx::FptrCapPositiveAdjustment, Bool),
    common("CapPowerLossReport", pidx::FptrCapPowerLossReport, Bool),
    common("CapPredefinedPaymentLines", pidx::FptrCapPredefinedPaymentLines, Bool),
    common("CapReceiptNotPaid", pidx::FptrCapReceiptNotPaid, Bool),
    common("CapRecEmptySensor", pidx::FptrCapRecEmptySensor, Bool),
    common("CapRecNearEndSensor", pidx::FptrCapRecNearEndSensor, Bool),
    common("CapRecPresent", pidx::FptrCapRecPresent, Bool),
    common("CapRemainingFiscalMemory", pidx::FptrCapRemainingFiscalMemory, Bool),
    common("CapReservedWord", pidx::FptrCapReservedWord, Bool),
    common("CapSetHeader", pidx::FptrCapSetHeader, Bool),
    common("CapSetPOSID", pidx::FptrCapSetPOSID, Bool),
    common("CapSetStoreFiscalID", pidx::FptrCapSetStoreFiscalID, Bool),
    common("CapSetTrailer", pidx::FptrCapSetTrailer, Bool),
    common("CapSetVatTable", pidx::FptrCapSetVatTable, Bool),
    common("CapSlpEmptySensor", pidx::FptrCapSlpEmptySensor, Bool),
    common("CapSlpFiscalDocument", pidx::FptrCapSlpFiscalDocument, Bool),
    common("CapSlpFullSlip", pidx::FptrCapSlpFullSlip, Bool),
    common("CapSlpNearEndSensor", pidx::FptrCapSlpNearEndSensor, Bool),
    common("CapSlpPresent", pidx::FptrCapSlpPresent, Bool),
    common("CapSlpValidation", pidx::FptrCapSlpValidation, Bool),
    common("CapSubAmountAdjustment", pidx::FptrCapSubAmountAdjustment, Bool),
    common("CapSubPercentAdjustment", pidx::FptrCapSubPercentAdjustment, Bool),
    common("CapSubtotal", pidx::FptrCapSubtotal, Bool),
    common("CapTrainingMode", pidx::FptrCapTrainingMode, Bool),
    common("CapValidateJournal", pidx::FptrCapValidateJournal, Bool),
    common("CapXReport", pidx::FptrCapXReport, Bool),
    since(6, common("CapAdditionalHeader", pidx::FptrCapAdditionalHeader, Bool)),
    since(6, common("CapAdditionalTrailer", pidx::FptrCapAdditionalTrailer, Bool)),
    since(6, common("CapChangeDue", pidx::FptrCapChangeDue, Bool)),
    since(6, common("CapEmptyReceiptIsVoidable", pidx::FptrCapEmptyReceiptIsVoidable, Bool)),
    since(6, common("CapFiscalReceiptStation", pidx::FptrCapFiscalReceiptStation, Bool)),
    since(6, common("CapFiscalReceiptType", pidx::FptrCapFiscalReceiptType, Bool)),
    since(6, common("CapMultiContractor", pidx::FptrCapMultiContractor, Bool)),
    since(6, common("CapOnlyVoidLastItem", pidx::FptrCapOnlyVoidLastItem, Bool)),
    since(6, common("CapPackageAdjustment", pidx::FptrCapPackageAdjustment, Bool)),
    since(6, common("CapPostPreLine", pidx::FptrCapPostPreLine, Bool)),
    since(6, common("CapSetCurrency", pidx::FptrCapSetCurrency, Bool)),
    since(6, common("CapTotalizerType", pidx::FptrCapTotalizerType, Bool)),
    since(11,
          common("CapPositiveSubtotalAdjustment", pidx::FptrCapPositiveSubtotalAdjustment, Bool)),
};

// Appended after the 24 common entries for the cash drawer, so Enabled gets DISPID 1024 and
// CapStatusMultiDrawerDetect gets 1027.
constexpr PropertyDesc kDrawerProperties[] = {
    // The drawer's control object is hosted as a control, whose Enabled the
    // host switches; it is kept, and it changes nothing of the device.
    common("Enabled", 0, Bool, true, P::Enabled),
    common("CapStatus", pidx::CashCapStatus, Bool),
    common("DrawerOpened", pidx::CashDrawerOpened, Bool),
    since(5, common("CapStatusMultiDrawerDetect", pidx::CashCapStatusMultiDrawerDetect, Bool)),
};

// Method DISPIDs are slots counting from 1 up to the method count, so the two ranges stay apart
// while a class has fewer than 1000 methods.
constexpr platform::DispId kFirstPropertyId = 1000;

// methods is filled first and itf is then made from it; the entries of properties carry their
// assigned DISPIDs.
struct ClassTables {
    std::vector<interfaces::MethodDesc> methods;
    interfaces::InterfaceDesc itf;
    std::vector<PropertyDesc> properties;
};

// Throws std::logic_error if a listed method name is declared by none of the three interfaces
// searched.
ClassTables build(DeviceClass c) {
    const bool fiscal = c == DeviceClass::FiscalPrinter;
    const interfaces::InterfaceDesc& service =
        fiscal ? interfaces::svcFiscalInterface() : interfaces::cashDrawerInterface();
    ClassTables t;
    // Open and Close take slots and DISPIDs 1 and 2, ahead of every class method.
    t.methods.push_back(interfaces::method(1, 1, "Open", {interfaces::in("DeviceName", BStr)},
                                           interfaces::result("pRC", Long)));
    t.methods.push_back(interfaces::method(2, 2, "Close", {}, interfaces::result("pRC", Long)));
    // The class list fixes both which methods the control exposes and their order, and so their
    // DISPIDs.
    const std::span<const MethodName> names = fiscal ? std::span<const MethodName>(kFiscalMethods)
                                                     : std::span<const MethodName>(kDrawerMethods);
    for (const MethodName& n : names) {
        // A drawer's statistics and firmware methods have the shape the
        // fiscal interface gives them; members of later releases come from
        // their own table.
        const interfaces::MethodDesc* m = interfaces::findMethod(service, n.name);
        // Searched in order: the class's own service interface, then the fiscal one, then the
        // table of members brought by later releases. The first declaration found supplies the
        // shape.
        if (!m) m = interfaces::findMethod(interfaces::svcFiscalInterface(), n.name);
        if (!m) m = interfaces::findMethod(interfaces::kReleaseMembersInterface, n.name);
        // Raised during the first call of tables(), so a bad list entry surfaces on first use
        // rather than on a call to that method.
        if (!m) throw std::logic_error("no interface declares a control-object method");
        // The copy keeps the parameters and result found, but it takes the list's spelling, which
        // can differ in case from the interface's.
        interfaces::MethodDesc copy = *m;
        copy.name = n.name;
        // The slot is the position in t.methods plus one. For the fiscal printer, CheckHealth
        // comes right after Open and Close, so it gets 3 and ClaimDevice gets 4.
        copy.slot = copy.dispid = static_cast<int>(t.methods.size()) + 1;
        t.methods.push_back(copy);
    }
    // Made only after every method has its slot.
    t.itf = {fiscal ? "IOPOSFiscalPrinter" : "IOPOSCashDrawer", "", "", t.methods};
    t.properties.assign(std::begin(kCommonProperties), std::end(kCommonProperties));
    if (fiscal) {
        t.properties.insert(t.properties.end(), std::begin(kFiscalProperties),
                            std::end(kFiscalProperties));
    } else {
        t.properties.insert(t.properties.end(), std::begin(kDrawerProperties),
                            std::end(kDrawerProperties));
    }
    // For example, the fiscal printer's first own property, AmountDecimalPlaces, sits at position
    // 24 and gets DISPID 1024.
    for (std::size_t i = 0; i < t.properties.size(); ++i) {
        t.properties[i].dispid = kFirstPropertyId + static_cast<platform::DispId>(i);
    }
    return t;
}

// Both declarations run on the first call whatever c is, so one call builds both classes. Local
// static initialisation is synchronised by the language, and an exception from build() leaves a
// static unbuilt, to be tried again on the next call.
const ClassTables& tables(DeviceClass c) {
    static const ClassTables fiscal = build(DeviceClass::FiscalPrinter);
    static const ClassTables drawer = build(DeviceClass::CashDrawer);
    return c == DeviceClass::FiscalPrinter ? fiscal : drawer;
}

}  // namespace

// Any class other than FiscalPrinter is named CashDrawer.
std::string_view className(DeviceClass c) {
    return c == DeviceClass::FiscalPrinter ? "FiscalPrinter" : "CashDrawer";
}

const interfaces::InterfaceDesc& controlInterface(DeviceClass c) {
    return tables(c).itf;
}

std::span<const PropertyDesc> controlProperties(DeviceClass c) {
    return tables(c).properties;
}

// Linear search compared through platform::namesEqual. It returns the first matching entry, or
// null when none matches.
const PropertyDesc* findProperty(DeviceClass c, std::u16string_view name) {
    for (const PropertyDesc& p : controlProperties(c)) {
        if (platform::namesEqual(name, p.name)) return &p;
    }
    return nullptr;
}

// Maps a DISPID back by position: 1024 for the fiscal printer gives index 24, AmountDecimalPlaces.
// Ids below 1000 or past the last property give null.
const PropertyDesc* findProperty(DeviceClass c, platform::DispId id) {
    const auto props = controlProperties(c);
    const auto i = static_cast<std::size_t>(id - kFirstPropertyId);
    return id >= kFirstPropertyId && i < props.size() ? &props[i] : nullptr;
}

// For example, the fiscal printer at minor 6 gets the 11 service-side names, then every fiscal
// entry with sinceMinor 0 or 6, but not the release-8 statistics methods. The drawer gets the same
// six class entries at every minor.
std::vector<std::string_view> requiredServiceMethods(DeviceClass c, int minor) {
    std::vector<std::string_view> names(std::begin(kServiceSide), std::end(kServiceSide));
    const std::span<const MethodName> own = c == DeviceClass::FiscalPrinter
                                                ? std::span<const MethodName>(kFiscalMethods)
                                                : std::span<const MethodName>(kDrawerMethods);
    for (const MethodName& n : own) {
        if (n.required && n.sinceMinor <= minor) names.push_back(n.name);
    }
    return names;
}

// Compares with ==, so case matters. An unknown name returns 0, the same as a first-release
// method, and callers cannot tell the two apart from the result.
int methodSinceMinor(DeviceClass c, std::string_view name) {
    const std::span<const MethodName> own = c == DeviceClass::FiscalPrinter
                                                ? std::span<const MethodName>(kFiscalMethods)
                                                : std::span<const MethodName>(kDrawerMethods);
    for (const MethodName& n : own) {
        if (n.name == name) return n.sinceMinor;
    }
    return 0;
}

}  // namespace zirok::controls
