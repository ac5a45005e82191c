// The stored-document operations against a register that misbehaves in ways
// the emulator never does.
#include <gtest/gtest.h>

#include "commands_fixture.hpp"
#include "protocol/stored_documents.hpp"
#include "tests/support/protocol_result_numbers.hpp"

namespace zirok::protocol::testing {
namespace {

class StoredDocumentLink : public CommandTest {};

TEST_F(StoredDocumentLink, ARegisterThatNeverEndsADocumentIsCutOff) {
    // Every request is answered with the same block: tag 1038, one byte 7.
    answerAll("00", "0E04010007\x1C");
    std::string text;
    EXPECT_EQ(ReadStoredDocumentText(session, 5, false, text), result::DocumentCut)
        << "the caller hears the text is cut";
    const std::size_t requests = port.writes.size();
    EXPECT_EQ(requests, 1u + 8192u) << "the selection and the most blocks a document holds";
    EXPECT_TRUE(text.ends_with("\r\n"));
}

TEST_F(StoredDocumentLink, AReissueWaitsLongerAndGivesTheTimeOutBack) {
    // Every request fails: the document cannot be selected, nothing waits.
    answerAll("48");
    EXPECT_EQ(ReissueStoredReceipt(session, pending, roundingAmount, 5, ""), 0x48);
    EXPECT_TRUE(timeouts().empty());

    // Selected, then no block: the close fails and the receipt is annulled.
    port.answer = [](const std::string& request) {
        const std::string code = codeOf(request);
        const std::vector<std::string> fields = fieldsOf(request);
        if (code == "78" && fields.at(0) == "15")
            return answerTo(request, "00",
                            "15\x1C"
                            "3\x1C");
        if (code == "31") return answerTo(request, "01");
        if (code == "78" || code == "03") return answerTo(request, "48");
        return answerTo(request);
    };
    port.calls.clear();
    port.writes.clear();
    EXPECT_EQ(ReissueStoredReceipt(session, pending, roundingAmount, 5, ""), 1)
        << "the close's failure";
    EXPECT_EQ(timeouts(), (std::vector<std::string>{"timeout 20000", "timeout 5000"}));
    EXPECT_EQ(codeOf(port.writes.back()), "32") << "annulled";
    EXPECT_EQ(link.defaultTimeout(), 5000);
    EXPECT_TRUE(link.packageMode());
}

}  // namespace
}  // namespace zirok::protocol::testing
