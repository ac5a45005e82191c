#pragma once
// A fiscal printer control object that says yes to everything at once and
// counts the documents it closed: the register the service's own costs are
// measured against, and the device of tests that never reach a register.
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation.hpp"

namespace zirok::testing {

class InstantPrinter final : public platform::Dispatch {
  public:
    std::optional<platform::DispId> getIdsOfNames(std::u16string_view name) const override {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == name) return static_cast<platform::DispId>(i + 1);
        }
        names_.emplace_back(name);
        return static_cast<platform::DispId>(names_.size());
    }

    platform::Variant invoke(platform::DispId id, unsigned,
                             std::vector<platform::Variant>& args) override {
        std::u16string name;
        {
            std::lock_guard lock(mutex_);
            name = names_.at(static_cast<std::size_t>(id - 1));
        }
        if (name == u"EndFiscalReceipt") {
            if (closeGate.valid()) closeGate.wait();
            ++documents;
        }
        if (name == u"DayOpened") ++statusReads;
        // GetData of the last fiscal document answers in its OPtArgs; the
        // register's registration report is its first.
        if (name == u"GetData" && args.size() == 3 && args[0] == platform::Variant(18)) {
            args[1].store(platform::Variant(static_cast<std::int32_t>(documents.load() + 1)));
        }
        return platform::Variant(0);
    }

    std::atomic<int> documents{0};  // receipts closed
    std::atomic<int> statusReads{0};
    // When set, a close waits for it: a register busy printing.
    std::shared_future<void> closeGate;

  private:
    mutable std::mutex mutex_;
    mutable std::vector<std::u16string> names_;
};

}  // namespace zirok::testing
