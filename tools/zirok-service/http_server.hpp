#pragma once
// The HTTP face of the service: the versioned JSON API under /v1/ and the
// Prometheus metrics, over the journal and one worker per device.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/zirok-service/device_worker.hpp"
#include "tools/zirok-service/journal.hpp"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace zirok::service {

struct ServiceOptions {
    // Empty: no token is asked for (loopback only; main() enforces that).
    std::string token;
    // How long a request waits for one with its key still on its way.
    std::chrono::milliseconds waitForSameKey{120'000};
    // How long /metrics waits for a busy register's fresh figures before it
    // shows the last ones it has.
    std::chrono::milliseconds metricsWait{2'000};
};

class Service {
  public:
    Service(Journal& journal, const std::vector<std::string>& devices,
            DeviceWorker::Options workerOptions, ServiceOptions options);
    ~Service();

    // Installs the routes, the body limit, the token check and the JSON error
    // pages on `server`.
    void install(httplib::Server& server);

    // One request without the HTTP layer, for the benchmark and the fuzzer:
    // method, path, the Idempotency-Key header ("" when absent) and body.
    Reply handle(const std::string& method, const std::string& path, const std::string& key,
                 const std::string& body);

    std::string metrics();
    DeviceWorker* worker(const std::string& device);

  private:
    Reply journaled(const std::string& device, const std::string& path, const std::string& key,
                    const std::string& canonical, Work work);

    Journal& journal_;
    ServiceOptions options_;
    std::map<std::string, std::unique_ptr<DeviceWorker>> workers_;
};

// Whether `host` names only this machine (127.0.0.0/8, ::1, localhost).
bool isLoopback(const std::string& host);

}  // namespace zirok::service
