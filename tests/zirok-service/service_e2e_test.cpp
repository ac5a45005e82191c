// zirok-service end to end: the real program over loopback HTTP, the control
// objects and the service object it loads, and zirok-emulator on a
// pseudo-terminal. The emulator's paper tape is the witness of what was
// printed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "emulator_process.hpp"
#include "service_process.hpp"
#include "zirokctl_runner.hpp"

// Passed to posix_spawnp, so prometheus inherits the test's environment, XDG_STATE_HOME included.
extern char** environ;

namespace zirok {
namespace {

using nlohmann::json;
using testing::installFiscalPrinter;
using testing::Outcome;

// A request that got no response at all leaves status 0 and a null body.
struct Answer {
    int status = 0;
    json body;
};

// Each test has its own TempZirokHome; SetUp points XDG_STATE_HOME into it and installs the fiscal
// printer with two named payment types, so the receipts can name "Наличные" or "Карта".
class ServiceEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before anything is started, so the service and the emulator started later inherit
        // it.
        setenv("XDG_STATE_HOME", (home_.path() + "/state").c_str(), 1);
        const Outcome installed = installFiscalPrinter(home_.path(),
                                                       "\"Наличные\"=dword:00000000\n"
                                                       "\"Карта\"=dword:00000001\n");
        ASSERT_EQ(installed.status, 0) << installed.errors;
    }
    void TearDown() override {
        // The service goes before the emulator, and the variable is unset so it does not carry
        // over to the next test.
        service_.reset();
        emulator_.reset();
        unsetenv("XDG_STATE_HOME");
    }

    // Each fault goes in as its own --fault pair; the emulator prints to tapeFile() and is reached
    // through the home's port link 7.
    void startEmulator(const std::vector<std::string>& faults = {}) {
        std::vector<std::string> args = {"--tape", tapeFile()};
        for (const auto& f : faults) {
            args.push_back("--fault");
            args.push_back(f);
        }
        emulator_ = std::make_unique<testing::EmulatorProcess>(home_.portLink(7), args);
        ASSERT_TRUE(emulator_->started());
    }
    // The service chooses its own port; port 0 means it did not start, and errors() shows why.
    void startService() {
        service_ = std::make_unique<testing::ServiceProcess>(std::vector<std::string>{
            "--device", "Zirok", "--state-dir", home_.path() + "/service"});
        ASSERT_NE(service_->port(), 0) << service_->errors();
    }

    // A new client on each call; the 120-second read timeout leaves room for the driver to wait
    // out injected delays and lost answers. A reply that is not JSON, such as the /metrics text,
    // is kept as a JSON string.
    Answer send(const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& key = "") {
        httplib::Client client("127.0.0.1", service_->port());
        client.set_read_timeout(120, 0);
        httplib::Headers headers;
        if (!key.empty()) headers.emplace("Idempotency-Key", key);
        const auto res = method == "GET"
                             ? client.Get(path.c_str(), headers)
                             : client.Post(path.c_str(), headers, body, "application/json");
        if (!res) return {};
        Answer a{res->status, {}};
        if (res->get_header_value("Content-Type") == "application/json") {
            a.body = json::parse(res->body);
        } else {
            a.body = res->body;
        }
        return a;
    }
    Answer postReceipt(const std::string& body, const std::string& key) {
        return send("POST", "/v1/devices/Zirok/receipts", body, key);
    }

    // Reads the whole file on every call, so each check sees the tape as printed so far.
    std::string tape() const {
        std::ifstream in(tapeFile());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string tapeFile() const { return home_.path() + "/tape.txt"; }
    // The fiscal document numbers of the receipts the register completed:
    // a receipt's printout ends with its document number, an annulled one
    // has none, and the shift's opening report is no receipt.
    std::vector<long> printedDocuments() const {
        std::vector<long> numbers;
        const std::string text = tape();
        const std::regex fd("ФД ([0-9]+)");
        std::size_t start = 0;
        // If no "======" follows a header, end is npos: the substring runs to the end of the text
        // and start becomes npos, which ends the loop.
        while ((start = text.find("КАССОВЫЙ ЧЕК", start)) != std::string::npos) {
            const std::size_t end = text.find("======", start);
            const std::string printout = text.substr(start, end - start);
            std::smatch m;
            if (std::regex_search(printout, m, fd)) numbers.push_back(std::stol(m[1]));
            start = end;
        }
        return numbers;
    }

    testing::TempZirokHome home_;
    std::unique_ptr<testing::EmulatorProcess> emulator_;
    std::unique_ptr<testing::ServiceProcess> service_;
};

// A 50 item paid with 50 in cash: nothing owed and no change.
const std::string kSimple = R"({"items": [{"name": "Хлеб", "price": 50, "vat": 1}],
                                "payments": [{"type": "Наличные", "amount": 50}]})";

