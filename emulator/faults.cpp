/*
 * Parses fault specifications of the form CODE:KIND[:ARG][:COUNT][:after:N] and keeps them in a
 * FaultPlan that shapes the register's replies. takeError and takeDrop consume Error and Drop
 * faults when a command arrives. shape applies all other due faults to an answer's encoded bytes.
 * A fault matches one command code or any, lets its first `after` matching checks pass, then fires
 * `times` times before removal, or indefinitely when no count was given.
 */
#include "emulator/faults.hpp"

#include <charconv>
#include <stdexcept>

namespace zirok::emulator {

namespace {

struct KindName {
    std::string_view name;
    FaultKind kind;
    bool takesArg;
};

// The second column says whether the kind requires a numeric argument right after its name.
constexpr KindName kKinds[] = {
    {"error", FaultKind::Error, true},  {"silent", FaultKind::Silent, false},
    {"late", FaultKind::Late, true},    {"badsum", FaultKind::BadSum, false},
    {"badid", FaultKind::BadId, false}, {"badcmd", FaultKind::BadCmd, false},
    {"noise", FaultKind::Noise, true},  {"flood", FaultKind::Flood, false},
    {"slow", FaultKind::Slow, true},    {"drop", FaultKind::Drop, false},
};

std::vector<std::string_view> splitColons(std::string_view text) {
    // Always yields at least one part: "" gives {""}, and "a::b" gives "a", "", "b".
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos) return parts;
        text.remove_prefix(colon + 1);
    }
}

std::optional<unsigned> parseUnsigned(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Decimal digits only. Empty text, a sign, trailing characters or a value too large for
    // unsigned all give nullopt.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

[[noreturn]] void reject(std::string_view text, std::string_view why) {
    throw std::invalid_argument("fault '" + std::string(text) + "': " + std::string(why));
}

bool matches(const Fault& fault, std::uint8_t code) {
    // A fault with no code matches every command.
    return !fault.code || *fault.code == code;
}

// Id that differs from the given one but stays within the range hosts use.
std::uint8_t otherId(std::uint8_t id) {
    // 0x31 becomes 0x32, while 0x1F and 0xF0..0xFF become 0x20, so the result is always in
    // 0x20..0xF0 and differs from the input.
    return id >= 0xF0 || id < 0x20 ? 0x20 : id + 1;
}

std::string noise(unsigned count) {
    // Includes ETX and FS so a receiver that does not wait for STX trips over it.
    static constexpr char kPattern[] = {'\x55', '\xAA', '\x03', '\x00', '\x1C', '\xFF', 'x'};
    std::string bytes;
    // Cycles through the seven pattern bytes, so 10 bytes repeat the first three. A count of 0
    // gives an empty string.
    for (unsigned i = 0; i < count; ++i) bytes += kPattern[i % sizeof kPattern];
    return bytes;
}

}  // namespace

Fault parseFault(std::string_view text) {
    const std::vector<std::string_view> parts = splitColons(text);
    // "42:error:7:once:after:2" means command 0x42 answers device error 7 once, after two matching
    // commands pass. "*:late:500:3" delays the next three replies by 500 ms.
    if (parts.size() < 2) reject(text, "expected CODE:KIND");

    Fault fault;
    if (parts[0] != "*") {
        const std::string_view code = parts[0];
        // A single digit is padded, so "5" is read as "05".
        const auto value = code.size() == 1 ? parseHexByte(std::string("0") + std::string(code))
                                            : parseHexByte(code);
        if (!value) reject(text, "command code must be one or two hex digits or *");
        fault.code = value;
    }

    const KindName* kind = nullptr;
    for (const KindName& candidate : kKinds) {
        // Names in the table are distinct, so at most one candidate matches.
        if (candidate.name == parts[1]) kind = &candidate;
    }
    if (!kind) reject(text, "unknown kind '" + std::string(parts[1]) + "'");
    fault.kind = kind->kind;

    std::size_t next = 2;
    if (kind->takesArg) {
        const auto arg = next < parts.size() ? parseUnsigned(parts[next]) : std::nullopt;
        if (!arg) reject(text, std::string(kind->name) + " needs a decimal number");
        // 0 is refused because takeError uses 0 to mean no error, and the value must fit the
        // reply's byte.
        if (fault.kind == FaultKind::Error && (*arg == 0 || *arg > 255))
            reject(text, "device error must be 1..255");
        if (fault.kind == FaultKind::Slow && *arg == 0) reject(text, "baud rate must be positive");
        fault.arg = *arg;
        ++next;
    }
    if (next < parts.size()) {
        // "once" counts as 1. A part that is neither "once" nor a decimal number is rejected here.
        const auto times = parts[next] == "once" ? 1u : parseUnsigned(parts[next]);
        if (!times || *times == 0) reject(text, "count must be 'once' or a positive number");
        fault.times = times;
        ++next;
    }
    if (next < parts.size() && parts[next] == "after") {
        const auto after = next + 1 < parts.size() ? parseUnsigned(parts[next + 1]) : std::nullopt;
        if (!after) reject(text, "after needs a decimal number");
        fault.after = *after;
        next += 2;
    }
    // Anything left over, such as "42:badsum:2:extra", rejects the whole specification.
    if (next != parts.size()) reject(text, "unexpected trailing part");
    return fault;
}

