/*
 * Runs request and answer exchanges with the register over a loaded serial transport. sendFrame
 * refuses a ParamBuffer marked as overflowed or holding a refused text, otherwise frames it with
 * the next packet id and writes it. receiveAnswer collects the answer under one deadline, drops
 * late answers to earlier requests that gave up waiting, and checks the rest. Requests whose
 * answers were lost are kept in a small ring so a late answer can be recognised. The transport
 * must be loaded, through connect or loadTransport, before any exchange.
 */
#include "protocol/register_link.hpp"

#include <charconv>

#include "platform/clock.hpp"
#include "protocol/text_helpers.hpp"

namespace zirok::protocol {

namespace {

constexpr std::uint8_t kGetDrawerState = 0x81;
constexpr std::uint8_t kLoadLogo = 0x15;
// A byte on the line: start bit, eight data bits, stop bit.
constexpr int kBitsPerByte = 10;

}  // namespace

RegisterLink::RegisterLink() = default;
RegisterLink::~RegisterLink() = default;

// A set transport factory is used in place of the library path; the conversion setting becomes
// active only when a transport was obtained.
bool RegisterLink::loadTransport() {
    transportLoadError_.clear();
    if (transportFactory_) {
        transport_ = transportFactory_();
        if (!transport_) transportLoadError_ = "the transport factory gave no transport";
    } else {
        transport_ = loadTransportLibrary(
            transportPath_.empty() ? defaultTransportPath() : transportPath_, &transportLoadError_);
    }
    if (transport_) activeConversion_ = conversionSetting_;
    return transport_ != nullptr;
}

bool RegisterLink::connect(const std::string& password, const std::string& port, int baudRate,
                           bool reopen, bool handshake) {
    password_ = password;
    // Only a positive speed replaces the stored one that the answer deadline is computed from.
    if (baudRate > 0) baudRate_ = baudRate;
    if (!transport_) loadTransport();
    bool opened = false;
    if (transport_) {
        if (reopen) transport_->close(port.c_str());
        lastOpenResult_ = transport_->open(port.c_str(), baudRate, handshake ? 1 : 0);
        opened = lastOpenResult_ == 0;
        // The default timeout is applied even when the open failed, which also resets the
        // shortened-deadline mark.
        setPortTimeout(port, defaultTimeout_);
    }
    activeConversion_ = conversionSetting_;
    return opened;
}

void RegisterLink::disconnect(const std::string& port) {
    if (transport_) transport_->close(port.c_str());
}

bool RegisterSession::connect(const std::string& password, std::string port, int baudRate,
                              bool reopen, bool handshake) {
    port_ = std::move(port);
    return link_->connect(password, port_, baudRate, reopen, handshake);
}

bool RegisterSession::disconnect() {
    link_->disconnect(port_);
    return true;
}

void RegisterLink::applyDefaultTimeout(const std::string& port) {
    if (transport_) setPortTimeout(port, defaultTimeout_);
}

void RegisterLink::setPortTimeout(const std::string& port, int ms) {
    transport_->setTimeout(port.c_str(), ms);
    portTimeout_ = ms;
    deadlineShortened_ = false;
}

// Rounded-up time a longest answer takes on the line at baudRate_ bits per second: with 1000 bytes
// at 9600 baud, 10000 bits give (10000000 + 9599) / 9600 = 1042 ms.
int RegisterLink::frameLineTimeMs() const {
    const long long bits = static_cast<long long>(kMaxAnswerBytes) * kBitsPerByte;
    return static_cast<int>((bits * 1000 + baudRate_ - 1) / baudRate_);
}

// One deadline covers the whole answer: the port timeout for the register to start plus the line
// time of the longest answer.
void RegisterLink::startDeadline() {
    deadlineMs_ = platform::monotonicMillis() + static_cast<std::uint64_t>(portTimeout_) +
                  static_cast<std::uint64_t>(frameLineTimeMs());
}

void RegisterLink::trace(std::string_view prefix, std::string_view bytes) {
    if (!trafficLog_) return;
    traceLine_.assign(prefix);
    traceLine_.append(bytes);
    trafficLog_->write(traceLine_);
}

void RegisterLink::traceBreak(int received) {
    if (!trafficLog_) return;
    char number[16];
    auto end = std::to_chars(number, number + sizeof number, received).ptr;
    trace("Break because received=", {number, static_cast<std::size_t>(end - number)});
}

Result RegisterLink::sendFrame(const std::string& port, std::uint8_t code) {
    if (!transport_) return result::NotConnected;
    // Both refusals come before the input buffers are cleared and before a packet id is used, so a
    // refused request leaves the packet id sequence unchanged.
    if (params_.overflowed()) {
        trace("Request refused, its fields do not fit one frame: command ", byteToHex(code));
        return result::RequestTooLong;
    }
    if (const auto& refused = params_.textRefusal()) {
        refusedCommand_ = code;
        trace("Request refused, field " + std::to_string(refused->field) +
                  " holds the control byte " + byteToHex(refused->byte) + ": command ",
              byteToHex(code));
        return result::TextRefused;
    }
    // Stray input is dropped first, so the next answer read belongs to this request or to a lost
    // earlier one.
    transport_->clearBuffers(port.c_str());
    lastCommand_ = code;
    const std::size_t length = buildRequest(password_, nextPacketId_, code, params_.data(), send_);
    lastPacketId_ = nextPacketId_;
    // Packet ids wrap from kLastPacketId back to kFirstPacketId, which is why an old id can come
    // back and lateAnswerEntry must exclude the current one.
    nextPacketId_ = nextPacketId_ >= kLastPacketId ? kFirstPacketId : nextPacketId_ + 1;
    trace("Send data: ", {send_.data(), length});
    const int written = transport_->send(port.c_str(), send_.data(), static_cast<int>(length));
    // Only the low 16 bits of the transport's count are compared with the frame length.
    return (static_cast<unsigned>(written) & 0xFFFFu) == length ? result::Ok : result::SendFailed;
}

Result RegisterLink::collectAnswer(const std::string& port, AnswerAssembler& assembler) {
    // A line that babbles without ever sending STX must not hold the caller
    // forever: give up after as many dropped bytes as an answer may hold.
    std::size_t dropped = 0;
    // Timeout, a failed read, assembler overflow and endless bytes before STX all leave NoAnswer.
    Result outcome = result::NoAnswer;
    for (;;) {
        // Near the deadline the wait for one byte is cut to what is left, so
        // bytes that keep trickling in cannot stretch the exchange.
        const std::uint64_t now = platform::monotonicMillis();
        if (now >= deadlineMs_) {
            trace("Break because the answer is not complete within ms: ",
                  std::to_string(portTimeout_ + frameLineTimeMs()));
            break;
        }
        const std::uint64_t left = deadlineMs_ - now;
        // Once less than one port timeout is left, each read may wait only for the remainder, and
        // the mark makes the port timeout be restored afterwards.
        if (left < static_cast<std::uint64_t>(portTimeout_)) {
            transport_->setTimeout(port.c_str(), static_cast<int>(left));
            deadlineShortened_ = true;
        }
        char byte;
        const int received = transport_->receive(port.c_str(), &byte);
        if (received != 1) {
            traceBreak(received);
            break;
        }
        const AnswerAssembler::State state = assembler.push(byte);
        if (state == AnswerAssembler::State::Complete) {
            outcome = result::Ok;
            break;
        }
        if (state == AnswerAssembler::State::Overflow) break;
        // Bytes are counted as dropped only while the assembler holds nothing, that is before any
        // STX.
        if (assembler.size() == 0 && ++dropped >= kMaxAnswerBytes) {
            trace("Break because no STX arrived", {});
            break;
        }
    }
    if (deadlineShortened_) setPortTimeout(port, portTimeout_);
    return outcome;
}

Result RegisterLink::receiveAnswer(const std::string& port, FrameBuffer& destination,
                                   int& deviceError, bool checkId) {
    if (!transport_) return result::NotConnected;
    startDeadline();
    for (;;) {
        assembler_.reset();
        const Result provisional = collectAnswer(port, assembler_);
        trace("Received data: ", {assembler_.bytes().data(), assembler_.size()});
        // The error code and the buffer are handed back even for an incomplete answer, so callers
        // see what did arrive.
        deviceError = answerErrorCode(assembler_.bytes());
        destination = assembler_.bytes();
        if (provisional != result::Ok) {
            // This request's answer may still come later; remembering it lets a following exchange
            // recognise and drop it.
            rememberLostAnswer();
            return provisional;
        }
        if (isLateAnswer()) {
            // The answer to the request before, which gave up waiting for it:
            // drop it and read on for this request's own answer.
            trace("Dropped a late answer to an earlier request: ",
                  {assembler_.bytes().data(), assembler_.size()});
            startDeadline();
            continue;
        }
        // The lost answer is still remembered: it may come after answers to
        // the requests that followed it (the register's own, or the ones that
        // ask it what became of the lost request).
        const Result checked = checkAnswer(assembler_.bytes(), assembler_.size(), lastPacketId_,
                                           lastCommand_, checkId);
        // After an id or command mismatch the pending input is left as it is.
        if (checked == result::Ok || checked == result::BadChecksum)
            transport_->clearBuffers(port.c_str());
        return checked;
    }
}

void RegisterLink::rememberLostAnswer() {
    // A ring of kLostAnswersKept entries: the newest lost answer overwrites the oldest.
    lostAnswers_[nextLostAnswer_] = {true, lastPacketId_, lastCommand_};
    nextLostAnswer_ = (nextLostAnswer_ + 1) % kLostAnswersKept;
}

RegisterLink::LostAnswer* RegisterLink::lateAnswerEntry() {
    const FrameBuffer& frame = assembler_.bytes();
    // The packet id is the byte at offset 1 and the command code the two hex characters at offsets
    // 2..3.
    const auto id = static_cast<std::uint8_t>(frame[1]);
    // The request just sent may reuse an old id: its own answer is never late.
    if (id == lastPacketId_) return nullptr;
    const auto command = static_cast<std::uint16_t>(hexToNumber({frame.data() + 2, 2}));
    for (LostAnswer& lost : lostAnswers_) {
        if (!lost.pending || lost.id != id || lost.command != command) continue;
        // Only a whole, intact frame is taken for that answer.
        if (xorChecksum({frame.data() + 1, assembler_.size() - 3}) !=
            hexToNumber({frame.data() + assembler_.size() - 2, 2}))
            return nullptr;
        return &lost;
    }
    return nullptr;
}

bool RegisterLink::isLateAnswer() {
    LostAnswer* lost = lateAnswerEntry();
    if (!lost) return false;
    // Clearing the entry lets it match only one late answer.
    lost->pending = false;
    return true;
}

Result RegisterLink::exchange(const std::string& port, std::uint8_t code,
                              const ExchangeOptions& options) {
    if (!transport_) return result::NotConnected;
    // A timeout given for this exchange is set before sending and the default restored afterwards,
    // whatever the outcome.
    if (options.timeoutMs > 0) setPortTimeout(port, options.timeoutMs);
    Result outcome = sendFrame(port, code);
    if (outcome == result::Ok) {
        if (options.pauseMs) platform::sleepMillis(options.pauseMs);
        int deviceError = 0;
        outcome = receiveAnswer(port, answer_, deviceError, options.checkId);
        // A checked answer still carries the register's own error code, which becomes the result.
        if (outcome == result::Ok) outcome = static_cast<Result>(deviceError);
    }
    if (options.timeoutMs > 0) setPortTimeout(port, defaultTimeout_);
    return outcome;
}

Result RegisterLink::printExchange(const std::string& port, std::uint8_t code, bool packaged,
                                   const ExchangeOptions& options) {
    if (!transport_) return result::NotConnected;
    // In package mode a packaged print command is sent without reading its answer; pacing then
    // throttles the stream.
    if (!(packaged && packageMode_)) return exchange(port, code, options);
    const std::size_t dataLength = params_.length();
    const Result sent = sendFrame(port, code);
    if (sent == result::Ok) pacingStep(port, dataLength);
    return sent;
}

void RegisterLink::pacingStep(const std::string& port, std::size_t requestDataLength) {
    // The counter adds each request's data plus frame overhead; past the threshold the link pauses
    // and runs a drawer-state query with no fields, which waits for an answer before sending goes
    // on.
    pacingCounter_ += requestDataLength + kFrameOverhead;
    if (pacingCounter_ <= kPacingThreshold) return;
    pacingCounter_ = 0;
    platform::sleepMillis(kPacingPauseMs);
    params_.clear();
    exchange(port, kGetDrawerState);
}

Result RegisterLink::exchangeWithBlock(const std::string& port, std::uint8_t code,
                                       std::string_view block) {
    if (!transport_) return result::NotConnected;
    std::string prepared;
    prepared.reserve(block.size() + 1);
    // The logo block is sent with ESC before it.
    if (code == kLoadLogo) prepared += ESC;
    prepared += block;

    if (const Result sent = sendFrame(port, code); sent != result::Ok) return sent;

    startDeadline();
    // After the command frame the register answers ACK to take the block, or sends an answer frame
    // refusing it; a late answer to an earlier request is skipped and the wait goes on.
    for (;;) {
        char first = 0;
        const int received = transport_->receive(port.c_str(), &first);
        if (received != 1) {
            traceBreak(received);
            rememberLostAnswer();
            return result::NoAnswer;
        }
        if (first == ACK) break;

        // Anything but ACK is the start of a refusal; its error code is the answer.
        assembler_.reset();
        // A first byte that is not STX is dropped by the assembler, and collectAnswer then goes on
        // waiting for STX.
        const AnswerAssembler::State state = assembler_.push(first);
        Result collected = result::Ok;
        if (state == AnswerAssembler::State::Collecting)
            collected = collectAnswer(port, assembler_);
        trace("Received data: ", {assembler_.bytes().data(), assembler_.size()});
        answer_ = assembler_.bytes();
        // A refusal that never completes is no answer, not a success.
        if (collected != result::Ok || assembler_.state() != AnswerAssembler::State::Complete) {
            rememberLostAnswer();
            return result::NoAnswer;
        }
        if (isLateAnswer()) {
            // The answer a request before this one gave up on: it says
            // nothing about this command, which still waits for its ACK.
            trace("Dropped a late answer to an earlier request: ",
                  {assembler_.bytes().data(), assembler_.size()});
            startDeadline();
            continue;
        }
        return static_cast<Result>(answerErrorCode(answer_));
    }

    transport_->clearBuffers(port.c_str());
    // The block is written one byte at a time under the block timeout, and the default timeout is
    // restored on either path out.
    setPortTimeout(port, kBlockTimeoutMs);
    for (char byte : prepared) {
        if (transport_->send(port.c_str(), &byte, 1) != 1) {
            setPortTimeout(port, defaultTimeout_);
            return result::SendFailed;
        }
    }
    setPortTimeout(port, defaultTimeout_);
    int deviceError = 0;
    // The answer to the block itself is read with the packet id checked.
    const Result outcome = receiveAnswer(port, answer_, deviceError, true);
    return outcome != result::Ok ? outcome : static_cast<Result>(deviceError);
}

}  // namespace zirok::protocol
