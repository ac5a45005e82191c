// The register link end to end: the real transport library over a real
// pseudo-terminal, answered by the real zirok-emulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "emulator_process.hpp"
#include "logging/client/logger.hpp"
#include "protocol/commands/status_commands.hpp"
#include "protocol/register_link.hpp"
#include "tests/support/trace_file.hpp"

namespace zirok {
namespace {

using protocol::RegisterLink;
using protocol::RegisterSession;
using protocol::Result;
namespace result = protocol::result;

// Every connect in the fixture opens this port name; SetUp creates its link with
// home_.portLink(7), while COM42 in the last test has no link at all.
constexpr const char* kPort = "COM7";

// Each test gets its own temporary home, a running emulator that reads fault lines from a control
// file, and a session already connected on kPort.
class LinkEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        control_ = home_.path() + "/control";
        emulator_ = std::make_unique<testing::EmulatorProcess>(
            home_.portLink(7), std::vector<std::string>{"--control", control_});
        ASSERT_TRUE(emulator_->started());
        // With 400 ms the "late 700" fault below overruns the wait and gives NoAnswer, while "late
        // 100" still arrives in time and gives Ok.
        link_.setDefaultTimeout(400);  // keeps the lost-answer cases short
        // The transport library's load error is streamed so that a failed connect shows why.
        ASSERT_TRUE(session_.connect("MNVK", kPort, 57600, false, false))
            << link_.transportLoadError();
    }
    void TearDown() override { session_.disconnect(); }

    // Applied by the emulator to the answer of the next request.
    void inject(const std::string& line) {
        // Each call opens the file, writes one whole line and closes it again, and a short write
        // fails the test.
        const int fd = open(control_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string text = line + "\n";
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }

    Result drawerExchange() {
        // Clearing the parameters first keeps data left by an earlier command out of the 0x81
        // request.
        link_.params().clear();
        return session_.exchange(0x81);
    }

    testing::TempZirokHome home_;
    std::string control_;
    std::unique_ptr<testing::EmulatorProcess> emulator_;
    RegisterLink link_;
    // Declared after link_ so that the link is built before the session that is given it.
    RegisterSession session_{link_};
};

TEST_F(LinkEndToEnd, StatusOfARegisterJustSwitchedOn) {
    protocol::Status status;
    ASSERT_EQ(protocol::GetStatus(session_, status), result::Ok);
    EXPECT_EQ(status.fatal & 0x40, 0x40);  // the working day is not started yet
    EXPECT_EQ(status.flags & 0x01, 0x01);
    EXPECT_EQ(status.doc, 0);
    EXPECT_EQ(drawerExchange(), result::Ok);
}

// Every fault line names 81 and "once", so only the first exchange of each pair meets it; "error
// 9" comes back as the register's own code 9.
TEST_F(LinkEndToEnd, EachLineFaultGivesItsCodeAndTheNextExchangeSucceeds) {
    struct Case {
        const char* fault;
        Result expected;
    } cases[] = {
        {"fault 81 silent once", result::NoAnswer},
        {"fault 81 late 700 once", result::NoAnswer},
        {"fault 81 flood once", result::NoAnswer},
        {"fault 81 badid once", result::WrongPacketId},
        {"fault 81 badcmd once", result::WrongCommand},
        {"fault 81 badsum once", result::BadChecksum},
        {"fault 81 error 9 once", Result{9}},
        {"fault 81 noise 40 once", result::Ok},
        {"fault 81 late 100 once", result::Ok},
    };
    for (const auto& c : cases) {
        inject(c.fault);
        EXPECT_EQ(drawerExchange(), c.expected) << c.fault;
        // A late answer may still be on its way; the next request's input
        // clear must keep it from being taken for its own answer.
        EXPECT_EQ(drawerExchange(), result::Ok) << "after " << c.fault;
    }
}

TEST_F(LinkEndToEnd, StatusAcceptsAnAnswerWithAnotherPacketId) {
    // Unlike the "badid" case for 0x81 above, a status request takes an answer with another packet
    // id as Ok.
    inject("fault 00 badid once");
    protocol::Status status;
    EXPECT_EQ(protocol::GetStatus(session_, status), result::Ok);
    EXPECT_EQ(status.fatal & 0x40, 0x40);
}

TEST_F(LinkEndToEnd, TheLinkSurvivesTheRegisterBeingReopened) {
    ASSERT_EQ(drawerExchange(), result::Ok);
    ASSERT_TRUE(session_.disconnect());
    // Reconnecting on the same port after a disconnect must give a working link again.
    ASSERT_TRUE(session_.connect("MNVK", kPort, 57600, true, false));
    EXPECT_EQ(drawerExchange(), result::Ok);
}

TEST_F(LinkEndToEnd, TrafficIsTracedThroughTheLoadedTraceLibrary) {
    const std::string state = home_.path() + "/state";
    // The logger's state directory is pointed into the temporary home, so the log is written under
    // state and read from there below.
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    {
        logging::TLogger logger;
        ASSERT_TRUE(logger.libraryLoaded());
        logger.AddInstance("link");
        logger.Open();
        // The link keeps only the pointer, so it is set back to null before the logger's scope
        // ends.
        link_.setTrafficLog(&logger);
        ASSERT_EQ(drawerExchange(), result::Ok);
        inject("fault 81 silent once");
        ASSERT_EQ(drawerExchange(), result::NoAnswer);
        link_.setTrafficLog(nullptr);
    }
    const std::string log =
        testing::readTraceText(state + "/Brightfold/ZIROK OPOS Driver/Logs/link.log");
    // One line each is expected for a sent frame, a received frame and the silent fault's empty
    // read.
    EXPECT_NE(log.find("Send data: \x02MNVK"), std::string::npos) << log;
    EXPECT_NE(log.find("Received data: \x02"), std::string::npos) << log;
    EXPECT_NE(log.find("Break because received=0;"), std::string::npos) << log;
    unsetenv("XDG_STATE_HOME");
}

TEST(LinkWithoutRegister, APortThatDoesNotExistFailsConnectCleanly) {
    testing::TempZirokHome home;
    RegisterLink link;
    RegisterSession session{link};
    // No emulator serves COM42, so connect fails even though the transport library itself loads.
    EXPECT_FALSE(session.connect("MNVK", "COM42", 57600, false, false));
    EXPECT_TRUE(link.transportLoaded());  // the library loaded; only the port is missing
    protocol::Status status;
    link.setDefaultTimeout(100);
    // With no open port the status request returns SendFailed rather than NoAnswer.
    EXPECT_EQ(protocol::GetStatus(session, status), result::SendFailed);
}

}  // namespace
}  // namespace zirok
