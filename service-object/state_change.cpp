/*
 * Settles state-changing commands whose answers were lost by asking the register with read-only
 * queries and never sending the command again. confirmChange runs right after a command: on a line
 * result it asks up to three rounds under a shortened answer time-out. It then returns Ok, passes
 * back the original code, or stores the Change in unsettled() and returns kOutcomeUnknown.
 * settleBeforeChange runs before the next state-changing call: it finishes a pending printed end
 * first, then asks about the stored change again. settleAtClaim asks once more and drops the
 * stored change whatever the answer.
 */
#include "service-object/state_change.hpp"

#include <algorithm>
#include <chrono>

#include "interfaces/opos_constants.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::so {

namespace {

constexpr int kReceiptDataOpen = 1;
constexpr int kLastFiscalDocument = 8;
// Three tries ride out one more lost answer and a damaged one; each gets a
// third of the answer time-out, so the whole settling costs no more than one
// more answer time-out whatever the line does.
constexpr int kTries = 3;
// Floor for each try's time-out: a saved 3000 ms gives 1000 ms per try, but a saved 200 ms gives
// max(100, 66) = 100 ms rather than 66.
constexpr int kShortestTryMs = 100;
// Document-word bit that settleBeforeChange treats as a stored document still owed its
// DocumentClose.
constexpr std::int64_t kDocAwaitingClose = 0x80;

// The inclusive range of codes counted as line results; any code outside it is taken as the
// register's own definite answer.
bool lineResult(protocol::Result code) {
    return code >= protocol::result::NoAnswer && code <= protocol::result::BadChecksum;
}

// The answer time-out shortened for the queries, restored on leaving.
class ShortAnswers {
  public:
    // The shortened time-out is pushed into the session at once, and the destructor restores the
    // saved value even when a query throws.
    explicit ShortAnswers(TSOZirok& so) : so_(so), saved_(so.link().defaultTimeout()) {
        so_.link().setDefaultTimeout(std::max(kShortestTryMs, saved_ / kTries));
        so_.session().applyDefaultTimeout();
    }
    ~ShortAnswers() {
        so_.link().setDefaultTimeout(saved_);
        so_.session().applyDefaultTimeout();
    }
    ShortAnswers(const ShortAnswers&) = delete;
    ShortAnswers& operator=(const ShortAnswers&) = delete;

  private:
    TSOZirok& so_;
    int saved_;
};

// A round that gives a definite outcome ends the loop. So does a round whose queries were answered
// but could not tell. Only a round with an unanswered query is repeated. `how` keeps the last
// round's account.
Outcome ask(TSOZirok& so, const Change& change, std::string& how) {
    const ShortAnswers shortened(so);
    Outcome outcome = Outcome::Unknown;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        Finding finding;
        outcome = change.ask(finding);
        how = finding.how;
        if (outcome != Outcome::Unknown || finding.answered) break;
    }
    return outcome;
}

}  // namespace

std::optional<std::int64_t> registerDocWord(TSOZirok& so, Finding& finding) {
    protocol::Status status;
    const protocol::Result code = protocol::GetStatus(so.session(), status);
    // Unlike the other two queries, any failure here counts as unanswered, so even a refused
    // status read is tried again.
    if (code != protocol::result::Ok) {
        finding.answered = false;
        finding.how = "status unreadable (" + protocol::to_string(code) + ")";
        return std::nullopt;
    }
    finding.how = "status doc = " + std::to_string(status.doc);
    return status.doc;
}

std::optional<std::int64_t> registerReceiptTotal(TSOZirok& so, Finding& finding) {
    protocol::FrameBuffer answer{};
    const protocol::Result code = protocol::GetReceiptData(so.session(), kReceiptDataOpen, answer);
    if (code != protocol::result::Ok) {
        // Only a line result counts as unanswered; a refusal from the register is an answer and
        // stops the retries.
        finding.answered = !lineResult(code);
        finding.how = "receipt data unreadable (" + protocol::to_string(code) + ")";
        return std::nullopt;
    }
    const auto total = protocol::parseDecimal(protocol::answerText(answer, 1), 4);
    finding.how = "receipt data total = " + std::string(protocol::answerText(answer, 1));
    return total;
}

std::optional<std::int64_t> lastFiscalDocument(TSOZirok& so, Finding& finding) {
    protocol::FrameBuffer answer{};
    const protocol::Result code =
        protocol::GetDeviceInfo(so.session(), kLastFiscalDocument, answer);
    if (code != protocol::result::Ok) {
        finding.answered = !lineResult(code);
        finding.how = "last document unreadable (" + protocol::to_string(code) + ")";
        return std::nullopt;
    }
    const auto number = protocol::parseInteger(protocol::answerText(answer, 1));
    finding.how = "last document = " + std::string(protocol::answerText(answer, 1));
    return number;
}