TEST_F(ServiceEndToEnd, AReceiptWithEveryKindOfLine) {
    startEmulator();
    startService();
    const Answer a = postReceipt(R"({
        "kind": "sale", "cashier": "Кассир Иванова", "taxSystem": 1,
        "items": [
            {"name": "Хлеб", "price": 50, "vat": 1},
            {"name": "Молоко", "price": "80.00", "quantity": 2, "vat": 1,
             "adjustment": {"kind": "discount", "amount": 10}},
            {"name": "Сыр", "price": 300, "quantity": 0.5, "vat": 1, "unit": "кг",
             "adjustment": {"kind": "surcharge", "amount": 5},
             "paymentMethod": 4, "paymentObject": 1},
            {"name": "Ботинки", "price": 100, "vat": 1, "markCode": "0104604063405620215Mark001"}
        ],
        "voids": [{"name": "Хлеб", "amount": 50, "vat": 1}],
        "adjustments": [{"kind": "discount", "amount": 5, "description": "Скидка дня"}],
        "payments": [{"type": "Карта", "amount": 100}, {"type": "Наличные", "amount": 350}]
    })",
                                 "every-line");
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body["ok"], true) << a.body.dump();
    // 50 + (80 × 2 − 10) + (300 × 0.5 + 5) + 100 = 455; less the void of 50 and the discount of 5
    // gives 400, and the 450 paid leaves 50 change, hence "СДАЧА" on the tape.
    EXPECT_EQ(a.body["total"], "400.0000");
    const auto printed = printedDocuments();
    // Exactly one completed receipt on the tape; the shift's opening report is not counted.
    ASSERT_EQ(printed.size(), 1u) << tape();
    EXPECT_EQ(a.body["fiscalDocumentNumber"], printed[0]);
    EXPECT_FALSE(a.body["fiscalSign"].get<std::string>().empty());
    // The check string is the one the register printed in the receipt's QR code.
    EXPECT_NE(tape().find("[QR: " + a.body["checkString"].get<std::string>() + " "),
              std::string::npos)
        << a.body.dump() << "\n"
        << tape();
    const std::string text = tape();
    for (const char* line : {"1. Хлеб", "СКИДКА", "НАДБАВКА", "СТОРНО Хлеб", "Скидка дня", "СДАЧА",
                             "Кассир Иванова"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }

    // The status and the stored document of the sale, read through the service.
    const Answer status = send("GET", "/v1/devices/Zirok/status");
    ASSERT_EQ(status.status, 200);
    EXPECT_EQ(status.body["lastFiscalDocument"], printed[0]);
    EXPECT_EQ(status.body["shiftOpen"], true);
    const Answer document =
        send("GET", "/v1/devices/Zirok/documents/" + std::to_string(printed[0]));
    ASSERT_EQ(document.status, 200) << document.body.dump();
    // The document endpoint returns the register's stored record of the receipt, not the tape.
    const std::string stored = document.body["text"].get<std::string>();
    EXPECT_NE(stored.find("Молоко"), std::string::npos) << stored;
    EXPECT_NE(stored.find("1162,КОД ТОВАРА:"), std::string::npos) << stored;
}

