// A hostile driver against the register: well-formed requests with any
// command code and any fields, and raw line bytes between them. Whatever it
// sends, the register answers or stays silent; it never reads out of bounds,
// never divides by zero and never overflows its sums.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/commands/commands.hpp"
#include "emulator/faults.hpp"
#include "emulator/frame_codec.hpp"
#include "emulator/frame_server.hpp"
#include "emulator/register_clock.hpp"
#include "emulator/register_model.hpp"

using namespace zirok::emulator;

namespace {

constexpr Moment kStart = 1710495000;  // 15.03.2024 09:30:00
constexpr int kMostRequests = 48;

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return next_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[next_++]; }
    std::string bytes(std::size_t count) {
        count = std::min(count, size_ - next_);
        std::string out(reinterpret_cast<const char*>(data_ + next_), count);
        next_ += count;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Moment now = kStart;
    RegisterModel model("MNVK", [&now] { return now; });
    defineAllCommands(model);
    FaultPlan faults;
    FrameServer server(model, faults);
    // A working day already started, so the commands get past the first gate.
    (void)server.receive(encodeRequest("MNVK", ' ', 0x10, {dateField(now), timeField(now)}));

    Input in(data, size);
    char id = '!';
    for (int round = 0; round < kMostRequests && !in.empty(); ++round) {
        const std::uint8_t kind = in.byte();
        if (kind & 0x80) {
            // Raw bytes: noise, a broken frame, the body of a data block.
            (void)server.receive(in.bytes(kind & 0x3F));
            if (kind & 0x40) server.abandonBlock();
            continue;
        }
        const std::uint8_t code = in.byte();
        std::vector<std::string> fields(kind & 0x0F);
        for (std::string& field : fields) field = in.bytes(in.byte() & 0x3F);
        (void)server.receive(encodeRequest("MNVK", static_cast<std::uint8_t>(id), code, fields));
        id = id >= '~' ? ' ' : static_cast<char>(id + 1);
        now += (kind >> 4) * 600;  // time moves on, up to 70 minutes a request
    }
    return 0;
}
