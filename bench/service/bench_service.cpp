// zirok-service's own costs, beside a register that answers at once: a
// receipt request through the request handling alone and over loopback HTTP
// (parse, journal with its synchronised writes, the device queue and the OPOS
// calls of the flow), and status reads over HTTP in requests per second.
// The journal lives in $TMPDIR: on a disk its synchronised writes dominate.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

#include "instant_printer.hpp"
#include "scratch_folder.hpp"
#include "tools/zirok-service/http_server.hpp"

namespace {

using namespace zirok;

const std::string kReceipt = R"({"cashier": "Кассир Иванова",
    "items": [{"name": "Хлеб", "price": 50, "vat": 1},
              {"name": "Молоко", "price": "80.00", "quantity": 2, "vat": 1,
               "adjustment": {"kind": "discount", "amount": 10}},
              {"name": "Сыр", "price": 300, "quantity": 0.5, "vat": 1, "unit": "кг"}],
    "payments": [{"type": "Наличные", "amount": 300}]})";

struct Rig {
    Rig() {
        service::DeviceWorker::Options options;
        options.createPrinter = [this] { return printer; };
        svc = std::make_unique<service::Service>(journal, std::vector<std::string>{"Zirok"},
                                                 options, service::ServiceOptions{});
    }
    std::shared_ptr<testing::InstantPrinter> printer = std::make_shared<testing::InstantPrinter>();
    testing::ScratchFolder folder{"zirok-service-bench"};
    service::Journal journal{folder.path() + "/journal.sqlite"};
    std::unique_ptr<service::Service> svc;
};

struct HttpRig : Rig {
    HttpRig() {
        svc->install(server);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~HttpRig() {
        server.stop();
        thread.join();
    }
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

void BM_ReceiptRequest(benchmark::State& state) {
    Rig rig;
    long n = 0;
    for (auto _ : state) {
        const auto r = rig.svc->handle("POST", "/v1/devices/Zirok/receipts",
                                       "bench-" + std::to_string(n++), kReceipt);
        if (r.status != 200) state.SkipWithError("refused");
    }
}
BENCHMARK(BM_ReceiptRequest)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ReceiptOverHttp(benchmark::State& state) {
    HttpRig rig;
    httplib::Client client("127.0.0.1", rig.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    long n = 0;
    for (auto _ : state) {
        const auto r = client.Post("/v1/devices/Zirok/receipts",
                                   {{"Idempotency-Key", "http-" + std::to_string(n++)}}, kReceipt,
                                   "application/json");
        if (!r || r->status != 200) state.SkipWithError("refused");
    }
}
BENCHMARK(BM_ReceiptOverHttp)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RepeatedKeyOverHttp(benchmark::State& state) {
    HttpRig rig;
    httplib::Client client("127.0.0.1", rig.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.Post("/v1/devices/Zirok/receipts", {{"Idempotency-Key", "same"}}, kReceipt,
                "application/json");
    for (auto _ : state) {
        const auto r = client.Post("/v1/devices/Zirok/receipts", {{"Idempotency-Key", "same"}},
                                   kReceipt, "application/json");
        if (!r || r->status != 200) state.SkipWithError("refused");
    }
}
BENCHMARK(BM_RepeatedKeyOverHttp)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Status reads from several clients at once; items per second is requests
// per second.
void BM_StatusReadsOverHttp(benchmark::State& state) {
    // One service for every run and thread, made by whichever thread comes first.
    static HttpRig rig;
    httplib::Client client("127.0.0.1", rig.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        const auto r = client.Get("/v1/devices/Zirok/status");
        if (!r || r->status != 200) state.SkipWithError("refused");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusReadsOverHttp)->UseRealTime()->Threads(1)->Threads(4);

}  // namespace
