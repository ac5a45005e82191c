/*
 * Drives RegisterLink and RegisterSession against transports whose behaviour each test scripts.
 * The fixture hands the link ScriptedTransports built over one ScriptedPort, whose answer function
 * sees each written string and returns the bytes the register would send back. The port's writes
 * and calls logs are what the tests read. The parameter buffer is shared by the link, so each
 * exchange is prepared by clearing it and then filling it.
 */
#include "protocol/register_link.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands/status_commands.hpp"
#include "scripted_transport.hpp"
#include "tests/support/protocol_result_numbers.hpp"

namespace zirok::protocol {
namespace {

using testing::ScriptedPort;
using testing::ScriptedTransport;

std::string hex2(unsigned v) {
    static const char d[] = "0123456789ABCDEF";
    return {d[v >> 4 & 15], d[v & 15]};
}

// The register's answer to a request frame, echoing its id and code.
std::string answerTo(const std::string& request, std::string_view error = "00",
                     std::string_view data = "") {
    // The id is read at offset 5 and the code at offsets 6 and 7, which holds for the four-byte
    // password every test here connects with. By default this echo answers each request with
    // success.
    std::string f = "\x02";
    f += request[5];
    f += request.substr(6, 2);
    f += error;
    f += data;
    f += '\x03';
    unsigned sum = 0;
    for (std::size_t i = 1; i < f.size(); ++i) sum ^= static_cast<unsigned char>(f[i]);
    return f + hex2(sum);
}

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every transport the link creates answers from the same port, so the script and logs
        // outlive a reconnection. Clearing calls after connect leaves each test only the calls it
        // caused.
        link.setTransportFactory([this] { return std::make_unique<ScriptedTransport>(port); });
        port.answer = [](const std::string& request) { return answerTo(request); };
        ASSERT_TRUE(session.connect("MNVK", "COM1", 57600, false, false));
        port.calls.clear();
    }
    // The link keeps its buffer's fields across exchanges, so clearing it makes this an exchange
    // without data.
    Result plain(std::uint8_t code, const ExchangeOptions& options = {}) {
        link.params().clear();
        return session.exchange(code, options);
    }

    ScriptedPort port;
    RegisterLink link;
    RegisterSession session{link};
};

// A transport library that cannot be loaded makes connect fail and records an error text. After
// that, every command returns NotConnected, the drawer query reports false, and disconnect still
// succeeds.
TEST(LinkWithoutTransport, EveryCommandIsRefusedWithNothingSent) {
    RegisterLink link;
    RegisterSession session{link};
    link.setTransportPath("/nonexistent/libcomdll.so");
    EXPECT_FALSE(session.connect("MNVK", "COM1", 57600, false, false));
    EXPECT_FALSE(link.transportLoaded());
    EXPECT_FALSE(link.transportLoadError().empty());
    Status status;
    EXPECT_EQ(GetStatus(session, status), result::NotConnected);
    EXPECT_EQ(session.exchange(0x11), result::NotConnected);
    EXPECT_EQ(session.exchangeWithBlock(0x15, "abc"), result::NotConnected);
    EXPECT_FALSE(GetDrawerState(session));
    EXPECT_TRUE(session.disconnect());
}

// Connect closes the port before opening it at the given speed, and only then sets the default
// timeout. A nonzero open result, here 5, makes connect fail.
TEST_F(LinkTest, ConnectOpensThenSetsTheDefaultTimeout) {
    link.setDefaultTimeout(7000);
    EXPECT_TRUE(session.connect("MNVK", "COM1", 19200, true, true));
    EXPECT_EQ(port.calls, (std::vector<std::string>{"close", "open 19200 1", "timeout 7000"}));
    port.openResult = 5;
    EXPECT_FALSE(session.connect("MNVK", "COM1", 19200, false, false));
}

