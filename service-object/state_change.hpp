#pragma once
// Every command that changes what the register holds (a document opened or
// closed, an item, an adjustment, a payment, a cash amount, a correction, a
// requisite, a report, an annulment) ends one of three ways: done, not done,
// or unknown. When its answer is lost or damaged the register is asked with
// queries that change nothing, a few times within the call's time, and the
// command is never sent again: sent twice it could store a sale or move cash
// twice. An outcome that stays unknown fails the call with its own code and
// is remembered, so that the next state-changing call asks first and acts on
// what the register says.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/result_codes.hpp"

namespace zirok::so {

class TSOZirok;

enum class Outcome { Done, NotDone, Unknown };

// The driver's own results, beside the register's and the link's numbers.
// The register may have carried the operation out: nothing could tell.
inline constexpr protocol::Result kOutcomeUnknown{250};
// A void of a receipt that the register has already closed and stored.
inline constexpr protocol::Result kReceiptAlreadyStored{251};

// What one round of queries found out; `answered` is false when a query
// itself got no valid answer, the only case where asking again may help.
struct Finding {
    std::string how;
    bool answered = true;
};

struct Change {
    // The call and what identifies its arguments: the application's retry of
    // an operation the register turns out to have done succeeds unsent.
    std::string operation;
    std::string command;  // the register command, for the trace
    // Idempotent queries only.
    std::function<Outcome(Finding&)> ask;
    // What the driver's own view takes on once the register did it, when
    // that is found out only by a later call.
    std::function<void()> onDone;
    // Annulling the open document settles it either way.
    bool insideDocument = true;
    // A close: a void after it was done must say that the receipt is stored.
    bool closesDocument = false;
    // Only paper comes of it (a report without a fiscal record): when it
    // cannot be told, the next call goes ahead rather than staying blocked.
    bool paperOnly = false;
};

// The change whose outcome stayed unknown, kept by the service object.
struct UnsettledChange {
    std::optional<Change> change;
    // A receipt the register stored but could not finish printing (paper out,
    // cover open): its printed end comes before anything else is printed.
    bool printedEndPending = false;
};

// The register's answer refused the command: not a code the link makes up
// when no answer came or none could be sent.
constexpr bool registerRefused(protocol::Result code) {
    using namespace protocol::result;
    return code != Ok && code != NotConnected && (code < SendFailed || code > RequestTooLong);
}

// The result of `code`, the answer to the command of `change` sent once:
// a line result is settled by asking; Ok when it was done, the line result
// when it was not, kOutcomeUnknown (and remembered) when nothing could tell.
protocol::Result confirmChange(TSOZirok& so, protocol::Result code, Change change);

// Before a state-changing call: settles what an earlier call left unknown.
// Nothing when the call goes ahead; otherwise the call's mapped result (the
// retry of an operation done, a refusal while the outcome stays unknown, a
// void of a stored receipt).
std::optional<std::int32_t> settleBeforeChange(TSOZirok& so, std::string_view operation,
                                               bool voiding = false);

// The claim starts afresh from what the register reports; what an earlier
// call left unknown is settled if the register can tell, and dropped.
// Nothing when nothing was left unknown.
struct SettledAtClaim {
    std::string operation;
    Outcome outcome = Outcome::Unknown;
};
std::optional<SettledAtClaim> settleAtClaim(TSOZirok& so);

// A cash amount on a cash-in or cash-out document: the register shows it
// taken by standing ready to close, which tells only for the first amount.
Change cashAmountChange(TSOZirok& so, std::string operation, bool amountTakenBefore,
                        std::function<void()> onDone);

// The queries the confirmations are built of; each only reads.
// The register's document word, nothing when the status cannot be read.
std::optional<std::int64_t> registerDocWord(TSOZirok& so, Finding& finding);
// The open receipt's total (receipt data 1, field 1).
std::optional<std::int64_t> registerReceiptTotal(TSOZirok& so, Finding& finding);
// The number of the last fiscal document in the storage.
std::optional<std::int64_t> lastFiscalDocument(TSOZirok& so, Finding& finding);

}  // namespace zirok::so
