// A stored sales receipt of 100 items read back as text through DirectIO
// 224, over a real pseudo-terminal to zirok-emulator pacing the line at
// 57600 baud. Besides the wall time each run reports the line's floor (every
// byte's ten bits both ways), the ratio of the two and the register commands
// the reading took.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/e2e/counted_link.hpp"
#include "bench/e2e/receipt_session.hpp"
#include "emulator_process.hpp"

using namespace zirok;

namespace {

// Used both to start the emulator and to turn the counted bytes into the line's floor time.
constexpr int kBaud = 57600;
constexpr std::int32_t kFiscalDocumentItem = 18;
constexpr std::int32_t kDocumentText = 224;

void BM_StoredReceiptTextOverPty(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));

    testing::TempZirokHome home;
    bench::writeDeviceKey(true);
    // The emulator sits on the COM7 link that writeDeviceKey names, so the service object opens
    // this pseudo-terminal.
    testing::EmulatorProcess emulator(home.portLink(7), {"--baud", std::to_string(kBaud)});
    if (!emulator.started()) {
        state.SkipWithError("no emulator on the pseudo-terminal");
        return;
    }
    // The factory is set before start() opens the link, because the link loads its transport only
    // once. The tally is shared by every run, so it is cleared at the top of each iteration.
    bench::LineTally& tally = bench::countLinkOverRealTransport();

    bench::FiscalPrinter fp;
    std::string failure = fp.start();
    // The receipt is sold once, before timing begins, so the loop measures only the reading.
    if (failure.empty()) failure = bench::sellReceipt(fp, items);
    platform::Variant number(std::int32_t{0});
    platform::Variant numberText(std::u16string{});
    // GetData fills number by reference with the stored document's number. Each DirectIO 224 call
    // then passes that number as its data argument.
    if (failure.empty() &&
        fp.call(u"GetData", {kFiscalDocumentItem, platform::Variant::byRef(number),
                             platform::Variant::byRef(numberText)}) != 0)
        failure = "GetData failed";
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        fp.stop();
        return;
    }

    bench::LineTally total;
    double wall = 0;
    std::size_t textSize = 0;
    for (auto _ : state) {
        tally.clear();
        // data and text are rebuilt on each run, since both are passed by reference.
        platform::Variant data(number.asInt());
        platform::Variant text(std::u16string{});
        const auto t0 = std::chrono::steady_clock::now();
        const std::int32_t rc = fp.call(u"DirectIO", {kDocumentText, platform::Variant::byRef(data),
                                                      platform::Variant::byRef(text)});
        const auto t1 = std::chrono::steady_clock::now();
        wall += std::chrono::duration<double>(t1 - t0).count();
        textSize = text.asString().size();
        // tally holds only this run's traffic, because it was cleared at the start of the
        // iteration.
        const bench::LineTally& run = tally;
        total.bytesSent += run.bytesSent;
        total.bytesReceived += run.bytesReceived;
        total.requests += run.requests;
        if (rc != 0 || textSize == 0) {
            state.SkipWithError("DirectIO 224 failed");
            break;
        }
    }
    fp.stop();

    const double n = static_cast<double>(state.iterations());
    // Each byte takes ten bits on the line. For example, 5760 bytes per run at 57600 baud give a
    // floor of 5760 × 10 / 57600 = 1 second.
    const double floor =
        static_cast<double>(total.bytesSent + total.bytesReceived) * 10.0 / kBaud / n;
    state.counters["bytes"] = static_cast<double>(total.bytesSent + total.bytesReceived) / n;
    state.counters["commands"] = static_cast<double>(total.requests) / n;
    state.counters["text_chars"] = static_cast<double>(textSize);
    state.counters["wall_ms"] = wall / n * 1e3;
    state.counters["wire_ms"] = floor * 1e3;
    // Values above 1 mean the reading took longer than its bytes alone need on the line.
    state.counters["ratio"] = wall / n / floor;
}
BENCHMARK(BM_StoredReceiptTextOverPty)
    ->ArgNames({"items"})
    ->Arg(100)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