// The loop makes 0xD0 more exchanges after the first, so ids run from 0x20 to 0xF0 inclusive
// before going back to 0x20. The counter lives in the link, so after reconnecting the id continues
// at 0x21.
TEST_F(LinkTest, PacketIdsStartAt20AndWrapAfterF0) {
    EXPECT_EQ(plain(0x00), result::Ok);
    EXPECT_EQ(static_cast<unsigned char>(port.writes[0][5]), 0x20);
    for (int i = 0; i < 0xF0 - 0x20; ++i) ASSERT_EQ(plain(0x00), result::Ok);
    EXPECT_EQ(static_cast<unsigned char>(port.writes.back()[5]), 0xF0);
    EXPECT_EQ(plain(0x00), result::Ok);
    EXPECT_EQ(static_cast<unsigned char>(port.writes.back()[5]), 0x20);
    // The counter survives a reconnection.
    session.disconnect();
    session.connect("MNVK", "COM1", 57600, false, false);
    EXPECT_EQ(plain(0x00), result::Ok);
    EXPECT_EQ(static_cast<unsigned char>(port.writes.back()[5]), 0x21);
}

// Seven bytes of an answer, 5000 bytes with no STX, and an STX followed by 2000 bytes without an
// end all come back as NoAnswer. Noise before a complete answer is skipped.
TEST_F(LinkTest, ExchangeOutcomes) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> answer;
        int shortWriteBy;
        Result expected;
    } cases[] = {
        {"device error", [](const std::string& r) { return answerTo(r, "0A"); }, 0, Result{10}},
        {"short write", [](const std::string& r) { return answerTo(r); }, 1, result::SendFailed},
        {"silence", [](const std::string&) { return std::string(); }, 0, result::NoAnswer},
        {"half an answer", [](const std::string& r) { return answerTo(r).substr(0, 7); }, 0,
         result::NoAnswer},
        {"wrong id",
         [](const std::string& r) {
             std::string other = r;
             other[5] = static_cast<char>(other[5] + 1);
             return answerTo(other);
         },
         0, result::WrongPacketId},
        {"wrong command",
         [](const std::string& r) {
             std::string other = r;
             // Setting the second code digit to '9' turns the echoed code 11 into 19.
             other[7] = '9';
             return answerTo(other);
         },
         0, result::WrongCommand},
        {"bad checksum",
         [](const std::string& r) {
             std::string a = answerTo(r);
             a.back() = a.back() == '0' ? '1' : '0';
             return a;
         },
         0, result::BadChecksum},
        {"noise before the answer", [](const std::string& r) { return "\xFF\x15" + answerTo(r); },
         0, result::Ok},
        {"endless noise", [](const std::string&) { return std::string(5000, '\x55'); }, 0,
         result::NoAnswer},
        {"answer without end", [](const std::string&) { return "\x02" + std::string(2000, 'x'); },
         0, result::NoAnswer},
    };
    for (const auto& c : cases) {
        port.answer = c.answer;
        port.shortWriteBy = c.shortWriteBy;
        EXPECT_EQ(plain(0x11), c.expected) << c.name;
        // The next exchange starts afresh.
        port.answer = [](const std::string& r) { return answerTo(r); };
        port.shortWriteBy = 0;
        EXPECT_EQ(plain(0x11), result::Ok) << "after " << c.name;
    }
}

// GetStatus accepts an answer whose id, here 0x7E, does not match and reads its three integer
// fields. The same answer to a plain exchange is rejected.
TEST_F(LinkTest, StatusAcceptsAMismatchedPacketIdAndReadsItsWords) {
    port.answer = [](const std::string& r) {
        std::string other = r;
        other[5] = 0x7E;
        return answerTo(other, "00",
                        "64\x1C"
                        "5\x1C"
                        "130\x1C");
    };
    Status status;
    EXPECT_EQ(GetStatus(session, status), result::Ok);
    EXPECT_EQ(status.fatal, 64);
    EXPECT_EQ(status.flags, 5);
    EXPECT_EQ(status.doc, 130);
    EXPECT_EQ(plain(0x11), result::WrongPacketId);
}