Change cashAmountChange(TSOZirok& so, std::string operation, bool amountTakenBefore,
                        std::function<void()> onDone) {
    Change change;
    change.operation = std::move(operation);
    change.command = "AddCashAmount";
    // Captures the service object by reference, so the Change must not outlive it. The doc word is
    // still read for `how`, but for a later amount the 0x40 bit was already set and cannot tell,
    // so the outcome stays Unknown.
    change.ask = [&so, amountTakenBefore](Finding& finding) {
        const auto doc = registerDocWord(so, finding);
        if (!doc || amountTakenBefore) return Outcome::Unknown;
        return (*doc & 0x40) != 0 ? Outcome::Done : Outcome::NotDone;
    };
    change.onDone = std::move(onDone);
    return change;
}

protocol::Result confirmChange(TSOZirok& so, protocol::Result code, Change change) {
    // A definite code, Ok included, passes through unchanged and nothing is asked.
    if (!lineResult(code)) return code;
    so.logWarning("No valid answer to " + change.command + " (" + protocol::to_string(code) +
                  "); asking the register whether it was carried out");
    std::string how;
    switch (ask(so, change, how)) {
        case Outcome::Done:
            so.logWarning("Answer to " + change.command +
                          " lost; the register carried it out, confirmed by " + how);
            return protocol::result::Ok;
        case Outcome::NotDone:
            so.logWarning(change.command + " was not carried out by the register, confirmed by " +
                          how);
            return code;
        case Outcome::Unknown:
            break;
    }
    so.logError(change.command + " may have been carried out: the register could not tell (" + how +
                "); the next call asks first");
    // Overwrites any change stored earlier; the next state-changing call asks about this one
    // first.
    so.unsettled().change = std::move(change);
    return kOutcomeUnknown;
}

std::optional<std::int32_t> settleBeforeChange(TSOZirok& so, std::string_view operation,
                                               bool voiding) {
    if (so.unsettled().printedEndPending) {
        Finding finding;
        const auto doc = registerDocWord(so, finding);
        // The flag stays set on every early return here, so the next call checks the pending
        // printed end again.
        if (!doc) return so.GetSystemError(protocol::result::NoAnswer);
        if ((*doc & kDocAwaitingClose) != 0) {
            if (voiding) return so.GetSystemError(kReceiptAlreadyStored);
            so.logInfo("(Status.doc and bit7 = bit7) => Call DocumentClose");
            const protocol::Result code =
                protocol::DocumentClose(so.session(), so.pending(), false, 1);
            if (code != protocol::result::Ok) return so.GetSystemError(code);
        }
        so.unsettled().printedEndPending = false;
    }
    std::optional<Change>& pending = so.unsettled().change;
    if (!pending) return std::nullopt;
    std::string how;
    const Outcome outcome = ask(so, *pending, how);
    // Copied because the reset below destroys the stored change.
    const Change change = *pending;
    if (outcome == Outcome::Unknown) {
        // Paper-only changes, and changes inside a document that is being voided, are dropped when
        // still unknown. Any other change stays stored and fails every call until the register can
        // tell.
        if (change.paperOnly || (voiding && change.insideDocument)) {
            so.logWarning("The outcome of " + change.command + " stays unknown (" + how +
                          "); going on");
            pending.reset();
            return std::nullopt;
        }
        so.logError("The outcome of " + change.command + " is still unknown (" + how + ")");
        return so.GetSystemError(kOutcomeUnknown);
    }
    pending.reset();
    if (outcome == Outcome::NotDone) {
        so.logWarning("The earlier " + change.command + " was not carried out, confirmed by " +
                      how);
        return std::nullopt;
    }
    so.logWarning("The earlier " + change.command + " was carried out, confirmed by " + how);
    if (change.onDone) change.onDone();
    // The close the void would undo was carried out, so the receipt is already stored.
    if (voiding && change.closesDocument) return so.GetSystemError(kReceiptAlreadyStored);
    // The application's retry of the very operation found done succeeds without being sent.
    if (change.operation == operation) return so.GetSystemError(protocol::result::Ok);
    return std::nullopt;
}

std::optional<SettledAtClaim> settleAtClaim(TSOZirok& so) {
    std::optional<Change>& pending = so.unsettled().change;
    if (!pending) return std::nullopt;
    std::string how;
    const Change change = *pending;
    // Reset before asking, so the claim drops the change whatever the outcome; onDone runs only on
    // Done.
    pending.reset();
    const Outcome outcome = ask(so, change, how);
    if (outcome == Outcome::Done && change.onDone) change.onDone();
    so.logWarning("At the claim, the earlier " + change.command +
                  (outcome == Outcome::Done      ? " was carried out"
                   : outcome == Outcome::NotDone ? " was not carried out"
                                                 : " stays unknown") +
                  " (" + how + ")");
    return SettledAtClaim{change.operation, outcome};
}

}  // namespace zirok::so
