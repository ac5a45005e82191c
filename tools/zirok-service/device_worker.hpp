#pragma once
// One register behind the service: a thread that owns the device's fiscal
// printer control object and runs the requests queued for it one at a time,
// in the order they came. Only this thread ever calls the control object, so
// its events arrive here too and no two programs ever meet on the port.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "tools/zirok-service/journal.hpp"
#include "tools/zirok-service/request_parser.hpp"

namespace zirok::platform {
class Dispatch;
}

namespace zirok::service {

struct Reply {
    int status = 200;
    std::string body;  // JSON
};

// What the worker last saw of its register, for /metrics.
struct DeviceSnapshot {
    bool reachable = false;
    bool shiftOpen = false;
    std::optional<std::int64_t> shiftOpenSince;  // seconds since the epoch, as this service saw it
    bool paperEmpty = false;
    bool paperNearEnd = false;
    bool coverOpen = false;
    std::int32_t lastResultCode = 0;
    std::int32_t lastResultCodeExtended = 0;
    std::int64_t receiptsDone = 0;  // by this service since it started
    std::int64_t receiptsFailed = 0;
    std::optional<std::int64_t> fiscalDocument;
    std::optional<std::int64_t> shiftReceipts;  // the register's receipt counter of the shift
    std::optional<Money> dailyTotal;            // sales of the shift
    std::optional<Money> dailyRefunds;
};

struct ReceiptJob {
    ReceiptRequest request;
};
struct CashJob {
    bool in = true;
    CashRequest request;
};
struct ReportJob {
    bool z = false;
    ReportRequest request;
};
struct StatusJob {};
struct DocumentJob {
    std::int32_t number = 0;
};
using Work = std::variant<ReceiptJob, CashJob, ReportJob, StatusJob, DocumentJob>;

class DeviceWorker {
  public:
    struct Options {
        std::int32_t claimTimeoutMs = 3000;
        // Builds the control object; the platform's activation by default.
        std::function<std::shared_ptr<platform::Dispatch>()> createPrinter;
    };

    // `device` is the device's name as the OPOS registry keys name it.
    DeviceWorker(std::string device, Journal& journal, Options options);
    ~DeviceWorker();  // finishes the request in hand, refuses the rest, closes the device
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;

    const std::string& device() const { return device_; }

    // Queues the work. Journaled work (receipts, cash, reports) carries the
    // key it was admitted under; its outcome is written to the journal
    // before the reply is given.
    std::future<Reply> submit(Work work, std::string key = {});

    // A status read for the metrics: a scrape while one is still queued
    // (behind a slow receipt) shares it instead of adding another.
    std::shared_future<Reply> refresh();

    DeviceSnapshot snapshot() const;
    // True once the requests a crash left running have been settled.
    bool settled() const;

  private:
    struct Job {
        Work work;
        std::string key;
        std::promise<Reply> reply;
    };
    class Session;

    void run();
    Reply perform(Job& job);
    Reply performJournaled(Job& job);
    bool ensureOpen();
    void settleRunning();

    std::string device_;
    Journal& journal_;
    Options options_;
    std::unique_ptr<Session> session_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    bool settled_ = false;
    DeviceSnapshot snapshot_;
    std::shared_future<Reply> refreshing_;
    std::thread thread_;
};

}  // namespace zirok::service
