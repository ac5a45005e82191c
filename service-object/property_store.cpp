/*
 * Keeps every numeric and string property of one service object in flat slots, finding an OPOS
 * index's slot by subtracting the first index of its range. Numbers live in two vectors and
 * strings in a four-slot array and a vector. Reads outside the ranges give 0 or a shared empty
 * string, and writes there do nothing. The constructor sizes the containers and then calls reset,
 * which clears every slot and then lays down the creation-time values from the table and three
 * description strings.
 */
#include "service-object/property_store.hpp"

#include <algorithm>
#include <utility>

#include "interfaces/opos_constants.hpp"

namespace zirok::so {

namespace {

// Inclusive ranges; each container holds last − first + 1 slots, e.g. 16555 − 1001 + 1 = 15555
// device numbers and 1016008 − 1001001 + 1 = 15008 device strings.
constexpr std::int32_t kCommonFirst = 1;
constexpr std::int32_t kCommonLast = 503;
constexpr std::int32_t kDeviceFirst = 1001;
constexpr std::int32_t kDeviceLast = 16555;
constexpr std::int32_t kCommonStringFirst = 1000001;
constexpr std::int32_t kCommonStringLast = 1000004;
constexpr std::int32_t kDeviceStringFirst = 1001001;
constexpr std::int32_t kDeviceStringLast = 1016008;

// One creation-time value, paired with the index reset writes it to.
struct NumberReset {
    std::int32_t index;
    std::int32_t value;
};

// What a freshly created device reports: the fixed geometry of the register
// and the capabilities the driver implements.
constexpr NumberReset kNumberResets[] = {
    {pidx::ServiceObjectVersion, 1010000},
    {pidx::State, opos::S_IDLE},
    // Applications format amounts with it; the register counts in kopecks.
    {pidx::FptrAmountDecimalPlaces, 2},
    {pidx::FptrDescriptionLength, 40},
    {pidx::FptrErrorLevel, fptr::EL_NONE},
    {pidx::FptrMessageLength, 40},
    {pidx::FptrNumHeaderLines, 4},
    {pidx::FptrNumTrailerLines, 5},
    {pidx::FptrNumVatRates, 6},
    {pidx::FptrQuantityDecimalPlaces, 3},
    {pidx::FptrQuantityLength, 7},
    {pidx::FptrActualCurrency, 9},        // roubles
    {pidx::FptrDateType, 4},              // the register's clock
    {pidx::FptrFiscalReceiptStation, 1},  // receipt station
    {pidx::FptrFiscalReceiptType, 4},     // sales
    {pidx::FptrMessageType, 24},          // free text
    {pidx::FptrTotalizerType, 2},         // day totals
    {pidx::FptrCheckTotal, 1},            // the application's totals compared
    {pidx::FptrCapCheckTotal, 1},
    {pidx::Fptr(501), 1},  // CapAdditionalLines
    {pidx::Fptr(509), 1},  // CapHasVatTable
    {pidx::Fptr(520), 1},  // CapPredefinedPaymentLines
    {pidx::Fptr(522), 1},  // CapRecEmptySensor
    {pidx::Fptr(523), 0},  // CapRecNearEndSensor
    {pidx::Fptr(524), 1},  // CapRecPresent
    {pidx::Fptr(525), 1},  // CapRemainingFiscalMemory
    {pidx::Fptr(527), 1},  // CapSetHeader
    {pidx::Fptr(528), 1},  // CapSetPOSID
    {pidx::Fptr(529), 1},  // CapSetStoreFiscalID
    {pidx::Fptr(530), 1},  // CapSetTrailer
    {pidx::Fptr(531), 0},  // CapSetVatTable
    {pidx::Fptr(538), 1},  // CapSubAmountAdjustment
    {pidx::Fptr(539), 0},  // CapSubPercentAdjustment
    {pidx::Fptr(540), 1},  // CapSubtotal
    {pidx::Fptr(543), 1},  // CapXReport
    {pidx::Fptr(544), 1},  // CapAdditionalHeader
    {pidx::Fptr(545), 0},  // CapAdditionalTrailer
    {pidx::Fptr(546), 1},  // CapChangeDue
    {pidx::Fptr(549), 1},  // CapFiscalReceiptType
    {pidx::Fptr(553), 1},  // CapPostPreLine
    {pidx::Fptr(555), 1},  // CapTotalizerType
};

}  // namespace

// commonStrings_ needs no sizing here: its array already has the four slots of 1000001..1000004.
PropertyStore::PropertyStore()
    : common_(kCommonLast - kCommonFirst + 1),
      device_(kDeviceLast - kDeviceFirst + 1),
      deviceStrings_(kDeviceStringLast - kDeviceStringFirst + 1) {
    // Sizing alone leaves zeros; reset adds the table values, so a new store reads exactly like a
    // reset one.
    reset();
}

void PropertyStore::reset() {
    // Clearing first means any value written since creation and absent from the table goes back to
    // 0, not to what it last held.
    std::fill(common_.begin(), common_.end(), 0);
    std::fill(device_.begin(), device_.end(), 0);
    for (auto& text : commonStrings_) text.clear();
    for (auto& text : deviceStrings_) text.clear();

    // Goes through setNumber in table order, so an entry outside both ranges is dropped and a
    // repeated index keeps its last value.
    for (const auto& [index, value] : kNumberResets) setNumber(index, value);
    setString(pidx::DeviceDescription, u"ZIROK OPOS Driver");
    setString(pidx::DeviceName, u"Zirok");
    setString(pidx::ServiceObjectDescription, u"Service Object for ZIROK");
}

// The same ranges that number and setNumber accept, so a true answer means a read or write reaches
// a real slot.
bool PropertyStore::isNumberIndex(std::int32_t index) {
    return (index >= kCommonFirst && index <= kCommonLast) ||
           (index >= kDeviceFirst && index <= kDeviceLast);
}

bool PropertyStore::isStringIndex(std::int32_t index) {
    return (index >= kCommonStringFirst && index <= kCommonStringLast) ||
           (index >= kDeviceStringFirst && index <= kDeviceStringLast);
}

std::int32_t PropertyStore::number(std::int32_t index) const {
    // 1 maps to common_[0] and 1001 to device_[0]; 504..1000 fall between the ranges.
    if (index >= kCommonFirst && index <= kCommonLast) return common_[index - kCommonFirst];
    if (index >= kDeviceFirst && index <= kDeviceLast) return device_[index - kDeviceFirst];
    return 0;
}

void PropertyStore::setNumber(std::int32_t index, std::int32_t value) {
    if (index >= kCommonFirst && index <= kCommonLast) {
        common_[index - kCommonFirst] = value;
    } else if (index >= kDeviceFirst && index <= kDeviceLast) {
        device_[index - kDeviceFirst] = value;
    }
}

const std::u16string& PropertyStore::string(std::int32_t index) const {
    // Function-local static, so the reference returned for an unknown index stays valid after the
    // call returns.
    static const std::u16string kEmpty;
    // For a known index the stored string itself is returned, so a later setString changes what an
    // earlier reference shows.
    if (index >= kCommonStringFirst && index <= kCommonStringLast)
        return commonStrings_[index - kCommonStringFirst];
    if (index >= kDeviceStringFirst && index <= kDeviceStringLast)
        return deviceStrings_[index - kDeviceStringFirst];
    return kEmpty;
}

// Taken by value and moved in; a value for an index outside both ranges is simply destroyed.
void PropertyStore::setString(std::int32_t index, std::u16string value) {
    if (index >= kCommonStringFirst && index <= kCommonStringLast) {
        commonStrings_[index - kCommonStringFirst] = std::move(value);
    } else if (index >= kDeviceStringFirst && index <= kDeviceStringLast) {
        deviceStrings_[index - kDeviceStringFirst] = std::move(value);
    }
}

}  // namespace zirok::so
