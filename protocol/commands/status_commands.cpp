/*
 * Queries the register's status and drawer state with requests that carry no fields, and reads the
 * answer's fields as integers.
 */
#include "protocol/commands/status_commands.hpp"

#include "protocol/answer_fields.hpp"

namespace zirok::protocol {

Result GetStatus(RegisterSession& session, Status& status) {
    if (!session.transportLoaded()) return result::NotConnected;
    session.params().clear();
    // The packet-id check is turned off, so an answer to an earlier request is still accepted and
    // the link can resynchronise. A 20 ms pause is passed to the exchange.
    const Result outcome = session.exchange(0x00, {.pauseMs = 20, .checkId = false});
    if (outcome == result::Ok) {
        status.fatal = answerInteger(session.answer(), 0);
        status.flags = answerInteger(session.answer(), 1);
        status.doc = answerInteger(session.answer(), 2);
    }
    return outcome;
}

bool GetDrawerState(RegisterSession& session) {
    if (!session.transportLoaded()) return false;
    session.params().clear();
    return session.exchange(0x81) == result::Ok && answerInteger(session.answer(), 0) == 1;
}

}  // namespace zirok::protocol
