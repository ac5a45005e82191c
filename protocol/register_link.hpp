#pragma once
// The link to the register: the loaded transport, the packet counter, the
// time-outs, package mode and the buffers of the exchange in progress. One
// object holds what the register protocol keeps per process; a session names
// the port it talks on, and every command function goes through a session.
// Not thread-safe: exactly one exchange may be in progress at a time.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/frame.hpp"
#include "protocol/param_buffer.hpp"
#include "protocol/result_codes.hpp"
#include "protocol/trace.hpp"
#include "protocol/transport.hpp"

namespace zirok::protocol {

struct ExchangeOptions {
    int timeoutMs = 0;     // answer time-out for this command; 0 keeps the default
    unsigned pauseMs = 0;  // pause between writing the request and reading the answer
    bool checkId = true;   // off only for the status query
};

class RegisterSession;

class RegisterLink {
  public:
    static constexpr int kDefaultTimeoutMs = 5000;
    static constexpr int kBlockTimeoutMs = 30000;
    static constexpr std::size_t kPacingThreshold = 2048;
    static constexpr unsigned kPacingPauseMs = 100;

    RegisterLink();
    ~RegisterLink();
    RegisterLink(const RegisterLink&) = delete;
    RegisterLink& operator=(const RegisterLink&) = delete;

    // Where the transport library is loaded from on the first Connect;
    // by default the folder of the service object's own library.
    void setTransportPath(std::string path) { transportPath_ = std::move(path); }
    // Replaces loading the library (tests drive the emulator in-process).
    void setTransportFactory(std::function<std::unique_ptr<Transport>()> factory) {
        transportFactory_ = std::move(factory);
    }
    const std::string& transportLoadError() const { return transportLoadError_; }

    void setTrafficLog(TrafficLog* log) { trafficLog_ = log; }
    // Where operations above single commands trace what they found; may be null.
    TrafficLog* trafficLog() const { return trafficLog_; }

    bool transportLoaded() const { return transport_ != nullptr; }
    // What the transport's open answered on the last connect: 0 when the
    // port opened, otherwise the transport's own reason.
    int lastOpenResult() const { return lastOpenResult_; }

    // The request being prepared; a command clears it and appends its fields.
    ParamBuffer& params() { return params_; }
    // The last answer frame read, zero-filled after its end.
    const FrameBuffer& answer() const { return answer_; }

    // How long a whole answer may take to cross the line at the connected
    // speed, in ms: the bound an exchange adds to its time-out, so a line
    // that trickles bytes without ever finishing a frame cannot hold the
    // caller for longer than that.
    int frameLineTimeMs() const;

    // Settings and counters the service object reads and sets.
    int defaultTimeout() const { return defaultTimeout_; }
    void setDefaultTimeout(int ms) { defaultTimeout_ = ms; }
    int okpServerTimeout() const { return okpServerTimeout_; }
    void setOkpServerTimeout(int ms) { okpServerTimeout_ = ms; }
    int oismServerTimeout() const { return oismServerTimeout_; }
    void setOismServerTimeout(int ms) { oismServerTimeout_ = ms; }
    bool packageMode() const { return packageMode_; }
    void setPackageMode(bool on) { packageMode_ = on; }
    bool conversionSetting() const { return conversionSetting_; }
    void setConversionSetting(bool on) { conversionSetting_ = on; }
    bool activeConversion() const { return activeConversion_; }
    void setActiveConversion(bool on) { activeConversion_ = on; }
    std::size_t pacingCounter() const { return pacingCounter_; }
    void resetPacingCounter() { pacingCounter_ = 0; }

    const std::string& password() const { return password_; }
    std::uint8_t nextPacketId() const { return nextPacketId_; }
    std::uint8_t lastPacketId() const { return lastPacketId_; }
    std::uint16_t lastCommand() const { return lastCommand_; }
    // The command whose request the parameter buffer's guard held back last.
    std::uint8_t refusedCommand() const { return refusedCommand_; }

  private:
    // Only a session talks to the register: it says which port.
    friend class RegisterSession;

    bool connect(const std::string& password, const std::string& port, int baudRate, bool reopen,
                 bool handshake);
    void disconnect(const std::string& port);
    void applyDefaultTimeout(const std::string& port);
    Result sendFrame(const std::string& port, std::uint8_t code);
    Result receiveAnswer(const std::string& port, FrameBuffer& destination, int& deviceError,
                         bool checkId);
    Result exchange(const std::string& port, std::uint8_t code,
                    const ExchangeOptions& options = {});
    Result printExchange(const std::string& port, std::uint8_t code, bool packaged,
                         const ExchangeOptions& options = {});
    Result exchangeWithBlock(const std::string& port, std::uint8_t code, std::string_view block);
    void pacingStep(const std::string& port, std::size_t requestDataLength);

