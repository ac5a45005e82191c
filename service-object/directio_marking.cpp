// DirectIO commands of the marking-code group: validating and confirming
// mark codes with the register, the fractional quantity of a marked item and
// the fiscal storage's verification keys. Each number is routed here; a
// command whose handler is still null answers as not yet supported.
#include "service-object/directio.hpp"

namespace zirok::so::dio {

namespace {

const Entry kCommands[] = {
    {225, nullptr},  // DIO_SET_RECEIPT_MARK_CODE
    {226, nullptr},  // DIO_SET_FRACTIONAL_QUANTITY
    {227, nullptr},  // DIO_MARK_CODE_VALIDATION
    {228, nullptr},  // DIO_CONFIRM_MARK_CODE
    {230, nullptr},  // DIO_GET_VALIDATION_BUFFER
    {231, nullptr},  // DIO_GET_MARK_CODE_STATE
    {232, nullptr},  // DIO_MARK_CODE_REQUEST_3
    {233, nullptr},  // DIO_SET_OISM_TIMEOUT
    {235, nullptr},  // DIO_GET_VALIDATION_STATE
    {236, nullptr},  // DIO_SAVE_MARK_CODE
    {237, nullptr},  // DIO_ADD_MARK_CODE
    {238, nullptr},  // DIO_GET_FN_KEYS_STATE
    {239, nullptr},  // DIO_UPDATE_FN_KEYS
    {240, nullptr},  // DIO_GET_FN_KEYS_UPDATE_TIME
    {241, nullptr},  // DIO_WRITE_OISM_PARAM
    {244, nullptr},  // DIO_DELETE_MARK_CODE
};

}  // namespace

std::span<const Entry> markingCommands() {
    return kCommands;
}

}  // namespace zirok::so::dio
