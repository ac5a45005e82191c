// Finding a register that moved: N pseudo-terminals that never answer, named
// COM1..COMn with COM1 configured, and zirok-emulator on the port after them.
// The claim tries every speed of every silent port before it reaches the
// register, so each run reports the time per silent candidate beside the
// whole claim.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "interfaces/opos_constants.hpp"
#include "platform/registry.hpp"
#include "service-object/zirok_impl.hpp"

using namespace zirok;

namespace {

// Speeds the search tries on each port.
constexpr int kSpeeds = 3;

// A pseudo-terminal whose other end is held open and never read or written.
class SilentPort {
  public:
    explicit SilentPort(const std::string& link) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            std::filesystem::create_symlink(ptsname(master_), link);
    }
    ~SilentPort() {
        if (master_ >= 0) close(master_);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

  private:
    int master_ = -1;
};

void BM_ClaimSearchOverSilentPorts(benchmark::State& state) {
    const int silentPorts = static_cast<int>(state.range(0));
    testing::TempZirokHome home;
    // Only the ports named here take part, not the machine's own.
    const std::string devices = home.path() + "/dev";
    std::filesystem::create_directories(devices);
    setenv("ZIROK_DEV_ROOT", devices.c_str(), 1);
    setenv("ZIROK_SYS_ROOT", (home.path() + "/sys").c_str(), 1);

    std::vector<std::unique_ptr<SilentPort>> silent;
    for (int com = 1; com <= silentPorts; ++com)
        silent.push_back(std::make_unique<SilentPort>(home.portLink(com)));
    testing::EmulatorProcess emulator(home.portLink(silentPorts + 1));
    if (!emulator.started()) {
        state.SkipWithError("no emulator on the pseudo-terminal");
        return;
    }
    {
        auto key = platform::registry().createKey(
            platform::RegistryHive::LocalMachine,
            std::string(opos::kServiceOposKey) + "\\FiscalPrinter\\Zirok");
        key->writeString(std::string_view("Port"), std::string_view("COM1"));
        key->writeString(std::string_view("BaudRate"), std::string_view("57600"));
        key->writeInteger(std::string_view("Debug"), 0);
    }

    so::TSOZirok so;
    double seconds = 0;
    for (auto _ : state) {
        // Each claim starts from the configured port again.
        so.OpenService(u"FiscalPrinter", u"Zirok", nullptr);
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t result = so.ClaimDevice(0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        so.ReleaseDevice();
        so.CloseService();
        if (result != 0) {
            state.SkipWithError("the register was not found");
            break;
        }
    }
    const double claims = static_cast<double>(state.iterations());
    const int candidates = silentPorts * kSpeeds;
    state.counters["claim_ms"] = seconds * 1000 / claims;
    state.counters["silent_candidates"] = candidates;
    if (candidates > 0) state.counters["ms_per_candidate"] = seconds * 1000 / claims / candidates;
    unsetenv("ZIROK_DEV_ROOT");
    unsetenv("ZIROK_SYS_ROOT");
}

}  // namespace

BENCHMARK(BM_ClaimSearchOverSilentPorts)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
