// Whole exchanges over a line that says whatever the input says: the answer
// assembler, the check rules, the dropping of late answers and the refusal
// of a data block work together here, across several exchanges in a row, so
// a state one exchange leaves behind meets the next one's bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/register_link.hpp"
#include "protocol/transport.hpp"

using namespace zirok::protocol;

namespace {

// The register's side of the line: every byte the link reads comes from the
// input, in order; once it is used up the line is silent.
class ScriptedLine : public Transport {
  public:
    explicit ScriptedLine(std::string_view bytes) : bytes_(bytes) {}
    int open(const char*, int, int) override { return 0; }
    void close(const char*) override {}
    int send(const char*, const char*, int count) override {
        // Now and then the line takes less than it was given.
        return shortWrites_ > 0 && --shortWrites_ == 0 ? count - 1 : count;
    }
    int receive(const char*, char* byte) override {
        if (next_ >= bytes_.size()) return 0;
        *byte = bytes_[next_++];
        return 1;
    }
    void setTimeout(const char*, int) override {}
    void clearBuffers(const char*) override {}

    void failWriteAfter(int sends) { shortWrites_ = sends; }

  private:
    std::string_view bytes_;
    std::size_t next_ = 0;
    int shortWrites_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Four control bytes choose the commands, then the line's bytes follow.
    const std::string_view control(reinterpret_cast<const char*>(data), 4);
    const std::string_view line(reinterpret_cast<const char*>(data) + 4, size - 4);

    auto owned = std::make_unique<ScriptedLine>(line);
    ScriptedLine* scripted = owned.get();
    if (control[3] & 0x80) scripted->failWriteAfter(control[3] & 0x07);
    RegisterLink link;
    RegisterSession session{link};
    link.setTransportFactory([&owned] { return std::move(owned); });
    const std::string port = "COM1";
    if (!session.connect("MNVK", port, 57600, false, false)) return 0;
    link.setPackageMode(control[2] & 1);

    for (int step = 0; step < 6; ++step) {
        const auto choice = static_cast<std::uint8_t>(control[step % 2] >> (step / 2 * 2)) & 3;
        const auto code = static_cast<std::uint8_t>(control[2] + step);
        link.params().clear();
        link.params().appendText("field");
        switch (choice) {
            case 0:
                (void)session.exchange(code);
                break;
            case 1:
                (void)session.exchange(code, ExchangeOptions{0, 0, false});
                break;
            case 2:
                (void)session.printExchange(code, true);
                break;
            default:
                (void)session.exchangeWithBlock(code, "block of data");
                break;
        }
    }
    return 0;
}