void FaultPlan::take(std::size_t index) {
    Fault& fault = faults_[index];
    // Erasing shifts later faults down one index, so callers that take several must go from the
    // highest index down.
    if (fault.times && --*fault.times == 0) {
        faults_.erase(faults_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

bool FaultPlan::due(std::size_t index, std::uint8_t code) {
    Fault& fault = faults_[index];
    if (!matches(fault, code)) return false;
    // Each matching check that is not yet due spends one skip, so a fault with after 2 fires on
    // the third matching check.
    if (fault.after == 0) return true;
    --fault.after;
    return false;
}

std::uint8_t FaultPlan::takeError(std::uint8_t code) {
    for (std::size_t i = 0; i < faults_.size(); ++i) {
        // The kind is tested before due, so only Error faults have their skips counted here. The
        // first due one in list order wins, and only one fires per command.
        if (faults_[i].kind == FaultKind::Error && due(i, code)) {
            const auto error = static_cast<std::uint8_t>(faults_[i].arg);
            take(i);
            return error;
        }
    }
    return 0;
}

bool FaultPlan::takeDrop(std::uint8_t code) {
    for (std::size_t i = 0; i < faults_.size(); ++i) {
        if (faults_[i].kind == FaultKind::Drop && due(i, code)) {
            take(i);
            return true;
        }
    }
    return false;
}

// Error and Drop faults are skipped. A due Silent fault replaces everything collected so far and
// ends the scan, so only its own count is taken.
Transmission FaultPlan::shape(const Answer& answer) {
    // Collect first, consume after: a silent answer must not use up the other faults.
    std::vector<Fault> active;
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < faults_.size(); ++i) {
        if (faults_[i].kind == FaultKind::Error || faults_[i].kind == FaultKind::Drop ||
            !due(i, answer.code))
            continue;
        if (faults_[i].kind == FaultKind::Silent) {
            active.assign(1, faults_[i]);
            used.assign(1, i);
            break;
        }
        active.push_back(faults_[i]);
        used.push_back(i);
    }
    // Taken from the highest index down so that erasing one cannot move another that is still to
    // be taken.
    for (auto it = used.rbegin(); it != used.rend(); ++it) take(*it);

    Answer sent = answer;
    bool badSum = false;
    bool flood = false;
    Transmission out;
    std::string prefix;
    for (const Fault& fault : active) {
        switch (fault.kind) {
            case FaultKind::Silent:
                // A default Transmission, so this reply sends no bytes.
                return {};
            case FaultKind::Late:
                // Several Late faults add up, so 200 and 300 give 500 ms. For Slow, the last one
                // applied wins.
                out.delayMs += fault.arg;
                break;
            case FaultKind::BadSum:
                badSum = true;
                break;
            case FaultKind::BadId:
                sent.id = otherId(answer.id);
                break;
            case FaultKind::BadCmd:
                // Flips the lowest bit, so a reply to 0x42 claims to answer 0x43.
                sent.code = static_cast<std::uint8_t>(answer.code ^ 0x01);
                break;
            case FaultKind::Noise:
                prefix += noise(fault.arg);
                break;
            case FaultKind::Flood:
                flood = true;
                break;
            case FaultKind::Slow:
                out.baud = fault.arg;
                break;
            case FaultKind::Error:
            case FaultKind::Drop:
                break;
        }
    }

    std::string frame = encodeAnswer(sent);
    // Flood takes precedence, and a bad checksum is not applied to a flooded frame.
    if (flood) {
        // A real header, then filler that never closes the frame.
        frame.resize(6);
        // Keeps the first six bytes of the real frame, then pads with '0' characters up to
        // kFloodBytes.
        frame.resize(kFloodBytes, '0');
    } else if (badSum) {
        // The last two characters are the checksum in hex, and they are replaced by their
        // complement, so "3C" becomes "C3".
        const auto sum = parseHexByte(std::string_view(frame).substr(frame.size() - 2));
        frame.replace(frame.size() - 2, 2, hexByte(static_cast<std::uint8_t>(*sum ^ 0xFF)));
    }
    // Noise from every Noise fault, in list order, goes before the frame.
    out.bytes = prefix + frame;
    return out;
}

}  // namespace zirok::emulator
