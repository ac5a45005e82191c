// Stored documents of the fiscal storage through DirectIO: a document's
// text with its tag numbers, and a stored receipt issued again.
#include "service-object/directio_documents.hpp"

namespace zirok::so::dio {

// Served once the stored-document reader lands in the protocol layer.
std::int32_t fnDocumentText(Call& call) {
    return notYetSupported(call);
}

std::int32_t reissueReceipt(Call& call) {
    return notYetSupported(call);
}

}  // namespace zirok::so::dio
