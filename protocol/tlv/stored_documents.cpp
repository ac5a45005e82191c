#include "protocol/tlv/stored_documents.hpp"

namespace zirok::protocol {

Result ReadStoredDocumentText(RegisterLink&, const std::string&, std::int64_t, bool,
                              std::string& text) {
    text.clear();
    return result::NotConnected;
}

Result ReissueStoredReceipt(RegisterLink&, const std::string&, std::int64_t, const std::string&) {
    return result::NotConnected;
}

Result ReceiptCheckString(RegisterLink&, const std::string&, std::string&) {
    return result::NotConnected;
}

std::string_view MarkLabel(std::uint8_t) {
    return "[M]";
}

}  // namespace zirok::protocol
