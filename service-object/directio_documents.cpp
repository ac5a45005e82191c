// Stored documents of the fiscal storage through DirectIO: a document's
// text with its tag numbers, and a stored receipt issued again.
#include "service-object/directio_documents.hpp"

#include <string>

#include "interfaces/opos_constants.hpp"
#include "protocol/stored_documents.hpp"

namespace zirok::so::dio {

std::int32_t fnDocumentText(Call& call) {
    std::string text;
    const protocol::Result code = protocol::ReadStoredDocumentText(
        call.so.link(), Access::port(call.so), call.data, true, text);
    if (code != protocol::result::Ok) return call.so.GetSystemError(code);
    setResultText(call, text);
    return opos::SUCCESS;
}

std::int32_t reissueReceipt(Call& call) {
    const protocol::Result code = protocol::ReissueStoredReceipt(
        call.so.link(), Access::port(call.so), call.data, Access::cashier(call.so));
    return code == protocol::result::Ok ? opos::SUCCESS : call.so.GetSystemError(code);
}

}  // namespace zirok::so::dio
