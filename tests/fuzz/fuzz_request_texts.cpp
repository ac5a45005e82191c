// Every command function that puts a text into a request, fed whatever the
// input says as its texts, pending values and the register's answers: no
// request frame that reaches the line may hold STX or ETX in its data part,
// whichever command, kind of text or answer brought them there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ansi_text.hpp"
#include "protocol/commands.hpp"
#include "protocol/frame.hpp"
#include "protocol/register_link.hpp"
#include "protocol/text_helpers.hpp"
#include "protocol/transport.hpp"

using namespace zirok::protocol;

namespace {

// Byte 0 is STX, bytes 1 to 4 the password, byte 5 the id and bytes 6 and 7 the command code, as
// answer() reads them, so a request's data part starts at offset 8.
constexpr std::size_t kHeader = 8;   // STX, password, id, two code digits
// With the 8-byte header this makes 11 bytes the shortest frame that send() inspects and answers.
constexpr std::size_t kTrailer = 3;  // ETX, two checksum digits

// The register's side: every request is checked as it is written, and
// answered with the input's error code and data, echoing id and command.
class CheckingLine : public Transport {
  public:
    // The error and the answer data are fixed for the whole run, so every request the command
    // sends gets the same reply.
    CheckingLine(std::uint8_t error, std::string_view answerData)
        : error_(error), answerData_(answerData) {}
    int open(const char*, int, int) override { return 0; }
    void close(const char*) override {}
    // Frames shorter than 11 bytes or not starting with STX are neither checked nor answered.
    // Returning count tells the writer that every byte went out.
    int send(const char*, const char* bytes, int count) override {
        const std::string_view frame(bytes, static_cast<std::size_t>(count));
        if (frame.size() >= kHeader + kTrailer && frame.front() == STX) {
            // The data part is what lies between header and trailer: a 15-byte frame has data at
            // offsets 8 to 11, four bytes.
            const std::string_view data = frame.substr(kHeader, frame.size() - kHeader - kTrailer);
            // An STX or ETX byte inside the data aborts the run, so the fuzzer keeps this input as
            // a failing case.
            if (data.find_first_of(std::string_view("\x02\x03", 2)) != std::string_view::npos)
                std::abort();
            // Each checked request is answered at once, and the answer replaces anything still
            // unread from the one before.
            answer(frame);
        }
        return count;
    }
    int receive(const char*, char* byte) override {
        // With no answer waiting, a read returns 0 bytes rather than blocking; otherwise bytes are
        // handed out one per call.
        if (pending_.empty()) return 0;
        *byte = pending_.front();
        pending_.pop_front();
        return 1;
    }
    void setTimeout(const char*, int) override {}
    // Dropping unread bytes here lets a command that clears the line before sending start from an
    // empty queue.
    void clearBuffers(const char*) override { pending_.clear(); }

  private:
    // Builds STX, the request's id, its two code digits, the error as two hex digits, the answer
    // data, ETX and a checksum. send() has already checked that the request holds at least 11
    // bytes, so indexes 5 to 7 are in range.
    void answer(std::string_view request) {
        std::string frame(1, STX);
        frame += request[5];
        frame += request.substr(6, 2);
        frame += byteToHex(error_);
        frame += answerData_;
        frame += ETX;
        std::uint8_t sum = 0;
        // The checksum XORs every byte after STX up to and including ETX. For the two bytes 0x41
        // and 0x42 alone it would be 0x03.
        for (std::size_t i = 1; i < frame.size(); ++i) sum ^= static_cast<std::uint8_t>(frame[i]);
        frame += byteToHex(sum);
        // The new frame replaces the queue, so answers from earlier requests never mix with this
        // one.
        pending_.assign(frame.begin(), frame.end());
    }

    std::uint8_t error_;
    std::string answerData_;
    std::deque<char> pending_;
};

// The input cut into pieces: a length byte, then that many bytes.
class Pieces {
  public:
    explicit Pieces(std::string_view input) : rest_(input) {}
    // The length byte is capped by what is left. For a rest of "\x05ab" the length is min(5, 2) =
    // 2, the piece is "ab" and rest becomes empty. Once the input runs out, every further piece is
    // an empty string.
    std::string next() {
        if (rest_.empty()) return {};
        const std::size_t length =
            std::min<std::size_t>(static_cast<unsigned char>(rest_[0]), rest_.size() - 1);
        std::string piece(rest_.substr(1, length));
        rest_.remove_prefix(1 + length);
        return piece;
    }
    // The same piece cut, then converted through ansiToWide for the fields that hold wide text.
    std::u16string wide() { return zirok::platform::ansiToWide(next()); }

  private:
    std::string_view rest_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first three bytes choose the command, the flags and the error code; shorter inputs are
    // skipped.
    if (size < 3) return 0;
    const auto choice = data[0];
    const auto flags = data[1];
    const auto error = data[2];
    Pieces pieces({reinterpret_cast<const char*>(data) + 3, size - 3});
    const std::string answerData = pieces.next();

