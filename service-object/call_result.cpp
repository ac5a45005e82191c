/*
 * Writes the OPOS result properties into the shared PropertyStore and returns the code the caller
 * hands back to the application. Each method writes a fixed subset of code, extended code, error
 * level and text. reset and succeeded clear all four. wrongState leaves the level alone, and
 * illegal leaves the extended code and the level. The getters read the same properties back.
 */
#include "service-object/call_result.hpp"

#include "interfaces/opos_constants.hpp"
#include "service-object/error_text.hpp"

namespace zirok::so {

// Sets the state to idle, then clears all four result parts through succeeded.
void CallResult::reset() {
    props_->setNumber(pidx::State, opos::S_IDLE);
    succeeded();
}

std::int32_t CallResult::succeeded() {
    props_->setNumber(pidx::ResultCode, opos::SUCCESS);
    props_->setNumber(pidx::ResultCodeExtended, 0);
    // An empty text clears any words an earlier call left.
    setErrorText(*props_, std::u16string());
    props_->setNumber(pidx::FptrErrorLevel, fptr::EL_NONE);
    return opos::SUCCESS;
}

std::int32_t CallResult::fail(std::int32_t code, std::int32_t extended, std::int32_t level,
                              std::string_view text) {
    props_->setNumber(pidx::ResultCode, code);
    props_->setNumber(pidx::ResultCodeExtended, extended);
    props_->setNumber(pidx::FptrErrorLevel, level);
    setErrorText(*props_, text);
    return code;
}

std::int32_t CallResult::failExtended(std::int32_t extended, std::int32_t level,
                                      std::string_view text) {
    return fail(opos::E_EXTENDED, extended, level, text);
}

// Code and extended code come from wrongStateWithoutText, then the text. The level stays whatever
// it was.
std::int32_t CallResult::wrongState(std::string_view text) {
    wrongStateWithoutText();
    setErrorText(*props_, text);
    return opos::E_EXTENDED;
}

// Neither the text nor the level is written, so an earlier call's words stay unless the caller
// sets new ones.
std::int32_t CallResult::wrongStateWithoutText() {
    props_->setNumber(pidx::ResultCode, opos::E_EXTENDED);
    props_->setNumber(pidx::ResultCodeExtended, efptr::WRONG_STATE);
    return opos::E_EXTENDED;
}

// The extended code and the level keep their earlier values.
std::int32_t CallResult::illegal(std::string_view text) {
    props_->setNumber(pidx::ResultCode, opos::E_ILLEGAL);
    if (!text.empty()) setErrorText(*props_, text);
    return opos::E_ILLEGAL;
}

std::int32_t CallResult::badParameter(std::string_view text) {
    props_->setNumber(pidx::ResultCode, opos::E_EXTENDED);
    props_->setNumber(pidx::ResultCodeExtended, efptr::TECHNICAL_ASSISTANCE);
    props_->setNumber(pidx::FptrErrorLevel, fptr::EL_RECOVERABLE);
    setErrorText(*props_, text);
    return opos::E_EXTENDED;
}

void CallResult::setCode(std::int32_t code) {
    props_->setNumber(pidx::ResultCode, code);
}

void CallResult::setExtended(std::int32_t extended) {
    props_->setNumber(pidx::ResultCodeExtended, extended);
}

void CallResult::setLevel(std::int32_t level) {
    props_->setNumber(pidx::FptrErrorLevel, level);
}

void CallResult::setText(std::string_view text) {
    setErrorText(*props_, text);
}

void CallResult::setText(const std::u16string& text) {
    setErrorText(*props_, text);
}

// These read the stored properties, so they also show values written through the single-part
// setters.
std::int32_t CallResult::code() const {
    return props_->number(pidx::ResultCode);
}

std::int32_t CallResult::extended() const {
    return props_->number(pidx::ResultCodeExtended);
}

std::int32_t CallResult::level() const {
    return props_->number(pidx::FptrErrorLevel);
}

}  // namespace zirok::so
