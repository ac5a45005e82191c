// Registering the register with its fiscal storage, or registering it again
// after its data changed or the storage was replaced, from one string of
// registration data.
#include "service-object/directio_registration.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "interfaces/opos_constants.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands.hpp"

namespace zirok::so::dio::registration {

namespace {

namespace result = protocol::result;

// The register's own code for a wrong command format: what a registration
// string the driver cannot read is reported as.
constexpr protocol::Result kBadFormat{3};
constexpr std::int64_t kNonFiscalMode = 0x02;
constexpr std::int64_t kFiscalisationDone = 0x20;
constexpr std::uint8_t kPrepareCode = 0x9C;
// Fields 6..9 go to these tables, entry 0.
constexpr std::array<int, 4> kRegistrationTables{71, 81, 82, 85};

struct RegistrationData {
    std::int64_t operation = 0;
    std::string text2;
    std::string text3;
    std::int64_t number4 = 0;
    std::int64_t number5 = 0;
    std::array<std::string, 4> tableTexts;
};

std::optional<RegistrationData> parse(std::string_view text, std::string& error) {
    RegistrationData data;
    const auto number = [&](std::size_t n) -> std::optional<std::int64_t> {
        const std::string_view field = listField(text, n);
        auto value = wholeNumber(field);
        if (!value) error = "'" + std::string(field) + "' is not a valid integer value";
        return value;
    };
    const auto operation = number(1);
    if (!operation) return std::nullopt;
    data.operation = *operation;
    data.text2 = listField(text, 2);
    data.text3 = listField(text, 3);
    const auto number4 = number(4);
    if (!number4) return std::nullopt;
    const auto number5 = number(5);
    if (!number5) return std::nullopt;
    // Only the low 32 bits of the two numbers reach the register.
    data.number4 = static_cast<std::int32_t>(static_cast<std::uint32_t>(*number4));
    data.number5 = static_cast<std::int32_t>(static_cast<std::uint32_t>(*number5));
    for (std::size_t i = 0; i < data.tableTexts.size(); ++i)
        data.tableTexts[i] = listField(text, 6 + i);
    return data;
}

// A factory-fresh register gets its serial number and is prepared for the
// fiscal storage before it can be registered; one already fiscal skips it.
protocol::Result prepareRegister(TSOZirok& so) {
    auto& session = so.session();
    protocol::Status status;
    protocol::Result code = protocol::GetStatus(session, status);
    if (code != result::Ok) return code;
    protocol::FrameBuffer answer{};
    code = protocol::GetDeviceInfo(session, 1, answer);
    if (code != result::Ok) return code;
    const std::string serial(protocol::answerText(answer, 1));
    if ((status.flags & kNonFiscalMode) == 0 || (status.flags & kFiscalisationDone) != 0 ||
        serial.empty())
        return code;
    code = protocol::WriteSerialNumber(session, serial);
    if (code != result::Ok) return code;
    std::string none;
    code = protocol::SendTextCommand(session, kPrepareCode, none);
    if (code != result::Ok) return code;
    return protocol::StartWork(session);
}

std::int32_t registerFiscalPrinter(TSOZirok& so, const std::string& text) {
    // Registration writes no End line, on any path.
    so.logInfo("Begin RegisterFiscalPrinter");
    so.logInfo("Register data str: " + text);
    so.resetErrorState();

    std::string error;
    const auto data = parse(text, error);
    if (!data) {
        so.logError("EConvertError Exeption : " + error);
        return so.GetSystemError(kBadFormat);
    }
    protocol::FnOperation operation{};
    if (data->operation == 0) {
        so.logInfo("Re-registr FN");
        operation = protocol::FnOperation::Reregistration;
    } else if (data->operation == 1) {
        so.logInfo("Registr FN");
        operation = protocol::FnOperation::Registration;
        if (const std::int32_t rc = so.GetSystemError(prepareRegister(so)); rc != opos::SUCCESS)
            return rc;
    } else {
        so.logError("Error: Unknown operation type");
        return so.GetSystemError(kBadFormat);
    }

    auto& session = so.session();
    for (std::size_t i = 0; i < kRegistrationTables.size(); ++i) {
        if (!data->tableTexts[i].empty())
            protocol::WriteTableText(session, kRegistrationTables[i], 0, data->tableTexts[i]);
    }
    return so.GetSystemError(protocol::RegisterFn(session, operation, data->text2, data->text3,
                                                  data->number4, data->number5,
                                                  so.options().cashierName));
}

}  // namespace

std::int32_t registerCommand(Call& call) {
    return registerFiscalPrinter(call.so, argumentText(call));
}

}  // namespace zirok::so::dio::registration
