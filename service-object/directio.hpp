#pragma once
// The vendor commands reached through DirectIO on the fiscal interface:
// every number from 160 to 246 is served by exactly one group, each group
// keeps its own table of commands, and the conventions all commands share
// (argument text, list fields, refusal forms) live here.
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
    // What a command asks of the service object itself: its trace, its error
    // mapping and the methods a command shares with the application's calls.
    TSOZirok& so;
    std::int32_t command;
    std::int32_t& data;
    std::u16string& text;
    // What the commands work on, handed over by the dispatcher.
    protocol::RegisterSession& session;
    protocol::PendingValues& pending;  // shared by every instance in the process
    DeviceOptions& options;
    const OpenReceipt& receipt;
    CallResult& results;
    // Set by the refusal forms: a refused call ends without "End DirectIO".
    bool refused = false;
};

using Handler = std::int32_t (*)(Call&);

// One vendor command: its number, the name applications know it by, and
// the handler that serves it. Each group keeps a table of these in its own
// header, next to its handlers' declarations.
struct Command {
    std::int32_t number;
    std::string_view name;
    Handler handler;
};

inline constexpr std::int32_t kFirstCommand = 160;
inline constexpr std::int32_t kLastCommand = 246;

// The command with `number`, or null outside the served range.
const Command* findCommand(std::int32_t number);

// --- refusal forms; `text` is Windows-1251 ---
// 106; ResultCode 106.
std::int32_t illegal(Call& call, std::string_view text);
// 114; ResultCode 114, extended 207.
std::int32_t wrongState(Call& call, std::string_view text);
// 114; ResultCode 114, extended 208, ErrorLevel 2.
std::int32_t badParameter(Call& call, std::string_view text);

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

}  // namespace zirok::so::dio
