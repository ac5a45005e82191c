// OPOS methods the register has no counterpart for: slip and fixed-format
// documents, training mode, fuel and package receipts, firmware and
// statistics. Each refuses as not supported and leaves everything else alone.
#include <cstdint>
#include <string>

#include "service-object/method_trace.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

// Only this method and EndFiscalDocument open a MethodTrace, so only these two of the refusals
// leave a trace entry.
std::int32_t TSOZirok::BeginFiscalDocument(std::int32_t) {
    MethodTrace trace(*this, "BeginFiscalDocument");
    // Neither reset nor any register command comes first: the result comes entirely from
    // results_.illegal through notSupported.
    return notSupported();
}

std::int32_t TSOZirok::EndFiscalDocument() {
    MethodTrace trace(*this, "EndFiscalDocument");
    return notSupported();
}

// The line text is neither converted nor checked, so any input gets the same refusal.
std::int32_t TSOZirok::PrintFiscalDocumentLine(const std::u16string&) {
    return notSupported();
}
std::int32_t TSOZirok::BeginFixedOutput(std::int32_t, std::int32_t) {
    return notSupported();
}
std::int32_t TSOZirok::PrintFixedOutput(std::int32_t, std::int32_t, const std::u16string&) {
    return notSupported();
}
std::int32_t TSOZirok::EndFixedOutput() {
    return notSupported();
}
// Insertion and removal are refused whatever the timeout, so no wait of any kind takes place.
std::int32_t TSOZirok::BeginInsertion(std::int32_t) {
    return notSupported();
}
std::int32_t TSOZirok::EndInsertion() {
    return notSupported();
}
std::int32_t TSOZirok::BeginRemoval(std::int32_t) {
    return notSupported();
}
std::int32_t TSOZirok::EndRemoval() {
    return notSupported();
}
std::int32_t TSOZirok::BeginItemList(std::int32_t) {
    return notSupported();
}
std::int32_t TSOZirok::EndItemList() {
    return notSupported();
}
// Both ends of training mode are refused; nothing here records that training was asked for.
std::int32_t TSOZirok::BeginTraining() {
    return notSupported();
}
std::int32_t TSOZirok::EndTraining() {
    return notSupported();
}
std::int32_t TSOZirok::PrintDuplicateReceipt() {
    return notSupported();
}
std::int32_t TSOZirok::PrintPowerLossReport() {
    return notSupported();
}

// None of the fuel arguments is read, so amounts and texts that are out of range are refused in
// the same way as valid ones.
std::int32_t TSOZirok::PrintRecItemFuel(const std::u16string&, std::int64_t, std::int32_t,
                                        std::int32_t, std::int64_t, const std::u16string&,
                                        std::int64_t, const std::u16string&) {
    return notSupported();
}
std::int32_t TSOZirok::PrintRecItemFuelVoid(const std::u16string&, std::int64_t, std::int32_t,
                                            std::int64_t) {
    return notSupported();
}
std::int32_t TSOZirok::PrintRecNotPaid(const std::u16string&, std::int64_t) {
    return notSupported();
}
std::int32_t TSOZirok::PrintRecPackageAdjustment(std::int32_t, const std::u16string&,
                                                 const std::u16string&) {
    return notSupported();
}
std::int32_t TSOZirok::PrintRecPackageAdjustVoid(std::int32_t, const std::u16string&) {
    return notSupported();
}
std::int32_t TSOZirok::PrintRecRefund(const std::u16string&, std::int64_t, std::int32_t) {
    return notSupported();
}
std::int32_t TSOZirok::PrintRecSubtotalAdjustVoid(std::int32_t, std::int64_t) {
    return notSupported();
}
std::int32_t TSOZirok::PrintrecTaxID(const std::u16string&) {
    return notSupported();
}

std::int32_t TSOZirok::ClearOutput() {
    return notSupported();
}
std::int32_t TSOZirok::ClearInput() {
    return notSupported();
}
// The output argument is not written, so after the refusal the caller still holds whatever it
// passed in.
std::int32_t TSOZirok::CompareFirmwareVersion(const std::u16string&, std::int32_t&) {
    return notSupported();
}
std::int32_t TSOZirok::UpdateFirmware(const std::u16string&) {
    return notSupported();
}
std::int32_t TSOZirok::ResetStatistics(const std::u16string&) {
    return notSupported();
}
// The output string is left as the caller passed it, so a caller that ignores the result code
// reads its own value back.
std::int32_t TSOZirok::RetrieveStatistics(std::u16string&) {
    return notSupported();
}
std::int32_t TSOZirok::UpdateStatistics(const std::u16string&) {
    return notSupported();
}
// Refused for every currency value, including the one already in use.
std::int32_t TSOZirok::SetCurrency(std::int32_t) {
    return notSupported();
}
// Refused without looking at the item text or the symbology.
std::int32_t TSOZirok::VerifyItem(const std::u16string&, std::int32_t) {
    return notSupported();
}

}  // namespace zirok::so