TEST_F(LinkTest, LongerTimeoutIsSetAndRestoredAlsoAfterAFailure) {
    port.answer = [](const std::string&) { return std::string(); };
    EXPECT_EQ(plain(0x62, {.timeoutMs = 90000}), result::NoAnswer);
    // The longer timeout is set before the input clear, and the default of 5000 ms is put back
    // even though no answer came.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"timeout 90000", "clear", "timeout 5000"}));
}

// 1020 bytes plus FS pass the 1018-byte capacity, and plain text may carry none of STX, ETX or FS.
// Each of the three exchange kinds returns the buffer's refusal with nothing written.
TEST_F(LinkTest, ARequestTheBufferRefusedIsRefusedBeforeAnythingIsSent) {
    const struct {
        const char* name;
        std::string text;
        Result expected;
    } cases[] = {
        {"too long for a frame", std::string(1020, 'x'), result::RequestTooLong},
        {"a text holding STX",
         "a\x02"
         "b",
         result::TextRefused},
        {"a text holding ETX",
         "a\x03"
         "b",
         result::TextRefused},
        {"a text holding FS",
         "a\x1C"
         "b",
         result::TextRefused},
    };
    for (const auto& c : cases) {
        const auto prepare = [&] {
            link.params().clear();
            link.params().appendText(c.text);
        };
        prepare();
        EXPECT_EQ(session.exchange(0x12), c.expected) << c.name;
        prepare();
        EXPECT_EQ(session.printExchange(0x12, true), c.expected) << c.name;
        prepare();
        EXPECT_EQ(session.exchangeWithBlock(0x55, "block"), c.expected) << c.name;
        EXPECT_TRUE(port.writes.empty()) << c.name;
    }
}

TEST_F(LinkTest, PackageModeWritesWithoutReadingAndPacesAfter2048Bytes) {
    // Only code 81 is answered, so Ok for code 40 shows those frames go out unread. Each frame
    // counts 111 bytes, 100 of data plus 11 of framing, and the loop sends as many as fit under
    // kPacingThreshold. The next frame still goes out, then a code 81 request is read and the
    // counter drops to 0. With package mode off, the same call returns the answer's error 8.
    port.answer = [](const std::string& r) {
        return r.substr(6, 2) == "81" ? answerTo(r, "00", "0\x1C") : std::string();
    };
    std::size_t counted = 0;
    int frames = 0;
    while (counted + 100 + 11 <= RegisterLink::kPacingThreshold) {
        link.params().clear();
        link.params().appendText(std::string(99, 't'));  // 100 data bytes with its FS
        ASSERT_EQ(session.printExchange(0x40, true), result::Ok);
        counted += 111;
        ++frames;
    }
    EXPECT_EQ(link.pacingCounter(), counted);
    EXPECT_EQ(port.writes.size(), static_cast<std::size_t>(frames));
    link.params().clear();
    link.params().appendText(std::string(99, 't'));
    ASSERT_EQ(session.printExchange(0x40, true), result::Ok);
    ASSERT_EQ(port.writes.size(), static_cast<std::size_t>(frames + 2));
    EXPECT_EQ(port.writes.back().substr(6, 2), "81");
    EXPECT_EQ(link.pacingCounter(), 0u);

    link.setPackageMode(false);
    port.answer = [](const std::string& r) { return answerTo(r, "08"); };
    link.params().clear();
    EXPECT_EQ(session.printExchange(0x40, true), 8);
}

TEST_F(LinkTest, DataBlockFollowsTheAckByteByByte) {
    // ACK to the command frame; the answer once the last block byte is in.
    port.answer = [this](const std::string& written) -> std::string {
        if (port.writes.size() == 1) return "\x06";
        return written == "C" ? answerTo(port.writes.front()) : "";
    };
    link.params().clear();
    link.params().appendInt(4);
    EXPECT_EQ(session.exchangeWithBlock(0x15, "ABC"), result::Ok);
    // Five writes: the frame, ESC, then A, B and C each on their own; the last port call is an
    // input clear.
    ASSERT_EQ(port.writes.size(), 5u);
    EXPECT_EQ(port.writes[1], "\x1B");  // the logo block is ESC-prefixed
    EXPECT_EQ(port.writes[2], "A");
    EXPECT_EQ(port.writes[4], "C");
    EXPECT_NE(std::find(port.calls.begin(), port.calls.end(), "timeout 30000"), port.calls.end());
    EXPECT_EQ(port.calls.back(), "clear");
}

