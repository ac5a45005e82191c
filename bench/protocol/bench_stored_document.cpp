// Formatting a stored receipt's blocks as text, per TLV. The receipt is a
// real one: sold on the emulated register in-process and read back block by
// block as the driver reads it, so the mix of containers, texts, money and
// numbers is the register's own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/cp866_text.hpp"
#include "emulator/tlv.hpp"
#include "emulator_transport.hpp"
#include "protocol/commands.hpp"
#include "protocol/register_link.hpp"
#include "protocol/stored_documents.hpp"

using namespace zirok;

namespace {

// Filled once by sellAndRead and only read while the benchmark is timed.
struct StoredReceipt {
    std::vector<std::string> blocks;  // hexadecimal text, as request 16 hands them
    std::size_t tlvs = 0;             // top-level values and container members
};

// Reads two hex digits per byte and drops a trailing odd digit; for example, "1A2" gives the
// single byte 0x1A. std::stoi throws on a pair that is not hex.
std::string unhex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// Counts each entry and recurses into tags 1059, 1084 and 1174, whose values are parsed as TLV
// lists. For example, one 1059 entry holding three members counts as 4.
std::size_t countTlvs(std::string_view bytes) {
    std::size_t count = 0;
    for (const auto& entry : emulator::tlv::entries(bytes)) {
        ++count;
        if (entry.tag == 1059 || entry.tag == 1084 || entry.tag == 1174)
            count += countTlvs(entry.value);
    }
    return count;
}

StoredReceipt sellAndRead(int items) {
    // The register runs in this process behind EmulatorTransport, so no pseudo-terminal or
    // emulator process is involved.
    testing::InProcessRegister reg;
    protocol::RegisterLink link;
    protocol::RegisterSession session{link};
    protocol::PendingValues pending;
    link.setTransportFactory([&reg] { return std::make_unique<testing::EmulatorTransport>(reg); });
    const std::string port = "COM1";
    session.connect("MNVK", port, 57600, false, false);
    link.setPackageMode(false);
    link.setActiveConversion(false);
    protocol::StartWork(session);
    // Texts are converted to CP866 before they are sent.
    protocol::DocumentOpen(session, pending, 2, 1, emulator::utf8ToCp866("Кассир Петров"), 0);
    link.setActiveConversion(false);
    for (int i = 0; i < items; ++i) {
        protocol::ItemLine line;
        line.name = emulator::utf8ToCp866("Молоко 3,2% 1л, позиция ") + std::to_string(i);
        line.article = " ";
        line.quantity = 1500;
        line.price = 899900;
        line.taxIndex = i % 4;
        // Every third line (i = 0, 3, 6, and so on) sets a country code in pending.
        if (i % 3 == 0) pending.countryCode = u"643";
        protocol::AddPosition(session, pending, line);
    }
    // The results of these calls are not checked. The only check is the benchmark's test for an
    // empty block list.
    protocol::AddPayment(session, pending, 0, 100'000'0000, {});
    protocol::DocumentClose(session, pending, false, 5);

    StoredReceipt receipt;
    std::string data;
    // The document number is taken from the emulated register's state, not from the session.
    const std::int64_t number = reg.model.state().lastDocumentNumber();
    // Request 15 selects the document. Each request 16 then returns the next block, until one does
    // not answer Ok.
    protocol::GetFnInfo(session, 15, number, data);
    while (protocol::GetFnInfo(session, 16, 0, data) == protocol::result::Ok) {
        // The hex block is the part before the first ';'. If there is no ';', find returns npos
        // and the whole string is kept.
        const std::string block = data.substr(0, data.find(';'));
        receipt.tlvs += countTlvs(unhex(block));
        receipt.blocks.push_back(block);
    }
    return receipt;
}

void BM_FormatStoredReceipt(benchmark::State& state) {
    const StoredReceipt receipt = sellAndRead(static_cast<int>(state.range(0)));
    if (receipt.blocks.empty()) {
        state.SkipWithError("the emulated register stored no receipt");
        return;
    }
    std::string text;
    for (auto _ : state) {
        text.clear();
        for (const std::string& block : receipt.blocks)
            protocol::tlv::formatBlock(block, true, text, nullptr);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["tlvs"] = static_cast<double>(receipt.tlvs);
    // kIsIterationInvariantRate combined with kInvert reports the time per TLV: the time per
    // iteration divided by the TLV count.
    state.counters["per_tlv"] = benchmark::Counter(
        static_cast<double>(receipt.tlvs),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Items are counted as TLVs, so the reported rate is TLVs formatted per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * receipt.tlvs));
}
BENCHMARK(BM_FormatStoredReceipt)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
