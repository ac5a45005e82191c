// Stored documents of the fiscal storage through DirectIO: a document's
// text with its tag numbers, and a stored receipt issued again.
#include "service-object/directio_documents.hpp"

#include <string>

#include "interfaces/opos_constants.hpp"
#include "protocol/stored_documents.hpp"

namespace zirok::so::dio {

std::int32_t fnDocumentText(Call& call) {
    // The caller's text stays when the document cannot even be selected.
    std::string text = argumentText(call);
    const protocol::Result code =
        protocol::ReadStoredDocumentText(call.session, call.data, true, text);
    // What arrived before a failure is still handed back, with the failure
    // telling the caller that it is not the whole document.
    setResultText(call, text);
    return code == protocol::result::Ok ? opos::SUCCESS : call.so.GetSystemError(code);
}

std::int32_t reissueReceipt(Call& call) {
    const protocol::Result code =
        protocol::ReissueStoredReceipt(call.session, call.pending, call.so.ctx().roundingAmount,
                                       call.data, call.options.cashierName);
    return code == protocol::result::Ok ? opos::SUCCESS : call.so.GetSystemError(code);
}

}  // namespace zirok::so::dio