// Answered with error 03 instead of an ACK, the exchange returns 3 and writes only its frame. An
// answer cut to six bytes gives NoAnswer and again no block byte follows.
TEST_F(LinkTest, DataBlockRefusalReturnsItsErrorAndSendsNoBlock) {
    port.answer = [](const std::string& r) { return answerTo(r, "03"); };
    link.params().clear();
    EXPECT_EQ(session.exchangeWithBlock(0x18, std::string(64, '\xFF')), 3);
    EXPECT_EQ(port.writes.size(), 1u);

    port.answer = [](const std::string& r) { return answerTo(r, "03").substr(0, 6); };
    link.params().clear();
    EXPECT_EQ(session.exchangeWithBlock(0x18, "x"), result::NoAnswer);
    EXPECT_EQ(port.writes.size(), 2u);
}

}  // namespace
}  // namespace zirok::protocol

namespace zirok::protocol {
namespace {

TEST_F(LinkTest, ALateAnswerToTheRequestBeforeIsDroppedNotTakenForTheNextOne) {
    port.answer = [](const std::string&) { return std::string(); };
    ASSERT_EQ(plain(0x11), result::NoAnswer);
    const std::string lost = port.writes.back();
    // The late answer comes in after the next request's input clear.
    port.answer = [&lost](const std::string& r) {
        // The second request sees the unanswered one's answer ahead of its own, skips it by its id
        // and keeps its own, whose field reads 7.
        return answerTo(lost) + answerTo(r, "00", "7\x1C");
    };
    EXPECT_EQ(plain(0x12), result::Ok);
    EXPECT_EQ(answerInteger(link.answer(), 0), 7);

    // Only the answer of the request that went unanswered is dropped.
    const std::string older = port.writes.front();
    port.answer = [&older](const std::string&) { return answerTo(older); };
    // Once an exchange has succeeded, that answer is no longer skipped and counts as a wrong id.
    EXPECT_EQ(plain(0x11), result::WrongPacketId);
}

}  // namespace
}  // namespace zirok::protocol

namespace zirok::protocol {
namespace {

TEST_F(LinkTest, ALateAnswerBeforeTheAckOfADataBlockIsDroppedAndTheBlockStillGoes) {
    port.answer = [](const std::string&) { return std::string(); };
    ASSERT_EQ(plain(0x11), result::NoAnswer);
    const std::string lost = port.writes.back();
    // The lost answer arrives first, then the ACK; the block's answer follows it.
    port.answer = [this, &lost](const std::string& written) -> std::string {
        // Frame writes are longer than one byte; the block's answer echoes writes[1], the new
        // frame, not the lost request.
        if (written.size() > 1) return answerTo(lost) + "\x06";
        return written == "C" ? answerTo(port.writes[1]) : "";
    };
    link.params().clear();
    link.params().appendInt(3);
    EXPECT_EQ(session.exchangeWithBlock(0x67, "ABC"), result::Ok);
    // The five writes are the unanswered request, the new frame and A, B and C, so no ESC goes
    // before a block for code 67.
    EXPECT_EQ(port.writes.size(), 5u) << "the frame and the three block bytes";
}

// A line that keeps sending bytes that never make a frame: one every few
// milliseconds, so no wait for a byte ever runs out.
class TricklingTransport final : public Transport {
  public:
    int open(const char*, int, int) override { return 0; }
    void close(const char*) override {}
    int send(const char*, const char*, int count) override {
        started_ = false;
        return count;
    }
    int receive(const char*, char* byte) override {
        if (timeoutMs_ < kEveryMs) {
            platform::sleepMillis(static_cast<unsigned>(timeoutMs_));
            return 0;
        }
        platform::sleepMillis(kEveryMs);
        *byte = started_ ? '0' : '\x02';
        started_ = true;
        return 1;
    }
    void setTimeout(const char*, int ms) override { timeoutMs_ = ms; }
    void clearBuffers(const char*) override {}