TEST_F(ServiceEndToEnd, ARetriedKeyGetsTheSameDocumentAndTheTapeShowsOneReceipt) {
    startEmulator();
    startService();
    const Answer first = postReceipt(kSimple, "retry-1");
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.body["ok"], true) << first.body.dump();
    // The same key and body, sent again, gets the first reply and prints nothing.
    const Answer again = postReceipt(kSimple, "retry-1");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(printedDocuments().size(), 1u);

    // Two sent at once with one key: the second waits for the first's outcome.
    Answer pair[2];
    // Both threads race on one new key; exactly one receipt is added, and the two replies are
    // equal.
    std::thread a([&] { pair[0] = postReceipt(kSimple, "retry-2"); });
    std::thread b([&] { pair[1] = postReceipt(kSimple, "retry-2"); });
    a.join();
    b.join();
    EXPECT_EQ(pair[0].body["ok"], true) << pair[0].body.dump();
    EXPECT_EQ(pair[0].body, pair[1].body);
    EXPECT_EQ(printedDocuments().size(), 2u);

    // The used key with a different body is refused with 409 and prints nothing.
    const Answer other = postReceipt(
        R"({"items": [{"name": "Хлеб", "price": 60, "vat": 1}],
            "payments": [{"type": "Наличные", "amount": 60}]})",
        "retry-1");
    EXPECT_EQ(other.status, 409);
    EXPECT_TRUE(other.body.contains("error"));
    EXPECT_EQ(printedDocuments().size(), 2u);

    // The journal outlives the service.
    service_.reset();
    startService();
    EXPECT_EQ(postReceipt(kSimple, "retry-1").body, first.body);
    const Answer stored = send("GET", "/v1/requests/retry-1");
    EXPECT_EQ(stored.body["state"], "done");
    EXPECT_EQ(stored.body["outcome"], first.body);
    EXPECT_EQ(printedDocuments().size(), 2u);
}

TEST_F(ServiceEndToEnd, EightClientsOnOneRegisterEachGetTheirOwnReceiptOnce) {
    startEmulator();
    startService();
    constexpr int kClients = 8;
    std::vector<Answer> answers(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            // Prices 10 to 17 and keys client-0 to client-7 make each body and key different.
            const std::string price = std::to_string(10 + i);
            answers[static_cast<std::size_t>(i)] = postReceipt(
                R"({"items": [{"name": "Товар )" + std::to_string(i) + R"(", "price": )" + price +
                    R"(, "vat": 1}], "payments": [{"type": "Наличные", "amount": )" + price + "}]}",
                "client-" + std::to_string(i));
        });
    }
    for (auto& t : clients) t.join();
    std::set<long> numbers;
    for (const Answer& a : answers) {
        ASSERT_EQ(a.status, 200);
        ASSERT_EQ(a.body["ok"], true) << a.body.dump();
        numbers.insert(a.body["fiscalDocumentNumber"].get<long>());
    }
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kClients));
    const auto printed = printedDocuments();
    // The tape holds exactly the eight numbers answered, each printed once.
    EXPECT_EQ(std::set<long>(printed.begin(), printed.end()), numbers);
    EXPECT_EQ(printed.size(), static_cast<std::size_t>(kClients));
}

