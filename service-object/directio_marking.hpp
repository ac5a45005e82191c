/*
 * Declares the marking-code DirectIO handlers and routes their numbers, 225 to 244 with gaps,
 * through kCommands. The handlers share state between calls. 225 sets the mark code that 227, 228,
 * 237 and 244 send. 226 sets a fraction that later validations append to the quantity. 227 stores
 * the answer that 230 reads back.
 */
#pragma once
// The marking-code group of DirectIO: mark codes and the fiscal storage's
// verification keys.
#include <cstdint>

#include "service-object/directio.hpp"

namespace zirok::so::dio::marking {

std::int32_t setReceiptMarkCode(Call& call);
std::int32_t setFractionalQuantity(Call& call);
std::int32_t markCodeValidation(Call& call);
std::int32_t confirmMarkCode(Call& call);
std::int32_t getValidationBuffer(Call& call);
std::int32_t getMarkCodeState(Call& call);
std::int32_t markCodeRequest3(Call& call);
std::int32_t setOismTimeout(Call& call);
std::int32_t getValidationState(Call& call);
std::int32_t saveMarkCode(Call& call);
std::int32_t addMarkCode(Call& call);
std::int32_t getFnKeysState(Call& call);
std::int32_t updateFnKeys(Call& call);
std::int32_t getFnKeysUpdateTime(Call& call);
std::int32_t writeOismParam(Call& call);
std::int32_t deleteMarkCode(Call& call);

// Numbers 229, 234, 242 and 243 have no row in this group.
inline constexpr Command kCommands[] = {
    {225, "DIO_SET_RECEIPT_MARK_CODE", &setReceiptMarkCode},
    {226, "DIO_SET_FRACTIONAL_QUANTITY", &setFractionalQuantity},
    {227, "DIO_MARK_CODE_VALIDATION", &markCodeValidation},
    {228, "DIO_CONFIRM_MARK_CODE", &confirmMarkCode},
    {230, "DIO_GET_VALIDATION_BUFFER", &getValidationBuffer},
    {231, "DIO_GET_MARK_CODE_STATE", &getMarkCodeState},
    {232, "DIO_MARK_CODE_REQUEST_3", &markCodeRequest3},
    {233, "DIO_SET_OISM_TIMEOUT", &setOismTimeout},
    {235, "DIO_GET_VALIDATION_STATE", &getValidationState},
    {236, "DIO_SAVE_MARK_CODE", &saveMarkCode},
    {237, "DIO_ADD_MARK_CODE", &addMarkCode},
    {238, "DIO_GET_FN_KEYS_STATE", &getFnKeysState},
    {239, "DIO_UPDATE_FN_KEYS", &updateFnKeys},
    {240, "DIO_GET_FN_KEYS_UPDATE_TIME", &getFnKeysUpdateTime},
    {241, "DIO_WRITE_OISM_PARAM", &writeOismParam},
    {244, "DIO_DELETE_MARK_CODE", &deleteMarkCode},
};

}  // namespace zirok::so::dio::marking
