// Every call that takes a text from the application, fed STX, ETX and FS:
// each is refused with 106 and a text naming the field, and nothing at all
// reaches the register, whether the call checks its text itself or the
// request guard holds the frame back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/service-object/directio_fixture.hpp"

namespace zirok::so::testing {
namespace {

// Adds nothing to DirectIOTest. Probe, markTraffic, traffic and the state helpers all come from
// it.
class TextGuard : public DirectIOTest {};

// The register state a call must be made in. The test walks the states in the order Monitor,
// NonFiscal, FiscalReceipt.
enum class Needs { Monitor, FiscalReceipt, NonFiscal };

// One text-taking call: the state it needs, the field its refusal must name, and how to run it
// with a given text.
struct GuardCase {
    const char* call;
    Needs state;
    // The field the refusal names; "1 команды 0x40" where the request guard
    // names a field of the command it held back.
    std::u16string field;
    // FS is meant to split this text into fields (raw commands, lists).
    bool splits;
    // Gets the probe and the text to place in the guarded field. Returns the call's OPOS result.
    std::function<std::int32_t(Probe&, const std::u16string&)> run;
};

// Builds a run that sends the text as DirectIO's string, with a fixed command and data value.
std::function<std::int32_t(Probe&, const std::u16string&)> directIo(std::int32_t command,
                                                                    std::int32_t data = 0) {
    return [=](Probe& so, const std::u16string& text) {
        // Fresh copies on each run keep every case's inputs the same, even if DirectIO writes back
        // into its arguments.
        std::int32_t d = data;
        std::u16string t = text;
        return so.DirectIO(command, d, t);
    };
}

TEST_F(TextGuard, EveryTextTakingCallRefusesFrameBytesBeforeSendingAnything) {
    const GuardCase cases[] = {
        {"PrintRecItem", Needs::FiscalReceipt, u"Description", false,
         [](Probe& so, const std::u16string& t) {
             return so.PrintRecItem(t, 1'0000, 1000, 1, 1'0000, u"");
         }},
        {"PrintRecItem unit", Needs::FiscalReceipt, u"UnitName", false,
         [](Probe& so, const std::u16string& t) {
             return so.PrintRecItem(u"Чай", 1'0000, 1000, 1, 1'0000, t);
         }},
        {"PrintRecSubtotalAdjustment", Needs::FiscalReceipt, u"Description", false,
         [](Probe& so, const std::u16string& t) {
             return so.PrintRecSubtotalAdjustment(1, t, 1'0000);
         }},
        {"PrintRecVoidItem", Needs::FiscalReceipt, u"Description", false,
         [](Probe& so, const std::u16string& t) {
             return so.PrintRecVoidItem(t, 1'0000, 1000, 0, 0, 1);
         }},
        {"PrintRecMessage", Needs::FiscalReceipt, u"Message", false,
         [](Probe& so, const std::u16string& t) { return so.PrintRecMessage(t); }},
        {"PrintRecTotal post line", Needs::FiscalReceipt, u"PostLine", false,
         [](Probe& so, const std::u16string& t) {
             // The post line is read at the total, so it is set only for this call.
             so.SetPropertyString(pidx::FptrPostLine, t);
             const std::int32_t rc = so.PrintRecTotal(0, 1'0000, u"0");
             // Cleared again so that no later total carries the control byte.
             so.SetPropertyString(pidx::FptrPostLine, u"");
             return rc;
         }},
        {"DirectIO 185 requisite", Needs::FiscalReceipt, u"pString", false, directIo(185, 1192)},
        {"PrintNormal", Needs::NonFiscal, u"1 команды 0x40", false,
         [](Probe& so, const std::u16string& t) { return so.PrintNormal(2, t); }},
        {"SetHeaderLine", Needs::Monitor, u"Text", false,
         [](Probe& so, const std::u16string& t) { return so.SetHeaderLine(1, t, false); }},
        {"SetTrailerLine", Needs::Monitor, u"Text", false,
         [](Probe& so, const std::u16string& t) { return so.SetTrailerLine(1, t, false); }},
        {"SetPOSID", Needs::Monitor, u"CashierID", false,
         [](Probe& so, const std::u16string& t) { return so.SetPOSID(u"1", t); }},
        {"DirectIO 160 raw command", Needs::Monitor, u"pString", true, directIo(160, 0x40)},
        {"DirectIO 162 preset discount", Needs::Monitor, u"pString", false, directIo(162, 3)},
        {"DirectIO 164 tax name", Needs::Monitor, u"pString", false, directIo(164, 1)},
        {"DirectIO 168 payment name", Needs::Monitor, u"pString", false, directIo(168, 2)},
        {"DirectIO 172 department name", Needs::Monitor, u"pString", false, directIo(172, 1)},
        {"DirectIO 174 buyer address", Needs::Monitor, u"pString", false, directIo(174)},
        {"DirectIO 179 settlement report", Needs::Monitor, u"pString", false, directIo(179)},
        {"DirectIO 182 item text", Needs::Monitor, u"pString", false, directIo(182, 1)},
        {"DirectIO 198 indented text", Needs::Monitor, u"pString", true, directIo(198, 2)},
        {"DirectIO 199 QR code", Needs::Monitor, u"pString", false, directIo(199)},
        {"DirectIO 212 field list", Needs::Monitor, u"pString", true, directIo(212)},
        {"DirectIO 214 attribute pair B", Needs::Monitor, u"pString", false, directIo(214)},
        {"DirectIO 215 customs declaration", Needs::Monitor, u"pString", false, directIo(215, 4)},
        {"DirectIO 216 attribute pair A", Needs::Monitor, u"pString", false, directIo(216)},
        {"DirectIO 225 marking code", Needs::Monitor, u"pString", false, directIo(225)},
        {"DirectIO 226 fractional quantity", Needs::Monitor, u"pString", false, directIo(226)},
        {"DirectIO 227 validation", Needs::Monitor, u"pString", true, directIo(227)},
        {"DirectIO 234 additional attributes", Needs::Monitor, u"pString", true, directIo(234)},
        {"DirectIO 241 OISM parameter", Needs::Monitor, u"pString", false, directIo(241, 1)},
        {"DirectIO 242 receipt QR", Needs::Monitor, u"pString", false, directIo(242)},
        {"DirectIO 245 sale mode text", Needs::Monitor, u"pString", false, directIo(245)},
        {"DirectIO 246 cashless data", Needs::Monitor, u"pString", true, directIo(246)},
    };
    // Outside a document first; the receipt, once open, stays open.
    for (const Needs state : {Needs::Monitor, Needs::NonFiscal, Needs::FiscalReceipt}) {
        // Each pass of the outer loop runs only the cases that need that state.
        for (const GuardCase& c : cases) {
            if (c.state != state) continue;
            // Feeds STX, ETX and FS in turn.
            for (const char16_t byte : {u'\x02', u'\x03', u'\x1C'}) {
                // For a text that FS is meant to split, FS is a separator and not a fault, so it
                // is not tried.
                if (byte == u'\x1C' && c.splits) continue;
                // The char16_t is promoted to an integer, so the trace reads "byte 2", "byte 3" or
                // "byte 28".
                SCOPED_TRACE(std::string(c.call) + " byte " + std::to_string(byte));
                // A receipt is opened only if none is open yet. Since receipt cases come last and
                // their refusals leave it open, one receipt serves all of them.
                if (c.state == Needs::FiscalReceipt &&
                    zirok->printerState() != fptr::PS_FISCAL_RECEIPT)
                    open();
                // A non-fiscal document is opened for each byte and closed again at the end of the
                // iteration.
                if (c.state == Needs::NonFiscal) {
                    ASSERT_EQ(zirok->BeginNonFiscal(), opos::SUCCESS);
                }
                // A snapshot of the pending values, to show afterwards that the refused call kept
                // nothing for a later command.
                const protocol::PendingValues pendingBefore = context().pending;
                markTraffic();
                // The control byte sits mid-text with ordinary characters on both sides. For STX
                // the text is "1;Чай", then 0x02, then "STX 1".
                const std::u16string bad = std::u16string(u"1;Чай") + byte + u"STX 1";
                EXPECT_EQ(c.run(*zirok, bad), opos::E_ILLEGAL);
                EXPECT_EQ(number(pidx::ResultCode), opos::E_ILLEGAL);
                // The error string must start with "Поле ", the field name and a space. Both sides
                // go through ansi, so they are compared in the same encoding.
                EXPECT_TRUE(ansi(text(pidx::FptrErrorString))
                                .starts_with(ansi(u"Поле ") + ansi(c.field) + " "))
                    << ansi(text(pidx::FptrErrorString));
                // Zero bytes since markTraffic means no frame was sent, whether the call or the
                // request guard refused it.
                EXPECT_EQ(traffic(), 0u);
                // Nothing was kept for a later command either.
                EXPECT_EQ(context().pending.buyerAddress, pendingBefore.buyerAddress);
                EXPECT_EQ(context().pending.itemExtraText, pendingBefore.itemExtraText);
                // Only the first element of attributePairA is compared.
                EXPECT_EQ(context().pending.attributePairA[0], pendingBefore.attributePairA[0]);
                EXPECT_EQ(context().pending.additionalAttributes,
                          pendingBefore.additionalAttributes);
                if (c.state == Needs::NonFiscal) {
                    ASSERT_EQ(zirok->EndNonFiscal(), opos::SUCCESS);
                }
            }
        }
    }
    // The receipt the refused calls were made in holds nothing of them, and
    // the operator is the one it was.
    EXPECT_TRUE(document().items.empty());
    // The refused SetPOSID left the operator unchanged.
    EXPECT_EQ(document().cashier, device(u"Администратор"));
}

// The bytes a field is meant to carry still go through: a marking code's GS,
// a printed line's line break and print escape, a raw command's FS.
TEST_F(TextGuard, TheControlBytesAFieldAllowsStillReachTheRegister) {
    // The literal is split because a hex escape takes every following hex digit. "\x1D21abc" would
    // be read as one escape, not GS followed by "21abc".
    EXPECT_EQ(dioBytes(225, 0,
                       "0104600000000001\x1D"
                       "21abc")
                  .rc,
              opos::SUCCESS);
    ASSERT_EQ(zirok->BeginNonFiscal(), opos::SUCCESS);
    // Emptied first, so the count below covers exactly these two lines.
    state().printed.clear();
    EXPECT_EQ(zirok->PrintNormal(2, u"строка\r\n"), opos::SUCCESS);
    // ESC, then "|bC": a print escape the field is allowed to carry.
    EXPECT_EQ(zirok->PrintNormal(2, u"\x1b|bCжирно"), opos::SUCCESS);
    EXPECT_EQ(state().printed.size(), 2u);
    ASSERT_EQ(zirok->EndNonFiscal(), opos::SUCCESS);
    // Counting restarts here, so only the raw command's bytes are checked.
    markTraffic();
    // Split for the same hex-escape reason: "\x1C1" would be read as one escape. FS here separates
    // the raw command's two fields, "32" and "1".
    EXPECT_EQ(dioBytes(160, 0x11,
                       "32\x1C"
                       "1")
                  .rc,
              opos::SUCCESS);
    EXPECT_GT(traffic(), 0u);
}

}  // namespace
}  // namespace zirok::so::testing
