#pragma once
// The vendor commands reached through DirectIO on the fiscal interface:
// every number from 160 to 246 is routed to the group that serves it, each
// group keeps its own table of handlers, and the conventions all commands
// share (argument text, list fields, refusal forms) live here.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service-object/zirok_impl.hpp"

namespace zirok::so::dio {

// One DirectIO call as a command sees it. `data` and `text` are the
// caller's in-and-out arguments.
struct Call {
    TSOZirok& so;
    std::int32_t command;
    std::int32_t& data;
    std::u16string& text;
    // Set by the refusal forms: a refused call ends without "End DirectIO".
    bool refused = false;
};

using Handler = std::int32_t (*)(Call&);

enum class Group {
    DeviceData,          // tables, names, queries, raw commands (directio_device*.cpp)
    DocumentAttributes,  // pending values and fiscal operations (directio_attributes*.cpp)
    FnRegistration,      // registering the fiscal storage (directio_registration.cpp)
    Marking,             // marking codes and verification keys (directio_marking.cpp)
    Pictures,            // pictures, logo, barcodes and QR codes (directio_pictures.cpp)
};

struct Route {
    std::int32_t number;
    std::string_view name;
    Group group;
};

inline constexpr std::int32_t kFirstCommand = 160;
inline constexpr std::int32_t kLastCommand = 246;

using enum Group;

// Every command number, in order, with the group that serves it.
inline constexpr Route kRoutes[] = {
    {160, "DIO_SEND_RAW_COMMAND", DeviceData},
    {161, "DIO_READ_DISCOUNT", DeviceData},
    {162, "DIO_WRITE_DISCOUNT", DeviceData},
    {163, "DIO_READ_VAT_NAME", DeviceData},
    {164, "DIO_WRITE_VAT_NAME", DeviceData},
    {165, "DIO_LOAD_LOGO_DATA", Pictures},
    {166, "DIO_DELETE_LOGO", Pictures},
    {167, "DIO_READ_PAYMENT_NAME", DeviceData},
    {168, "DIO_WRITE_PAYMENT_NAME", DeviceData},
    {169, "DIO_LOAD_LOGO_FILE", Pictures},
    {170, "DIO_SET_DEPARTMENT", DocumentAttributes},
    {171, "DIO_READ_DEPARTMENT_NAME", DeviceData},
    {172, "DIO_WRITE_DEPARTMENT_NAME", DeviceData},
    {173, "DIO_START_WORK", DeviceData},
    {174, "DIO_SET_BUYER_ADDRESS", DocumentAttributes},
    {175, "DIO_GET_SHIFT_CLOSE_PENDING", DeviceData},
    {176, "DIO_GET_FN_INFO", DeviceData},
    {177, "DIO_GET_INFO_DATE", DeviceData},
    {178, "DIO_GET_RECEIPT_DATA_FIELD", DeviceData},
    {179, "DIO_PRINT_SETTLEMENT_REPORT_AS", DocumentAttributes},
    {180, "DIO_SET_DOCUMENT_OPEN_MODE", DocumentAttributes},
    {181, "DIO_CHECK_FIRMWARE_GENERATION", DeviceData},
    {182, "DIO_SET_ITEM_TEXT", DocumentAttributes},
    {183, "DIO_SET_CASH_CONTROL", DeviceData},
    {184, "DIO_GET_MODEL_NAME", DeviceData},
    {185, "DIO_WRITE_REQUISITE", DocumentAttributes},
    {186, "DIO_PRINT_CORRECTION_RECEIPT", DocumentAttributes},
    {187, "DIO_SET_PACKAGE_MODE", DocumentAttributes},
    {188, "DIO_SET_PRINT_TAX_FLAG", DocumentAttributes},
    {189, "DIO_GET_COUNTERS", DeviceData},
    {190, "DIO_SET_QR_SIZE", Pictures},
    {191, "DIO_REISSUE_RECEIPT", DocumentAttributes},
    {192, "DIO_PRINT_SETTLEMENT_REPORT", DocumentAttributes},
    {193, "DIO_READ_OFD_SETTINGS", DeviceData},
    {194, "DIO_GET_INFO_TEXT", DeviceData},
    {195, "DIO_GET_INFO_DATE_TIME", DeviceData},
    {196, "DIO_PRINT_DISCOUNT_SUMMARY", DocumentAttributes},
    {197, "DIO_SET_DELAYED_TOTAL", DocumentAttributes},
    {198, "DIO_SEND_INDENTED_65", Pictures},
    {199, "DIO_PRINT_QR_CODE", Pictures},
    {200, "DIO_SET_PRINT_OPTION_7", DeviceData},
    {201, "DIO_SET_ONE_SHOT_FLAG", DocumentAttributes},
    {202, "DIO_SET_PAYMENT_METHOD_SIGN", DocumentAttributes},
    {203, "DIO_SET_PAYMENT_OBJECT_SIGN", DocumentAttributes},
    {204, "DIO_GET_DRIVER_VERSION", DeviceData},
    {205, "DIO_LOAD_PICTURE", Pictures},
    {206, "DIO_PRINT_STORED_PICTURE", Pictures},
    {207, "DIO_PRINT_PICTURE", Pictures},
    {208, "DIO_PRINT_PNG_PICTURE", Pictures},
    {209, "DIO_REGISTER_FISCAL_PRINTER", FnRegistration},
    {210, "DIO_WRITE_OFD_SERVER", DeviceData},
    {211, "DIO_OPEN_SHIFT", DocumentAttributes},
    {212, "DIO_WRITE_FIELD_LIST", DocumentAttributes},
    {213, "DIO_GET_SERVICE_INFO", DeviceData},
    {214, "DIO_SET_ATTRIBUTE_PAIR_B", DocumentAttributes},
    {215, "DIO_SET_ITEM_ORIGIN", DocumentAttributes},
    {216, "DIO_SET_ATTRIBUTE_PAIR_A", DocumentAttributes},
    {217, "DIO_SET_TAX_SYSTEM", DocumentAttributes},
    {218, "DIO_SET_CUT_FLAG", DocumentAttributes},
    {219, "DIO_SET_PRINT_OPTION_1", DeviceData},
    {220, "DIO_GET_LAST_CHANGE", DocumentAttributes},
    {221, "DIO_SEND_COMMAND_9C", DeviceData},
    {222, "DIO_SET_PORT", DeviceData},
    {223, "DIO_GET_TAX_COUNTERS", DeviceData},
    {224, "DIO_GET_FN_DOCUMENT_TEXT", DeviceData},
    {225, "DIO_SET_RECEIPT_MARK_CODE", Marking},
    {226, "DIO_SET_FRACTIONAL_QUANTITY", Marking},
    {227, "DIO_MARK_CODE_VALIDATION", Marking},
    {228, "DIO_CONFIRM_MARK_CODE", Marking},
    {229, "DIO_SET_BARCODE_SIZE", Pictures},
    {230, "DIO_GET_VALIDATION_BUFFER", Marking},
    {231, "DIO_GET_MARK_CODE_STATE", Marking},
    {232, "DIO_MARK_CODE_REQUEST_3", Marking},
    {233, "DIO_SET_OISM_TIMEOUT", Marking},
    {234, "DIO_SET_ADDITIONAL_ATTRIBUTES", DocumentAttributes},
    {235, "DIO_GET_VALIDATION_STATE", Marking},
    {236, "DIO_SAVE_MARK_CODE", Marking},
    {237, "DIO_ADD_MARK_CODE", Marking},
    {238, "DIO_GET_FN_KEYS_STATE", Marking},
    {239, "DIO_UPDATE_FN_KEYS", Marking},
    {240, "DIO_GET_FN_KEYS_UPDATE_TIME", Marking},
    {241, "DIO_WRITE_OISM_PARAM", Marking},
    {242, "DIO_PRINT_RECEIPT_QR", Pictures},
    {243, "DIO_SEND_COMMAND_34", DeviceData},
    {244, "DIO_DELETE_MARK_CODE", Marking},
    {245, "DIO_SET_SALE_MODE", DocumentAttributes},
    {246, "DIO_SET_CASHLESS_DATA", DocumentAttributes},
};

// Every number from the first to the last has exactly one route, at the
// index its number gives, so the dispatcher finds it by subtraction.
consteval bool routesCoverEveryNumber() {
    constexpr auto count = static_cast<std::size_t>(kLastCommand - kFirstCommand + 1);
    if (std::size(kRoutes) != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (kRoutes[i].number != kFirstCommand + static_cast<std::int32_t>(i)) return false;
        if (kRoutes[i].name.substr(0, 4) != "DIO_") return false;
    }
    return true;
}
static_assert(routesCoverEveryNumber());

constexpr const Route* findRoute(std::int32_t number) {
    if (number < kFirstCommand || number > kLastCommand) return nullptr;
    return &kRoutes[static_cast<std::size_t>(number - kFirstCommand)];
}

// A group's handler for one command. A null handler marks a command routed
// to its group that the group does not serve yet: the dispatcher answers it
// as not yet supported.
struct Entry {
    std::int32_t number;
    Handler handler;
};

// The handler tables, one per group, each defined in its group's file.
std::span<const Entry> deviceDataCommands();
std::span<const Entry> documentAttributeCommands();
std::span<const Entry> fnRegistrationCommands();
std::span<const Entry> markingCommands();
std::span<const Entry> pictureCommands();
std::span<const Entry> commandsOf(Group group);

// --- refusal forms; `text` is Windows-1251 ---
// 106; ResultCode 106.
std::int32_t illegal(Call& call, std::string_view text);
// 114; ResultCode 114, extended 207.
std::int32_t wrongState(Call& call, std::string_view text);
// 114; ResultCode 114, extended 208, ErrorLevel 2.
std::int32_t badParameter(Call& call, std::string_view text);
// 106 with the trace line saying the command is not served yet.
std::int32_t notYetSupported(Call& call);

// --- argument conventions ---
// The caller's text in the system's 8-bit code page.
std::string argumentText(const Call& call);
// Text handed back to the caller, from the system's 8-bit code page.
void setResultText(Call& call, std::string_view ansi);
// List field n (from 1) of `text`: FS and ";" each end a field.
std::string_view listField(std::string_view text, std::size_t n);
// Word n (from 1) of `text`: runs of `separators` count as one.
std::string_view word(std::string_view text, std::string_view separators, std::size_t n);
// An integer with nothing else around it; nothing otherwise.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// Private state of the service object the commands read and change.
struct Access {
    static std::optional<std::int32_t> refuseText(TSOZirok& so, std::string_view field,
                                                  std::string_view text, protocol::TextKind kind) {
        return so.refuseFramingBytes(field, text, kind);
    }
    static std::string& cashier(TSOZirok& so) { return so.options_.cashierName; }
    static std::int32_t& department(TSOZirok& so) { return so.options_.department; }
    static const std::u16string& deviceName(TSOZirok& so) { return so.deviceName_; }
    static std::int64_t receiptItemsTotal(TSOZirok& so) { return so.receipt_.itemsTotal; }
    static std::int64_t itemDiscountsTotal(TSOZirok& so) { return so.receipt_.itemDiscountsTotal; }
    static std::int64_t subtotalDiscount(TSOZirok& so) { return so.receipt_.subtotalDiscount; }
    static std::int64_t cashPaid(TSOZirok& so) { return so.receipt_.cashPaid; }
    static std::int64_t nonCashPaid(TSOZirok& so) { return so.receipt_.nonCashPaid; }
    static MarkCodeInstanceValues& markCode(TSOZirok& so) { return so.markCode_; }
    static logging::TLogger* logger(TSOZirok& so) { return so.logger_.get(); }
    static std::int32_t& qrCodeSize(TSOZirok& so) { return so.options_.qrCodeSize; }
    static std::int32_t& barcodeWidth(TSOZirok& so) { return so.options_.barcodeWidth; }
    static std::int32_t& barcodeHeight(TSOZirok& so) { return so.options_.barcodeHeight; }
    // An amount in 1/10000 with `decimals` places; `trimmed` drops trailing
    // zeros, as general number formatting writes it.
    static std::string amountText(std::int64_t value, int decimals, bool trimmed) {
        return TSOZirok::receiptAmountText(value, decimals, false, trimmed);
    }
};

}  // namespace zirok::so::dio