TEST_F(ServiceEndToEnd, AServiceKilledDuringAReceiptSettlesItAtRestart) {
    struct Case {
        const char* what;
        std::string fault;  // makes the service wait three seconds at that step
        bool completed;
    };
    const Case cases[] = {
        // Killed while waiting for the close's answer: the register closed it.
        {"killed at the close", "31:late:3000:once", true},
        // Killed while waiting for the receipt's figures before the payment:
        // the receipt was still open, and the claim after the restart annuls it.
        {"killed before the payment", "03:late:3000:once", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service_.reset();
        emulator_.reset();
        // Tape and service state are wiped for each case, so the key crash-1 is new in each.
        std::remove(tapeFile().c_str());
        std::filesystem::remove_all(home_.path() + "/service");
        startEmulator({c.fault});
        startService();
        // The client's post fails when the service dies; its result is not used.
        std::thread client([&] { postReceipt(kSimple, "crash-1"); });
        // Polls for up to 100 × 50 ms, that is 5 s, until the request is running at the register.
        for (int i = 0; i < 100; ++i) {
            const Answer a = send("GET", "/v1/requests/crash-1");
            if (a.status == 200 && a.body["state"] == "running") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // 1.5 s into the three-second delay the fault injects, so the kill lands while the service
        // is waiting at that step.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        service_->kill9();
        client.join();

        // The restarted service settles the key on its next request and marks the reply
        // "recovered".
        startService();
        const Answer retried = postReceipt(kSimple, "crash-1");
        ASSERT_EQ(retried.status, 200);
        EXPECT_EQ(retried.body["recovered"], true) << retried.body.dump();
        const auto printed = printedDocuments();
        EXPECT_EQ(retried.body["ok"], c.completed) << retried.body.dump();
        ASSERT_EQ(printed.size(), c.completed ? 1u : 0u) << tape();
        if (c.completed) {
            EXPECT_EQ(retried.body["fiscalDocumentNumber"], printed[0]);
        }
        // Nothing more is printed for the key, and the register takes the next receipt.
        EXPECT_EQ(postReceipt(kSimple, "crash-1").body, retried.body);
        // Another key prints normally, so the register was left ready: 2 receipts when the first
        // completed, 1 when it was annulled.
        EXPECT_EQ(postReceipt(kSimple, "crash-2").body["ok"], true);
        EXPECT_EQ(printedDocuments().size(), c.completed ? 2u : 1u);
    }
}

TEST_F(ServiceEndToEnd, ARegisterThatGoesAwayDuringTheCloseIsSettledWhenItComesBack) {
    // The register closes the receipt and goes away before it answers.
    const std::string state = home_.path() + "/register.state";
    // --state lets the emulator keep its state across the restart below, so the closed receipt is
    // still known to it.
    emulator_ = std::make_unique<testing::EmulatorProcess>(
        home_.portLink(7), std::vector<std::string>{"--tape", tapeFile(), "--state", state,
                                                    "--fault", "31:late:3000:once"});
    ASSERT_TRUE(emulator_->started());
    startService();
    Answer first;
    std::thread client([&] { first = postReceipt(kSimple, "gone-1"); });
    for (int i = 0; i < 100; ++i) {
        const Answer a = send("GET", "/v1/requests/gone-1");
        if (a.status == 200 && a.body["state"] == "running") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Stops the register while the service is still waiting for the close's answer.
    emulator_->stop();
    client.join();
    // Not known, so not answered: the key stays open.
    EXPECT_EQ(first.status, 202) << first.body.dump();
    EXPECT_EQ(first.body["error"], "outcome unknown") << first.body.dump();
    // The journal still holds the key as running, not as done.
    EXPECT_EQ(send("GET", "/v1/requests/gone-1").body["state"], "running");

    // The same state file and no fault: the retry learns the receipt was closed and answers with
    // the number on the tape.
    emulator_ = std::make_unique<testing::EmulatorProcess>(
        home_.portLink(7), std::vector<std::string>{"--tape", tapeFile(), "--state", state});
    ASSERT_TRUE(emulator_->started());
    const Answer retried = postReceipt(kSimple, "gone-1");
    ASSERT_EQ(retried.status, 200) << retried.body.dump();
    EXPECT_EQ(retried.body["ok"], true) << retried.body.dump();
    const auto printed = printedDocuments();
    ASSERT_EQ(printed.size(), 1u) << tape();
    EXPECT_EQ(retried.body["fiscalDocumentNumber"], printed[0]);
}

TEST_F(ServiceEndToEnd, AShiftOfCashReceiptsRefundAndReports) {
    startEmulator();
    startService();
    struct Step {
        const char* path;
        std::string body;
        const char* onTape;
    };
    const Step steps[] = {
        {"cash-in", R"({"amount": "1000.00", "cashier": "Кассир Петрова"})", "ВНЕСЕНИЕ"},
        {"receipts", kSimple, "ПРИХОД"},
        {"receipts",
         R"({"kind": "refund", "items": [{"name": "Хлеб", "price": 50, "vat": 1}],
             "payments": [{"type": "Наличные", "amount": 50}]})",
         "ВОЗВРАТ ПРИХОДА"},
        {"cash-out", R"({"amount": 300})", "ВЫПЛАТА"},
        {"x-report", "", "ОТЧЕТ БЕЗ ГАШЕНИЯ"},
        {"z-report", R"({"cashier": "Кассир Петрова"})", "ОТЧЕТ О ЗАКРЫТИИ СМЕНЫ"},
    };
    // n gives each step its own key, shift-0 to shift-5.
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.path);
        const Answer a = send("POST", std::string("/v1/devices/Zirok/") + step.path, step.body,
                              "shift-" + std::to_string(n++));
        ASSERT_EQ(a.status, 200) << a.body.dump();
        EXPECT_EQ(a.body["ok"], true) << a.body.dump();
        EXPECT_NE(tape().find(step.onTape), std::string::npos) << tape();
    }
    // Only the sale and the refund count as receipts; the cash operations and reports are not
    // among the two.
    EXPECT_EQ(printedDocuments().size(), 2u);
    const Answer status = send("GET", "/v1/devices/Zirok/status");
    // The Z report closed the shift.
    EXPECT_EQ(status.body["shiftOpen"], false) << status.body.dump();
}