  private:
    static constexpr int kEveryMs = 5;
    int timeoutMs_ = 5000;
    bool started_ = false;
};

TEST(LinkDeadline, ALineThatTricklesBytesEndsTheExchangeAtItsTimeoutPlusAFramesLineTime) {
    RegisterLink link;
    RegisterSession session{link};
    link.setTransportFactory([] { return std::make_unique<TricklingTransport>(); });
    link.setDefaultTimeout(300);
    ASSERT_TRUE(session.connect("MNVK", "COM1", 115200, false, false));
    // 1028 bytes of 10 bits is 10280 bits, 89.2 ms at 115200 baud, rounded up to 90. With the 300
    // ms default, the deadline is 390 ms.
    EXPECT_EQ(link.frameLineTimeMs(), 90);  // 1028 bytes of 10 bits at 115200 baud
    const std::uint64_t start = platform::monotonicMillis();
    link.params().clear();
    EXPECT_EQ(session.exchange(0x11), result::NoAnswer);
    const std::uint64_t elapsed = platform::monotonicMillis() - start;
    // 390 ms is the deadline; the bound leaves room for a loaded machine, and
    // lies far below the five seconds a 1028-byte trickle would take.
    EXPECT_LT(elapsed, 2000u);
    EXPECT_GE(elapsed, 380u);
}

// Which port each operation named; no answers come back.
class PortNamingTransport final : public Transport {
  public:
    // receive never returns a byte, so each exchange ends unanswered, quickly under the 1 ms
    // default timeout.
    explicit PortNamingTransport(std::vector<std::string>& log) : log_(log) {}
    int open(const char* port, int, int) override {
        log_.push_back(std::string("open ") + port);
        return 0;
    }
    void close(const char* port) override { log_.push_back(std::string("close ") + port); }
    int send(const char* port, const char*, int count) override {
        log_.push_back(std::string("send ") + port);
        return count;
    }
    int receive(const char*, char*) override { return 0; }
    void setTimeout(const char*, int) override {}
    void clearBuffers(const char*) override {}

  private:
    std::vector<std::string>& log_;
};

// A fiscal printer and a cash drawer opened together share the process's one
// link, each on its own port: neither's connect or release may move the
// other's requests, and a renamed port is not opened until its next connect.
TEST(RegisterSessions, DevicesSharingTheLinkEachTalkOnTheirOwnPort) {
    std::vector<std::string> log;
    RegisterLink link;
    link.setTransportFactory([&log] { return std::make_unique<PortNamingTransport>(log); });
    link.setDefaultTimeout(1);
    RegisterSession printer{link};
    RegisterSession drawer{link};
    ASSERT_TRUE(printer.connect("MNVK", "COM3", 57600, false, false));
    ASSERT_TRUE(drawer.connect("MNVK", "COM5", 57600, false, false));
    link.params().clear();
    printer.exchange(0x11);
    drawer.disconnect();
    link.params().clear();
    printer.exchange(0x11);
    drawer.setPort("COM9");
    link.params().clear();
    drawer.exchange(0x11);
    // The drawer's disconnect closes only COM5, and the printer keeps sending to COM3. After
    // setPort, the drawer sends on COM9 with no open logged in between.
    EXPECT_EQ(log, (std::vector<std::string>{"open COM3", "open COM5", "send COM3", "close COM5",
                                             "send COM3", "send COM9"}));
    EXPECT_EQ(printer.port(), "COM3");
}

}  // namespace
}  // namespace zirok::protocol
