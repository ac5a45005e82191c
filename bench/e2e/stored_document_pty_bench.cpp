// A stored receipt of 100 items read as text (what DirectIO 224 returns)
// through the loaded transport over a real pseudo-terminal, with
// zirok-emulator pacing the line at 57600 baud in its own process. Beside
// the wall time: the floor the line alone sets for the bytes that crossed
// it, and the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/e2e/counting_transport.hpp"
#include "emulator_process.hpp"
#include "protocol/answer_fields.hpp"
#include "protocol/commands.hpp"
#include "protocol/register_link.hpp"
#include "protocol/stored_documents.hpp"

using namespace zirok;

namespace {

// Both values must agree with home.portLink(7), the link the emulator is started on, and with the
// baud it paces.
constexpr int kBaud = 57600;
const std::string kPort = "COM7";

// Sells a receipt of `items` lines; its storage number, 0 when it failed.
std::int64_t sellReceipt(protocol::RegisterSession& session, int items) {
    // pending carries values from one document call to the next, so the same object goes through
    // open, items, payment and close.
    protocol::PendingValues pending;
    // Any step that does not answer Ok ends the function with 0, which the caller treats as
    // failure.
    if (protocol::StartWork(session) != protocol::result::Ok) return 0;
    if (protocol::DocumentOpen(session, pending, 2, 1, "Cashier", 0) != protocol::result::Ok)
        return 0;
    for (int i = 0; i < items; ++i) {
        protocol::ItemLine line;
        line.name = "Milk 3.2% 1 l, line " + std::to_string(i);
        line.article = " ";
        // Each line gets a different quantity (1000, 1001, and so on), and taxIndex cycles through
        // 0 to 3.
        line.quantity = 1000 + i;
        line.price = 899900;
        line.taxIndex = i % 4;
        // Every fifth line (i = 0, 5, 10, and so on) sets a country code in pending before it is
        // added.
        if (i % 5 == 0) pending.countryCode = u"643";
        if (protocol::AddPosition(session, pending, line) != protocol::result::Ok) return 0;
    }
    if (protocol::AddPayment(session, pending, 0, 1'000'000'0000, "") != protocol::result::Ok)
        return 0;
    if (protocol::DocumentClose(session, pending, false, 5) != protocol::result::Ok) return 0;
    protocol::FrameBuffer answer{};
    // After closing, field 1 of device info 8 is read as the number under which the receipt is
    // stored.
    if (protocol::GetDeviceInfo(session, 8, answer) != protocol::result::Ok) return 0;
    return protocol::answerInteger(answer, 1);
}

void BM_ReadStoredReceiptOverPty(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    testing::TempZirokHome home;
    testing::EmulatorProcess emulator(home.portLink(7), {"--baud", std::to_string(kBaud)});
    bench::LineTally tally;
    protocol::RegisterLink link;
    protocol::RegisterSession session{link};
    const std::string library = testing::binaryFolder() + "libcomdll.so";
    // Wraps the loaded library so that each byte crossing the pseudo-terminal is counted into
    // tally.
    link.setTransportFactory([&]() -> std::unique_ptr<protocol::Transport> {
        auto real = protocol::loadTransportLibrary(library);
        if (!real) return nullptr;
        return std::make_unique<bench::CountingTransport>(std::move(real), tally);
    });
    // A failed start or connect ends the benchmark before any receipt is sold or timed.
    if (!emulator.started() || !session.connect("MNVK", kPort, kBaud, false, false)) {
        state.SkipWithError("no emulator on the pseudo-terminal");
        return;
    }
    link.setPackageMode(false);
    // The receipt is sold once, outside the loop, so the iterations time only the reading.
    const std::int64_t number = sellReceipt(session, items);
    if (number == 0) {
        state.SkipWithError("the receipt could not be sold");
        return;
    }

    std::string text;
    double wall = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // The tally is cleared per run, so bytes accumulates only the traffic of each reading.
        tally.clear();
        const auto t0 = std::chrono::steady_clock::now();
        const protocol::Result outcome =
            protocol::ReadStoredDocumentText(session, number, true, text);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bytes += tally.bytesSent + tally.bytesReceived;
        // A run that returns Ok but no text is treated as a failure too.
        if (outcome != protocol::result::Ok || text.empty()) {
            state.SkipWithError("the receipt could not be read");
            break;
        }
    }
    session.disconnect();
    const double n = static_cast<double>(state.iterations());
    // The floor covers all iterations together. For example, 57600 bytes in total give 57600 × 10
    // / 57600 = 10 seconds.
    const double floor = static_cast<double>(bytes) * 10.0 / kBaud;
    state.counters["bytes"] = static_cast<double>(bytes) / n;
    state.counters["text_bytes"] = static_cast<double>(text.size());
    state.counters["wall_ms"] = wall / n * 1e3;
    state.counters["wire_ms"] = floor / n * 1e3;
    // Both wall and floor are sums over all runs, so their ratio equals the per-run ratio.
    state.counters["ratio"] = wall / floor;
}
BENCHMARK(BM_ReadStoredReceiptOverPty)
    ->ArgName("items")
    ->Arg(100)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
