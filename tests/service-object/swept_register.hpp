#pragma once
// The register the fault sweeps drive: zirok-emulator on a real
// pseudo-terminal, with the pipe its faults are set through, and the service
// object claimed and enabled over it with short time-outs, so that a lost
// answer costs a sweep little. ZIROK_SWEEP_TRACE=1 keeps the driver's trace
// and prints it after each test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "interfaces/opos_constants.hpp"
#include "lifecycle_fixture.hpp"
#include "service-object/zirok_impl.hpp"

namespace zirok::testing {

class SweptRegister {
  protected:
    // `emulatorArgs` go to the emulator after its control pipe.
    void startRegister(std::vector<std::string> emulatorArgs, int timeoutMs, int closeExtraMs) {
        key_.writeString("Debug", std::getenv("ZIROK_SWEEP_TRACE") ? "1" : "0");
        key_.writeInteger("Timeout", 3);
        key_.writeString("BaudRate", "57600");
        key_.writeString("Port", "com7");
        key_.writeString("Autosearch", "0");
        control_ = home_.path() + "/control";
        emulatorArgs.insert(emulatorArgs.begin(), {"--control", control_});
        register_ = std::make_unique<EmulatorProcess>(home_.portLink(7), std::move(emulatorArgs));
        ASSERT_TRUE(register_->started());
        ASSERT_EQ(so_.OpenService(u"FiscalPrinter", u"Zirok", nullptr), 0);
        so::context().link.setDefaultTimeout(timeoutMs);
        so::context().closeTimeoutExtraMs = closeExtraMs;
        ASSERT_EQ(so_.ClaimDevice(1000), 0);
        so_.SetPropertyNumber(pidx::DeviceEnabled, 1);
    }

    void stopRegister() {
        if (std::getenv("ZIROK_SWEEP_TRACE"))
            for (const std::string& line : home_.traceLines()) std::cout << line << '\n';
        so::context().link.setPackageMode(true);
        so::context().pending.delayedTotal = false;
        so::context().closeTimeoutExtraMs = 20000;
        so_.ReleaseDevice();
        so_.CloseService();
    }

    void controlLine(const std::string& line) {
        const int fd = open(control_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string text = line + "\n";
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }

    LifecycleHome home_;
    platform::RegistryKey key_ = home_.deviceKey();
    std::string control_;
    std::unique_ptr<EmulatorProcess> register_;
    so::TSOZirok so_;
};

}  // namespace zirok::testing