    bool loadTransport();
    void trace(std::string_view prefix, std::string_view bytes);
    void traceBreak(int received);
    // Reads the rest of an answer whose bytes may already have begun, until
    // the exchange's deadline.
    Result collectAnswer(const std::string& port, AnswerAssembler& assembler);
    // Sets the port's time-out and remembers it: the deadline of an answer is
    // counted from the time-out in force.
    void setPortTimeout(const std::string& port, int ms);
    // Starts the overall deadline of one answer: the time-out in force plus
    // the line time of a whole frame.
    void startDeadline();
    void rememberLostAnswer();
    bool isLateAnswer();

    std::unique_ptr<Transport> transport_;
    std::string transportPath_;
    std::function<std::unique_ptr<Transport>()> transportFactory_;
    std::string transportLoadError_;
    int lastOpenResult_ = 0;
    TrafficLog* trafficLog_ = nullptr;
    std::string traceLine_;  // reused, so tracing allocates only while lines grow

    std::string password_;
    std::uint8_t nextPacketId_ = kFirstPacketId;
    std::uint8_t lastPacketId_ = 0;
    std::uint16_t lastCommand_ = 0;
    std::uint8_t refusedCommand_ = 0;
    // The requests whose answers never came: a register that answers late
    // sends those answers into the exchanges that follow, where they must not
    // count. A register busy with a late answer leaves the next requests
    // unanswered in turn, so a few are kept, the oldest making way.
    struct LostAnswer {
        bool pending = false;
        std::uint8_t id = 0;
        std::uint16_t command = 0;
    };
    static constexpr std::size_t kLostAnswersKept = 4;
    std::array<LostAnswer, kLostAnswersKept> lostAnswers_{};
    std::size_t nextLostAnswer_ = 0;
    // The entry that matches the answer just read, or none.
    LostAnswer* lateAnswerEntry();
    int defaultTimeout_ = kDefaultTimeoutMs;
    int portTimeout_ = kDefaultTimeoutMs;  // the time-out last set on the port
    int baudRate_ = 9600;
    std::uint64_t deadlineMs_ = 0;    // monotonic; when the answer being read must be in
    bool deadlineShortened_ = false;  // the port's time-out was cut to meet it
    int okpServerTimeout_ = 8000;
    int oismServerTimeout_ = 5000;
    bool packageMode_ = true;
    bool conversionSetting_ = true;
    bool activeConversion_ = true;
    std::size_t pacingCounter_ = 0;

    ParamBuffer params_;
    FrameBuffer send_{};
    FrameBuffer answer_{};
    AnswerAssembler assembler_;
};

// One device's conversation with the register over the process's one link:
// the port it talks on, named by the device's settings and bound again by
// every connect. A fiscal printer and a cash drawer opened together each have
// their own session on the shared link.
class RegisterSession {
  public:
    explicit RegisterSession(RegisterLink& link, std::string port = {})
        : link_(&link), port_(std::move(port)) {}

    RegisterLink& link() const { return *link_; }
    const std::string& port() const { return port_; }
    // Names the port the next exchanges go to, without opening it.
    void setPort(std::string port) { port_ = std::move(port); }

    // Binds the session to `port` and opens it (closing it first when
    // `reopen`); loads the transport on first use.
    bool connect(const std::string& password, std::string port, int baudRate, bool reopen,
                 bool handshake);
    bool disconnect();
    void applyDefaultTimeout() { link_->applyDefaultTimeout(port_); }

    bool transportLoaded() const { return link_->transportLoaded(); }
    ParamBuffer& params() { return link_->params(); }
    const FrameBuffer& answer() const { return link_->answer(); }

    Result sendFrame(std::uint8_t code) { return link_->sendFrame(port_, code); }
    Result receiveAnswer(FrameBuffer& destination, int& deviceError, bool checkId) {
        return link_->receiveAnswer(port_, destination, deviceError, checkId);
    }
    // Send the prepared request and read its answer; the result is the
    // exchange's or, when that succeeded, the device's error code.
    Result exchange(std::uint8_t code, const ExchangeOptions& options = {}) {
        return link_->exchange(port_, code, options);
    }
    // A print-type command: with package mode on (and `packaged`), the frame
    // is written without reading an answer and the line is paced instead.
    Result printExchange(std::uint8_t code, bool packaged, const ExchangeOptions& options = {}) {
        return link_->printExchange(port_, code, packaged, options);
    }
    // A command that the register acknowledges with ACK before it takes the
    // data block that follows.
    Result exchangeWithBlock(std::uint8_t code, std::string_view block) {
        return link_->exchangeWithBlock(port_, code, block);
    }
    void pacingStep(std::size_t requestDataLength) { link_->pacingStep(port_, requestDataLength); }

  private:
    RegisterLink* link_;
    std::string port_;
};

}  // namespace zirok::protocol