TEST_F(ServiceEndToEnd, MetricsPassThePrometheusLinter) {
    startEmulator();
    startService();
    ASSERT_EQ(postReceipt(kSimple, "metrics-1").body["ok"], true);
    const Answer scrape = send("GET", "/metrics");
    ASSERT_EQ(scrape.status, 200);
    const std::string text = scrape.body.get<std::string>();
    for (const char* series :
         {"zirok_register_up{device=\"Zirok\"} 1", "zirok_shift_open{device=\"Zirok\"} 1",
          "zirok_requests_done_total{device=\"Zirok\"} 1",
          "zirok_shift_sales_amount{device=\"Zirok\"} 50"}) {
        EXPECT_NE(text.find(series), std::string::npos) << series << "\n" << text;
    }
    // Without promtool the content checks above still stand; only the format lint is skipped.
    if (system("command -v promtool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "promtool (Debian package prometheus) is not installed: the exposition "
                        "format is not linted";
    }
    const std::string file = home_.path() + "/metrics.txt";
    // The scrape text is written to a file and fed to promtool on standard input.
    std::ofstream(file) << text;
    EXPECT_EQ(system(("promtool check metrics < " + file).c_str()), 0) << text;
}

// A free loopback port, for a program that must be told one.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

TEST_F(ServiceEndToEnd, APrometheusServerScrapesTheRegister) {
    if (system("command -v prometheus >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "prometheus (Debian package prometheus) is not installed: no real scrape";
    }
    startEmulator();
    startService();
    ASSERT_EQ(postReceipt(kSimple, "scraped-1").body["ok"], true);
    const int port = freePort();
    const std::string config = home_.path() + "/prometheus.yml";
    // Prometheus scrapes the service's port every second.
    std::ofstream(config) << "global:\n  scrape_interval: 1s\n"
                             "scrape_configs:\n  - job_name: zirok\n    static_configs:\n"
                             "      - targets: ['127.0.0.1:"
                          << service_->port() << "']\n";
    const std::string data = home_.path() + "/prometheus";
    std::vector<std::string> args = {"prometheus", "--config.file=" + config,
                                     "--storage.tsdb.path=" + data,
                                     "--web.listen-address=127.0.0.1:" + std::to_string(port)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = home_.path() + "/prometheus.log";
    // Prometheus's standard output goes to the log file, and stderr is duplicated onto it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawnp looks prometheus up on PATH, as the skip check above did.
    const int spawned = posix_spawnp(&pid, "prometheus", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    httplib::Client api("127.0.0.1", port);
    std::string seen;
    // Up to 60 tries 500 ms apart, about 30 s; the query's value is a [time, "value"] pair, so [1]
    // is the count as a string.
    for (int i = 0; i < 60 && seen.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto r = api.Get("/api/v1/query?query=zirok_requests_done_total");
        if (!r || r->status != 200) continue;
        const json answer = json::parse(r->body);
        const auto& result = answer["data"]["result"];
        if (result.empty()) continue;
        EXPECT_EQ(result[0]["metric"]["device"], "Zirok");
        seen = result[0]["value"][1].get<std::string>();
    }
    // Stops Prometheus and reaps it, so no child outlives the test.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(seen, "1") << "Prometheus did not report the service's series in 30 s";
}

TEST_F(ServiceEndToEnd, OnlyTheLoopbackWithoutAToken) {
    startEmulator();
    // Another interface without a token is refused before anything starts.
    {
        // Any interface other than loopback requires a token: the process exits with status 2
        // before it listens, and its errors name --token.
        testing::ServiceProcess open({"--listen", "0.0.0.0:0", "--device", "Zirok", "--state-dir",
                                      home_.path() + "/service"});
        EXPECT_EQ(open.port(), 0);
        EXPECT_EQ(open.stop(), 2);
        EXPECT_NE(open.errors().find("--token"), std::string::npos) << open.errors();
    }
    service_ = std::make_unique<testing::ServiceProcess>(std::vector<std::string>{
        "--device", "Zirok", "--state-dir", home_.path() + "/service", "--token", "s3cret"});
    ASSERT_NE(service_->port(), 0);
    httplib::Client client("127.0.0.1", service_->port());
    // With a token set, a request without the bearer header is refused with 401, even from
    // loopback.
    const auto refused = client.Get("/v1/devices/Zirok/status");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    const auto allowed =
        client.Get("/v1/devices/Zirok/status", {{"Authorization", "Bearer s3cret"}});
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200) << allowed->body;

    // Over real HTTP too: an unknown device and an oversized body, as JSON.
    const httplib::Headers auth = {{"Authorization", "Bearer s3cret"}, {"Idempotency-Key", "big"}};
    const auto unknown =
        client.Post("/v1/devices/Other/receipts", auth, kSimple, "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_TRUE(json::parse(unknown->body).contains("error"));
    // 70 KiB of spaces is over the body limit: the reply is 413, in JSON.
    const auto big = client.Post("/v1/devices/Zirok/receipts", auth, std::string(70 * 1024, ' '),
                                 "application/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    EXPECT_TRUE(json::parse(big->body).contains("error")) << big->body;
}

struct FaultCase {
    const char* what;
    std::vector<std::string> faults;
    bool printed;
};

// Each case gets a fresh emulator and tape, while the service's state directory is kept; the
// counter n gives every case its own key.
class ServiceFaults : public ServiceEndToEnd {
  protected:
    void run(const std::vector<FaultCase>& cases) {
        int n = 0;
        for (const FaultCase& c : cases) {
            SCOPED_TRACE(c.what);
            service_.reset();
            emulator_.reset();
            std::remove(tapeFile().c_str());
            startEmulator(c.faults);
            startService();
            const std::string key = "fault-" + std::to_string(n++);
            const Answer a = postReceipt(kSimple, key);
            ASSERT_EQ(a.status, 200) << a.body.dump();
            const auto printed = printedDocuments();
            EXPECT_EQ(a.body["ok"], c.printed) << a.body.dump() << "\n" << tape();
            EXPECT_EQ(printed.size(), c.printed ? 1u : 0u) << tape();
            // Anything not printed must be reported as cancelled, with a result code and the
            // annulment banner on the tape.
            if (c.printed && !printed.empty()) {
                EXPECT_EQ(a.body["fiscalDocumentNumber"], printed[0]);
            } else {
                EXPECT_TRUE(a.body.contains("resultCode")) << a.body.dump();
                EXPECT_EQ(a.body["cancelled"], true);
                EXPECT_NE(tape().find("*** ДОКУМЕНТ АННУЛИРОВАН ***"), std::string::npos) << tape();
            }
            // The register is left ready for the next receipt.
            const Answer next = postReceipt(kSimple, key + "-next");
            EXPECT_EQ(next.body["ok"], true) << next.body.dump();
        }
    }
};

// Each of these waits out the driver's time-out for the close's answer.
TEST_F(ServiceFaults, LostAnswersOfARegisterThatActedGiveTheReceipt) {
    run({
        // The close's answer is lost after the register closed the receipt.
        {"lost close answer", {"31:silent:once"}, true},
        // The payment's answer is lost after the register took it.
        {"lost payment answer", {"47:silent:once"}, true},
    });
}

TEST_F(ServiceFaults, ARefusalOrALostRequestGivesNoReceiptAndLeavesNothingOpen) {
    run({
        // The register refuses the item: nothing is sold, the receipt is annulled.
        {"refused item", {"42:error:1:once"}, false},
        // The close is lost on its way in: the register never closed.
        {"dropped close", {"31:drop:once"}, false},
    });
}

}  // namespace
}  // namespace zirok
