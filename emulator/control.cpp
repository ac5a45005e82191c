/*
 * Applies one line of a whitespace-separated control script to the register state and its fault
 * plan. It covers drawer, paper and cover switches, clock moves, shift aging, marking answers,
 * power cycle, factory reset and fault injection. An empty string means the line was applied or
 * ignored. Any other result is a message, and in that case neither the state nor the plan has been
 * changed. Blank lines and lines whose first word starts with '#' do nothing.
 */
#include "emulator/control.hpp"

#include <sstream>
#include <stdexcept>
#include <vector>

#include "emulator/decimal.hpp"
#include "emulator/faults.hpp"
#include "emulator/register_state.hpp"

namespace zirok::emulator {

namespace {

// Twenty-five hours back from now.
constexpr Moment kOverdueAge = 25 * 60 * 60;

// The register's date fields carry a two-digit year, so its clock can only
// show 2000-2099; a move beyond that would fail every later date query.
bool clockInRange(Moment moment) {
    // Both bounds are built from fixed valid dates, so the optionals from momentOf are
    // dereferenced without a check.
    const Moment first = *momentOf(CivilTime{2000, 1, 1, 0, 0, 0});
    const Moment last = *momentOf(CivilTime{2099, 12, 31, 23, 59, 59});
    return moment >= first && moment <= last;
}

// A two-word switch such as "paper out": sets `flag` to whether the second
// word is `on`; false when the word is neither.
bool setSwitch(const std::vector<std::string>& words, std::string_view on, std::string_view off,
               bool& flag) {
    // "paper out" sets true and "paper in" sets false. "paper" or "paper jam" returns false and
    // leaves the flag untouched.
    if (words.size() != 2 || (words[1] != on && words[1] != off)) return false;
    flag = words[1] == on;
    return true;
}

// Clears the fiscal flag, the stored documents, the shift and the money totals. It keeps the rest
// of the identity, the tables, the clock offset, the switches and the marking settings.
void makeFactoryFresh(RegisterState& state) {
    state.identity.fiscal = false;
    state.archive.clear();
    state.cursor.reset();
    state.document.reset();
    state.keptError = 0;
    state.shift = Shift{};
    state.lastFiscalMoment = 0;
    state.grandTotals = {};
    state.cashInDrawer = 0;
}

}  // namespace

std::string applyControl(std::string_view line, RegisterState& state, FaultPlan& faults) {
    std::istringstream in{std::string(line)};
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    // front() is safe because >> never yields an empty word.
    if (words.empty() || words[0].front() == '#') return {};

    const std::string& verb = words[0];
    const std::string unknown = "unknown control line '" + std::string(line) + "'";
    if (verb == "clear" && words.size() == 1) {
        faults.clear();
        return {};
    }
    if (verb == "drawer")
        return setSwitch(words, "open", "closed", state.drawerOpen) ? "" : unknown;
    if (verb == "paper") return setSwitch(words, "out", "in", state.paperOut) ? "" : unknown;
    if (verb == "cover") return setSwitch(words, "open", "closed", state.coverOpen) ? "" : unknown;
    if (verb == "clock" && words.size() == 2) {
        const auto seconds = parseInteger(words[1]);
        if (!seconds) return unknown;
        // Bounded before adding, so no sum can overflow.
        constexpr std::int64_t kCentury = 100LL * 366 * kSecondsPerDay;
        // The check uses the clock as it would be after the move. "clock 3600" passes unless it
        // would cross the end of 2099.
        if (*seconds < -kCentury || *seconds > kCentury || !clockInRange(state.now() + *seconds)) {
            return "clock " + words[1] + " would move the register's clock outside 2000-2099";
        }
        state.clockOffsetSeconds += *seconds;
        return {};
    }
    if (verb == "shift" && words.size() == 2 && words[1] == "overdue") {
        if (!state.shift.open) return "no shift is open";
        // Ages the open shift by moving its opening time, not the clock.
        state.shift.openedAt = state.now() - kOverdueAge;
        return {};
    }
    if (verb == "mark" && words.size() == 3 && words[1] == "result") {
        const auto result = parseInteger(words[2]);
        if (!result || *result < 0 || *result > 255) return unknown;
        state.marking.resultToReport = static_cast<int>(*result);
        return {};
    }
    if (verb == "mark" && words.size() == 3 && words[1] == "keys") {
        // Reuses setSwitch by building a two-word list from the third word.
        std::vector<std::string> pair{"keys", words[2]};
        return setSwitch(pair, "due", "fresh", state.marking.keysDue) ? "" : unknown;
    }
    if (verb == "power" && words.size() == 2 && words[1] == "cycle") {
        // Only the work-day flag and the cursor are lost. An open document and shift survive the
        // cycle.
        state.workDayStarted = false;
        state.cursor.reset();
        return {};
    }
    if (verb == "factory" && words.size() == 2 && words[1] == "fresh") {
        makeFactoryFresh(state);
        return {};
    }
    if (verb == "fault" && words.size() >= 2) {
        std::string faultText = words[1];
        // The words are rejoined with colons, so "fault 42 error 7" reaches parseFault as
        // "42:error:7" and the colon form works too.
        for (std::size_t i = 2; i < words.size(); ++i) faultText += ":" + words[i];
        try {
            faults.add(parseFault(faultText));
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return {};
    }
    return unknown;
}

}  // namespace zirok::emulator