    // Bit 4 of the flags decides whether answers carry the input's error byte or report 0.
    auto line = std::make_unique<CheckingLine>(flags & 4 ? error : 0, answerData);
    RegisterLink link;
    RegisterSession session{link};
    // The factory moves the checking line into the link, so the link sends through it from then
    // on.
    link.setTransportFactory([&line] { return std::move(line); });
    const std::string port = "COM1";
    // If connecting fails the input is skipped and no command runs.
    if (!session.connect("MNVK", port, 57600, false, false)) return 0;
    // Bits 1 and 2 of the flags switch package mode and text conversion, so each command is tried
    // under every combination.
    link.setPackageMode(flags & 1);
    link.setConversionSetting(flags & 2);
    link.setActiveConversion(flags & 2);

    // Pending values travel in the document commands' frames.
    PendingValues pending;
    // Each field takes the next piece in this fixed order, so the same input bytes always fill the
    // same fields.
    pending.itemExtraText = pieces.wide();
    pending.fractionalQuantity = pieces.wide();
    pending.countryCode = pieces.wide();
    pending.customsDeclaration = pieces.wide();
    for (auto& text : pending.cashlessData) text = pieces.wide();
    pending.buyerAddress = pieces.wide();
    pending.saleModeText = pieces.wide();
    for (auto& text : pending.attributePairA) text = pieces.wide();
    for (auto& text : pending.attributePairB) text = pieces.wide();
    pending.additionalAttributes = pieces.wide();

    // Up to three texts follow the pending values and go to the command as its text arguments.
    const std::string a = pieces.next();
    const std::string b = pieces.next();
    const std::string c = pieces.next();
    FrameBuffer answer{};
    std::string out = a;
    // Choices 0 to 34 run one command each; 35 to 39 fall to the default sequence. For example, a
    // choice byte of 75 gives 75 % 40 = 35, the sequence.
    switch (choice % 40) {
        case 0:
            DocumentOpen(session, pending, 2, 1, a, 0);
            break;
        case 1:
            DocumentOpenEx(session, pending, 2, a, 1, {24, 3, 5}, {9, 5, 0}, 7);
            break;
        case 2:
            DocumentClose(session, pending, false, 5);
            break;
        case 3:
            WriteFieldList(session, a);
            break;
        case 4: {
            static constexpr int kTags[] = {1008, 1057, 1117, 1271, 1192};
            // flags % 5 picks one of the five tags, so every tag is reachable from the flags byte.
            WriteRequisite(session, kTags[flags % 5], a);
            break;
        }
        case 5:
            CorrectionReceipt(session, a, 1'0000, 2'0000, 32, {24, 3, 5}, 1);
            break;
        case 6:
            RegisterFn(session, FnOperation::Registration, a, b, 1, 2, c);
            break;
        case 7:
            WriteSerialNumber(session, a);
            break;
        case 8:
            MarkCodeRequest(session, 52, a, answer);
            break;
        case 9:
            MarkCodeValidation(session, a, 1, b, 0, 0, answer);
            break;
        case 10:
            AddMarkCode(session, a, 1, 1, 0);
            break;
        case 11:
            PrintText(session, a, 0);
            break;
        case 12:
            // Bit 8 of the flags chooses between the two values of the fifth argument, and bit 16
            // sets the last one.
            PrintBarcode(session, 1, 2, 50, flags & 8 ? 8 : 3, a, flags & 16);
            break;
        case 13:
            PrintMessage(session, 0, a, flags & 16);
            break;
        case 14:
            GetQrSize(session, a, answer);
            break;
        case 15:
            Command65(session, a);
            break;
        case 16:
            Command66(session, a);
            break;
        case 17:
            SendTextCommand(session, error, out);
            break;
        case 18:
            AddPosition(session, pending,
                        {.name = a, .article = b, .quantity = 1000, .price = 1'0000});
            break;
        case 19:
            VoidPosition(session, a, b, 1000, 1'000000, 1);
            break;
        case 20:
            AddDiscount(session, AdjustmentKind::Sum, a, 1'0000);
            break;
        case 21:
            AddMarkup(session, AdjustmentKind::Percentage, a, 1'0000);
            break;
        case 22:
            AddPayment(session, pending, 0, 1'0000, a);
            break;
        case 23:
            AddCashAmount(session, a, 1'0000);
            break;
        case 24:
            PrintXReport(session, a);
            break;
        case 25:
            PrintZReport(session, a);
            break;
        case 26:
            OpenShift(session, a, flags);
            break;
        case 27:
            PrintSettlementReport(session, a);
            break;
        case 28:
            // The table number runs from 200 to 203.
            WriteTableText(session, 200 + flags % 4, 0, a);
            break;
        case 29:
            WriteHeaderLine(session, flags % 8, a);
            break;
        case 30:
            WriteTrailerLine(session, flags % 8, a);
            break;
        case 31:
            WritePaymentName(session, flags % 16, a);
            break;
        case 32:
            WriteTaxName(session, flags % 6, a);
            break;
        case 33:
            // The department number runs from 1 to 16, never 0.
            WriteDepartmentName(session, 1 + flags % 16, a);
            break;
        case 34:
            // A refused setting repeats the answer's own bytes.
            SetDateTime(session, {24, 3, 5}, {9, 5, 0});
            break;
        default:
            // Several in a row, so what one leaves in the buffer meets the next.
            PrintText(session, a, 0);
            AddPosition(session, pending, {.name = b, .quantity = 1000, .price = 1'0000});
            // The code argument runs from 0x40 to 0x49.
            SendTextCommand(session, 0x40 + flags % 10, out);
            DocumentClose(session, pending, true, 1);
            break;
    }
    return 0;
}
