// The DirectIO dispatcher: traces the call, finds the command by its number
// among the groups' tables and runs its handler.
#include "service-object/directio.hpp"

#include <array>
#include <charconv>
#include <span>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "platform/windows1251_literal.hpp"
#include "protocol/text_helpers.hpp"
#include "service-object/directio_attributes.hpp"
#include "service-object/directio_device_data.hpp"
#include "service-object/directio_marking.hpp"
#include "service-object/directio_pictures.hpp"
#include "service-object/directio_registration.hpp"
#include "service-object/method_trace.hpp"

namespace zirok::so {

namespace dio {

namespace {

constexpr platform::Windows1251Literal kUnknownCommand{u8"Неизвестная команда"};

constexpr std::span<const Command> kGroups[] = {
    device_data::kCommands, attributes::kCommands, registration::kCommands,
    marking::kCommands,     pictures::kCommands,
};

constexpr std::size_t kCommandCount = kLastCommand - kFirstCommand + 1;

// Every number of the range is served by exactly one command of one group,
// and nothing outside it is: a number served twice, or one forgotten, fails
// the build here.
consteval bool everyNumberHasOneHandler() {
    std::array<int, kCommandCount> served{};
    for (const auto group : kGroups) {
        for (const Command& c : group) {
            if (c.number < kFirstCommand || c.number > kLastCommand) return false;
            if (c.handler == nullptr || c.name.substr(0, 4) != "DIO_") return false;
            ++served[static_cast<std::size_t>(c.number - kFirstCommand)];
        }
    }
    for (const int n : served)
        if (n != 1) return false;
    return true;
}
static_assert(everyNumberHasOneHandler());

// The commands by number, so the dispatcher finds one by subtraction.
constexpr auto kByNumber = [] {
    std::array<const Command*, kCommandCount> index{};
    for (const auto group : kGroups)
        for (const Command& c : group)
            index[static_cast<std::size_t>(c.number - kFirstCommand)] = &c;
    return index;
}();

// The commands whose pString goes into a frame, at once or kept for a later
// command, with what its field may carry. The request guard refuses such a
// text anyway when its frame is built; checking it here refuses it at the
// call that brought it, naming it, before anything is kept or sent. A list
// is checked piece by piece, as it is sent.
struct TextArgument {
    std::int32_t number;
    protocol::TextKind kind;
    char separator = 0;  // pieces sent as fields of their own; 0 for one field
};

constexpr char kListSeparator = protocol::FS;
constexpr char kDiscountSeparator = 0x01;  // "Type", "Amount", "Name"

using enum protocol::TextKind;

constexpr TextArgument kTextArguments[] = {
    {160, Fields},
    {162, Plain, kDiscountSeparator},
    {164, Plain},
    {168, Plain},
    {172, Plain},
    {174, Plain},
    {179, Plain},
    {182, Plain},
    {185, Plain},
    {198, Fields},
    {199, Barcode},
    {209, Plain, kListSeparator},
    {210, Plain, kListSeparator},
    {212, Plain, kListSeparator},
    {214, Plain},
    {215, Plain},
    {216, Plain},
    {225, MarkCode},
    {226, Plain},
    {227, Plain, kListSeparator},
    {234, Plain, kListSeparator},
    {237, Plain, kListSeparator},
    {241, Plain},
    {242, Plain},
    {244, Plain, kListSeparator},
    {245, Plain},
    {246, Plain, kListSeparator},
};

std::optional<std::int32_t> refuseTextArgument(Call& call) {
    const TextArgument* argument = nullptr;
    for (const TextArgument& a : kTextArguments)
        if (a.number == call.command) argument = &a;
    if (!argument) return std::nullopt;
    const std::string text = argumentText(call);
    std::string_view rest = text;
    while (true) {
        const std::size_t end =
            argument->separator ? rest.find(argument->separator) : std::string_view::npos;
        if (auto refused =
                call.so.refuseFramingBytes("pString", rest.substr(0, end), argument->kind))
            return refused;
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace

const Command* findCommand(std::int32_t number) {
    if (number < kFirstCommand || number > kLastCommand) return nullptr;
    return kByNumber[static_cast<std::size_t>(number - kFirstCommand)];
}

std::int32_t illegal(Call& call, std::string_view text) {
    call.refused = true;
    call.results.illegal();
    call.results.setText(text);
    return opos::E_ILLEGAL;
}

std::int32_t wrongState(Call& call, std::string_view text) {
    call.refused = true;
    return call.results.wrongState(text);
}

std::int32_t badParameter(Call& call, std::string_view text) {
    call.refused = true;
    return call.results.badParameter(text);
}

std::string argumentText(const Call& call) {
    return platform::wideToAnsi(call.text);
}

void setResultText(Call& call, std::string_view ansi) {
    call.text = platform::ansiToWide(ansi);
}

std::string_view listField(std::string_view text, std::size_t n) {
    return protocol::splitKeeping(text, std::string_view("\x1c;", 2), n);
}

std::string_view word(std::string_view text, std::string_view separators, std::size_t n) {
    return protocol::splitCollapsing(text, separators, n);
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace dio

std::int32_t TSOZirok::DirectIO(std::int32_t command, std::int32_t& data, std::u16string& text) {
    MethodTrace trace(*this, "DirectIO");
    trace.arg("Command", command);
    trace.arg("pData", data);
    trace.quoted("pString", text);

    dio::Call call{*this,        command,  data,     text,    session_,
                   ctx_.pending, options_, receipt_, results_};
    const dio::Command* found = dio::findCommand(command);
    if (!found) {
        logInfo("Unknown DirectIO command");
        results_.setLevel(fptr::EL_RECOVERABLE);
        return trace.withoutEnd(dio::illegal(call, dio::kUnknownCommand));
    }
    if (const auto refused = dio::refuseTextArgument(call)) return trace.withoutEnd(*refused);
    const std::u16string healthBefore = props_.string(pidx::CheckHealthText);
    const std::int32_t rc = found->handler(call);
    // Not every command passes the error mapper, so a success is written
    // into the result properties here. A command that hands its answer back
    // in the health text keeps it.
    if (rc == opos::SUCCESS) {
        const std::u16string health = props_.string(pidx::CheckHealthText);
        succeeded();
        if (health != healthBefore) props_.setString(pidx::CheckHealthText, health);
    }
    return call.refused ? trace.withoutEnd(rc) : rc;
}

}  // namespace zirok::so
