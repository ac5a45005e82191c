/*
 * Gathers the integer constants that the service object and its hosts exchange, each a
 * compile-time int32 grouped in a namespace. These cover result and extended result codes, open
 * results, state, error-event and printer-state values, and property indexes, plus the registry
 * path under which OPOS lists its devices. A host and the service object agree only through these
 * numbers, so changing one value breaks agreement with any host built against the published set.
 * Within each group the values form contiguous runs, and the groups keep apart by range.
 */
#pragma once
// The published OPOS constant values, shared by the service object and its hosts.
#include <cstdint>
#include <string_view>

namespace zirok {

namespace opos {
// The local-machine key below which OPOS keeps its devices: one key per
// device class, and under it one per logical device.
inline constexpr std::string_view kServiceOposKey = "SOFTWARE\\OLEforRetail\\ServiceOPOS";

// SUCCESS is 0, and the error codes run without gaps from E_CLOSED at 101 to E_EXTENDED at 114.
inline constexpr std::int32_t SUCCESS = 0;
inline constexpr std::int32_t E_CLOSED = 101;
inline constexpr std::int32_t E_CLAIMED = 102;
inline constexpr std::int32_t E_NOTCLAIMED = 103;
inline constexpr std::int32_t E_NOSERVICE = 104;
inline constexpr std::int32_t E_DISABLED = 105;
inline constexpr std::int32_t E_ILLEGAL = 106;
inline constexpr std::int32_t E_NOHARDWARE = 107;
inline constexpr std::int32_t E_OFFLINE = 108;
inline constexpr std::int32_t E_NOEXIST = 109;
inline constexpr std::int32_t E_EXISTS = 110;
inline constexpr std::int32_t E_FAILURE = 111;
inline constexpr std::int32_t E_TIMEOUT = 112;
inline constexpr std::int32_t E_BUSY = 113;
inline constexpr std::int32_t E_EXTENDED = 114;

// State values run from S_CLOSED at 1 to S_ERROR at 4.
inline constexpr std::int32_t S_CLOSED = 1;
inline constexpr std::int32_t S_IDLE = 2;
inline constexpr std::int32_t S_BUSY = 3;
inline constexpr std::int32_t S_ERROR = 4;

// CH_ values take 1 to 3.
inline constexpr std::int32_t CH_INTERNAL = 1;
inline constexpr std::int32_t CH_EXTERNAL = 2;
inline constexpr std::int32_t CH_INTERACTIVE = 3;

// OpenResult: which step of a control object's Open failed.
inline constexpr std::int32_t OR_ALREADYOPEN = 301;
// Open results run without gaps from 301 to 307.
inline constexpr std::int32_t OR_REGBADNAME = 302;
inline constexpr std::int32_t OR_REGPROGID = 303;
inline constexpr std::int32_t OR_CREATE = 304;
inline constexpr std::int32_t OR_BADIF = 305;
inline constexpr std::int32_t OR_FAILEDOPEN = 306;
inline constexpr std::int32_t OR_BADVERSION = 307;
// ... and the service object's own reasons.
inline constexpr std::int32_t ORS_NOPORT = 401;
inline constexpr std::int32_t ORS_NOTSUPPORTED = 402;
inline constexpr std::int32_t ORS_CONFIG = 403;
inline constexpr std::int32_t ORS_SPECIFIC = 450;

// Error event loci and responses.
inline constexpr std::int32_t EL_OUTPUT = 1;
// Loci take 1 to 3 and responses 11 to 13, so a locus and a response never share a value.
inline constexpr std::int32_t EL_INPUT = 2;
inline constexpr std::int32_t EL_INPUT_DATA = 3;
inline constexpr std::int32_t ER_RETRY = 11;
inline constexpr std::int32_t ER_CLEAR = 12;
inline constexpr std::int32_t ER_CONTINUEINPUT = 13;
}  // namespace opos

namespace efptr {
// The efptr codes start at 201, above the 101 to 114 common range, and run without gaps to 224, so
// they cannot be mistaken for a common result code.
inline constexpr std::int32_t COVER_OPEN = 201;
inline constexpr std::int32_t JRN_EMPTY = 202;
inline constexpr std::int32_t REC_EMPTY = 203;
inline constexpr std::int32_t SLP_EMPTY = 204;
inline constexpr std::int32_t SLP_FORM = 205;
inline constexpr std::int32_t MISSING_DEVICES = 206;
inline constexpr std::int32_t WRONG_STATE = 207;
inline constexpr std::int32_t TECHNICAL_ASSISTANCE = 208;
inline constexpr std::int32_t CLOCK_ERROR = 209;
inline constexpr std::int32_t FISCAL_MEMORY_FULL = 210;
inline constexpr std::int32_t FISCAL_MEMORY_DISCONNECTED = 211;
inline constexpr std::int32_t FISCAL_TOTALS_ERROR = 212;
inline constexpr std::int32_t BAD_ITEM_QUANTITY = 213;
inline constexpr std::int32_t BAD_ITEM_AMOUNT = 214;
inline constexpr std::int32_t BAD_ITEM_DESCRIPTION = 215;
inline constexpr std::int32_t RECEIPT_TOTAL_OVERFLOW = 216;
inline constexpr std::int32_t BAD_VAT = 217;
inline constexpr std::int32_t BAD_PRICE = 218;
inline constexpr std::int32_t BAD_DATE = 219;
inline constexpr std::int32_t NEGATIVE_TOTAL = 220;
inline constexpr std::int32_t WORD_NOT_ALLOWED = 221;
inline constexpr std::int32_t BAD_LENGTH = 222;
inline constexpr std::int32_t MISSING_SET_CURRENCY = 223;
inline constexpr std::int32_t DAY_END_REQUIRED = 224;
}  // namespace efptr

namespace fptr {
// Printer states.
inline constexpr std::int32_t PS_MONITOR = 1;
// Printer states run without gaps from PS_MONITOR at 1 to PS_REPORT at 10.
inline constexpr std::int32_t PS_FISCAL_RECEIPT = 2;
inline constexpr std::int32_t PS_FISCAL_RECEIPT_TOTAL = 3;
inline constexpr std::int32_t PS_FISCAL_RECEIPT_ENDING = 4;
inline constexpr std::int32_t PS_FISCAL_DOCUMENT = 5;
inline constexpr std::int32_t PS_FIXED_OUTPUT = 6;
inline constexpr std::int32_t PS_ITEM_LIST = 7;
inline constexpr std::int32_t PS_LOCKED = 8;
inline constexpr std::int32_t PS_NONFISCAL = 9;
inline constexpr std::int32_t PS_REPORT = 10;
// Error levels.
inline constexpr std::int32_t EL_NONE = 1;
// These EL_ names share their prefix with the opos error loci, and opos::EL_OUTPUT and
// fptr::EL_NONE are both 1, so only the namespace qualifier tells them apart.
inline constexpr std::int32_t EL_RECOVERABLE = 2;
inline constexpr std::int32_t EL_FATAL = 3;
inline constexpr std::int32_t EL_BLOCKED = 4;
}  // namespace fptr

// Property indexes.
namespace pidx {
// Common indexes run from 1 to 14. The Cap entries start at 501 and the group from CheckHealthText
// at 1000001, so each group keeps its own range.
inline constexpr std::int32_t Claimed = 1;
inline constexpr std::int32_t DataEventEnabled = 2;
inline constexpr std::int32_t DeviceEnabled = 3;
inline constexpr std::int32_t FreezeEvents = 4;
inline constexpr std::int32_t OutputID = 5;
inline constexpr std::int32_t ResultCode = 6;
inline constexpr std::int32_t ResultCodeExtended = 7;
inline constexpr std::int32_t ServiceObjectVersion = 8;
inline constexpr std::int32_t State = 9;
inline constexpr std::int32_t AutoDisable = 10;
inline constexpr std::int32_t BinaryConversion = 11;
inline constexpr std::int32_t DataCount = 12;
inline constexpr std::int32_t PowerNotify = 13;
inline constexpr std::int32_t PowerState = 14;
// Each Cap index here is 500 above the first common index: 1 plus 500 gives 501.
inline constexpr std::int32_t CapPowerReporting = 501;
inline constexpr std::int32_t CapStatisticsReporting = 502;
inline constexpr std::int32_t CapUpdateStatistics = 503;
inline constexpr std::int32_t CapCompareFirmwareVersion = 504;
inline constexpr std::int32_t CapUpdateFirmware = 505;
inline constexpr std::int32_t CheckHealthText = 1000001;
inline constexpr std::int32_t DeviceDescription = 1000002;
inline constexpr std::int32_t DeviceName = 1000003;
inline constexpr std::int32_t ServiceObjectDescription = 1000004;

// Cash drawer indexes keep the same spacing: 1001 for the property and 1501 onward for its Cap
// entries, 500 apart as 1 and 501 are.
inline constexpr std::int32_t CashDrawerOpened = 1001;
inline constexpr std::int32_t CashCapStatus = 1501;
inline constexpr std::int32_t CashCapStatusMultiDrawerDetect = 1502;

// Adds a number to the 16000 base. For example, Fptr(20) gives 16020, the value of
// FptrPrinterState, and Fptr(501) gives 16501, the value of FptrCapAdditionalLines.
inline constexpr std::int32_t Fptr(std::int32_t n) {
    return 16000 + n;
}
// Each listed Fptr index equals Fptr of its offset. Properties run from 16001 to 16036 and must
// stay equal to what Fptr returns for the same offset.
inline constexpr std::int32_t FptrAmountDecimalPlaces = 16001;
inline constexpr std::int32_t FptrAsyncMode = 16002;
inline constexpr std::int32_t FptrCheckTotal = 16003;
inline constexpr std::int32_t FptrCountryCode = 16004;
inline constexpr std::int32_t FptrCoverOpen = 16005;
inline constexpr std::int32_t FptrDayOpened = 16006;
inline constexpr std::int32_t FptrDescriptionLength = 16007;
inline constexpr std::int32_t FptrDuplicateReceipt = 16008;
inline constexpr std::int32_t FptrErrorLevel = 16009;
inline constexpr std::int32_t FptrErrorOutID = 16010;
inline constexpr std::int32_t FptrErrorState = 16011;
inline constexpr std::int32_t FptrErrorStation = 16012;
inline constexpr std::int32_t FptrFlagWhenIdle = 16013;
inline constexpr std::int32_t FptrJrnEmpty = 16014;
inline constexpr std::int32_t FptrJrnNearEnd = 16015;
inline constexpr std::int32_t FptrMessageLength = 16016;
inline constexpr std::int32_t FptrNumHeaderLines = 16017;
inline constexpr std::int32_t FptrNumTrailerLines = 16018;
inline constexpr std::int32_t FptrNumVatRates = 16019;
inline constexpr std::int32_t FptrPrinterState = 16020;
inline constexpr std::int32_t FptrQuantityDecimalPlaces = 16021;
inline constexpr std::int32_t FptrQuantityLength = 16022;
inline constexpr std::int32_t FptrRecEmpty = 16023;
inline constexpr std::int32_t FptrRecNearEnd = 16024;
inline constexpr std::int32_t FptrRemainingFiscalMemory = 16025;
inline constexpr std::int32_t FptrSlpEmpty = 16026;
inline constexpr std::int32_t FptrSlpNearEnd = 16027;
inline constexpr std::int32_t FptrSlipSelection = 16028;
inline constexpr std::int32_t FptrTrainingModeActive = 16029;
inline constexpr std::int32_t FptrActualCurrency = 16030;
inline constexpr std::int32_t FptrContractorId = 16031;
inline constexpr std::int32_t FptrDateType = 16032;
inline constexpr std::int32_t FptrFiscalReceiptStation = 16033;
inline constexpr std::int32_t FptrFiscalReceiptType = 16034;
inline constexpr std::int32_t FptrMessageType = 16035;
inline constexpr std::int32_t FptrTotalizerType = 16036;
// Cap entries begin 500 above the first Fptr property, at 16501, and run without gaps to 16556,
// matching the common 501 and the cash drawer's 1501.
inline constexpr std::int32_t FptrCapAdditionalLines = 16501;
inline constexpr std::int32_t FptrCapAmountAdjustment = 16502;
inline constexpr std::int32_t FptrCapAmountNotPaid = 16503;
inline constexpr std::int32_t FptrCapCheckTotal = 16504;
inline constexpr std::int32_t FptrCapCoverSensor = 16505;
inline constexpr std::int32_t FptrCapDoubleWidth = 16506;
inline constexpr std::int32_t FptrCapDuplicateReceipt = 16507;
inline constexpr std::int32_t FptrCapFixedOutput = 16508;
inline constexpr std::int32_t FptrCapHasVatTable = 16509;
inline constexpr std::int32_t FptrCapIndependentHeader = 16510;
inline constexpr std::int32_t FptrCapItemList = 16511;
inline constexpr std::int32_t FptrCapJrnEmptySensor = 16512;
inline constexpr std::int32_t FptrCapJrnNearEndSensor = 16513;
inline constexpr std::int32_t FptrCapJrnPresent = 16514;
inline constexpr std::int32_t FptrCapNonFiscalMode = 16515;
inline constexpr std::int32_t FptrCapOrderAdjustmentFirst = 16516;
inline constexpr std::int32_t FptrCapPercentAdjustment = 16517;
inline constexpr std::int32_t FptrCapPositiveAdjustment = 16518;
inline constexpr std::int32_t FptrCapPowerLossReport = 16519;
inline constexpr std::int32_t FptrCapPredefinedPaymentLines = 16520;
inline constexpr std::int32_t FptrCapReceiptNotPaid = 16521;
inline constexpr std::int32_t FptrCapRecEmptySensor = 16522;
inline constexpr std::int32_t FptrCapRecNearEndSensor = 16523;
inline constexpr std::int32_t FptrCapRecPresent = 16524;
inline constexpr std::int32_t FptrCapRemainingFiscalMemory = 16525;
inline constexpr std::int32_t FptrCapReservedWord = 16526;
inline constexpr std::int32_t FptrCapSetHeader = 16527;
inline constexpr std::int32_t FptrCapSetPOSID = 16528;
inline constexpr std::int32_t FptrCapSetStoreFiscalID = 16529;
inline constexpr std::int32_t FptrCapSetTrailer = 16530;
inline constexpr std::int32_t FptrCapSetVatTable = 16531;
inline constexpr std::int32_t FptrCapSlpEmptySensor = 16532;
inline constexpr std::int32_t FptrCapSlpFiscalDocument = 16533;
inline constexpr std::int32_t FptrCapSlpFullSlip = 16534;
inline constexpr std::int32_t FptrCapSlpNearEndSensor = 16535;
inline constexpr std::int32_t FptrCapSlpPresent = 16536;
inline constexpr std::int32_t FptrCapSlpValidation = 16537;
inline constexpr std::int32_t FptrCapSubAmountAdjustment = 16538;
inline constexpr std::int32_t FptrCapSubPercentAdjustment = 16539;
inline constexpr std::int32_t FptrCapSubtotal = 16540;
inline constexpr std::int32_t FptrCapTrainingMode = 16541;
inline constexpr std::int32_t FptrCapValidateJournal = 16542;
inline constexpr std::int32_t FptrCapXReport = 16543;
inline constexpr std::int32_t FptrCapAdditionalHeader = 16544;
inline constexpr std::int32_t FptrCapAdditionalTrailer = 16545;
inline constexpr std::int32_t FptrCapChangeDue = 16546;
inline constexpr std::int32_t FptrCapEmptyReceiptIsVoidable = 16547;
inline constexpr std::int32_t FptrCapFiscalReceiptStation = 16548;
inline constexpr std::int32_t FptrCapFiscalReceiptType = 16549;
inline constexpr std::int32_t FptrCapMultiContractor = 16550;
inline constexpr std::int32_t FptrCapOnlyVoidLastItem = 16551;
inline constexpr std::int32_t FptrCapPackageAdjustment = 16552;
inline constexpr std::int32_t FptrCapPostPreLine = 16553;
inline constexpr std::int32_t FptrCapSetCurrency = 16554;
inline constexpr std::int32_t FptrCapTotalizerType = 16555;
inline constexpr std::int32_t FptrCapPositiveSubtotalAdjustment = 16556;

// These add 1000000 to the Fptr range, as CheckHealthText at 1000001 does over the common one.
// FptrErrorString is 1000000 plus 16001, and the run ends at 1016008.
inline constexpr std::int32_t FptrErrorString = 1016001;
inline constexpr std::int32_t FptrPredefinedPaymentLines = 1016002;
inline constexpr std::int32_t FptrReservedWord = 1016003;
inline constexpr std::int32_t FptrAdditionalHeader = 1016004;
inline constexpr std::int32_t FptrAdditionalTrailer = 1016005;
inline constexpr std::int32_t FptrChangeDue = 1016006;
inline constexpr std::int32_t FptrPostLine = 1016007;
inline constexpr std::int32_t FptrPreLine = 1016008;
}  // namespace pidx

}  // namespace zirok
