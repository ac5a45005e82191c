// Feeds arbitrary blocks to the stored-document formatter. Half the inputs
// are taken as the block's text itself (any byte, any length); the other
// half are written as hexadecimal first, so the fuzzer reaches the tags,
// lengths and containers inside instead of stopping at the first non-hex
// character. A hostile register must never make it read past a block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/tlv/block_formatter.hpp"
#include "protocol/trace.hpp"

using namespace zirok::protocol;

namespace {

class Discard final : public TrafficLog {
  public:
    void write(std::string_view line) override { last = line.size(); }
    std::size_t last = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool asHex = data[0] & 1;
    const bool showTags = data[0] & 2;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    std::string block;
    if (asHex) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (std::size_t i = 0; i + 1 < size; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            block += kDigits[byte >> 4];
            block += kDigits[byte & 15];
        }
    } else {
        block.assign(bytes, size - 1);
    }
    Discard trace;
    std::string out;
    tlv::formatBlock(block, showTags, out, &trace);
    return 0;
}
