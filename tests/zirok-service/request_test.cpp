// Bodies the service refuses, and the exact amounts it takes from the ones it
// accepts; through the service's own request handling with a register that
// answers at once, so the statuses are those a client sees.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "instant_printer.hpp"
#include "scratch_folder.hpp"
#include "tools/zirok-service/check_string.hpp"
#include "tools/zirok-service/http_server.hpp"
#include "tools/zirok-service/request_parser.hpp"

namespace zirok::service {
namespace {

using nlohmann::json;

// One line of 50 at VAT 1 and one payment of 50, so a receipt built from them balances; most
// refusal cases below differ from this valid body in just one field.
const std::string kItem = R"({"name": "Хлеб", "price": 50, "vat": 1})";
const std::string kPay = R"({"type": "Наличные", "amount": 50})";

// Builds a receipt body by concatenation, with `more` spliced in before the closing brace, so it
// must start with a comma: `, "tip": 1` gives `{"items": [...], "payments": [...], "tip": 1}`.
// Payments default to the single kPay.
std::string receipt(const std::string& items, const std::string& payments = "[" + kPay + "]",
                    const std::string& more = "") {
    return R"({"items": )" + items + R"(, "payments": )" + payments + more + "}";
}

// Each test gets a fresh scratch folder, journal and Service whose device worker is given the
// fixture's InstantPrinter, so a test can read the printer's counters after its requests have gone
// through the service's own handling.
class Requests : public ::testing::Test {
  protected:
    Requests() {
        DeviceWorker::Options options;
        // Hands the same shared printer to the worker on every call, so the counters the test
        // reads are the ones the service drove.
        options.createPrinter = [this] { return printer_; };
        service_ = std::make_unique<Service>(journal_, std::vector<std::string>{"Zirok"}, options,
                                             ServiceOptions{});
    }

    // Goes straight to Service::handle, with no HTTP in between; the key defaults to "k1".
    Reply post(const std::string& path, const std::string& body, const std::string& key = "k1") {
        return service_->handle("POST", path, key, body);
    }

    std::shared_ptr<testing::InstantPrinter> printer_ = std::make_shared<testing::InstantPrinter>();
    // folder_ is declared before journal_, so the folder exists when the journal opens its file
    // inside it; putting journal_ first would open it in a folder not yet made.
    testing::ScratchFolder folder_{"zirok-service"};
    Journal journal_{folder_.path() + "/journal.sqlite"};
    std::unique_ptr<Service> service_;
};

// One refused request: what is sent, the status expected, and, when field or reason is non-empty,
// the expected first entry of the reply's "fields" array.
struct Refusal {
    const char* what;
    std::string path;
    std::string body;
    std::string key;
    int status;
    std::string field;
    std::string reason;
};

TEST_F(Requests, BadRequestsAreRefusedWithTheFieldAndTheReasonAndNeverReachTheRegister) {
    const std::string receipts = "/v1/devices/Zirok/receipts";
    // Cases with an empty field and reason are checked only for their status and an "error"
    // member; the oversized body is kMaxBodyBytes + 1 spaces, one byte past the limit.
    const Refusal cases[] = {
        {"malformed JSON", receipts, R"({"items": [)", "k", 400, "", ""},
        {"not an object", receipts, "[1, 2]", "k", 400, "", "expected a JSON object"},
        {"duplicate member", receipts, R"({"items": [], "items": []})", "k", 400, "", ""},
        {"unknown top field", receipts,
         receipt("[" + kItem + "]", "[" + kPay + "]", R"(, "tip": 1)"), "k", 400, "tip",
         "unknown field"},
        {"unknown item field", receipts,
         receipt(R"([{"name": "x", "price": 1, "vat": 1, "colour": "red"}])"), "k", 400,
         "items[0].colour", "unknown field"},
        {"unknown adjustment field", receipts,
         receipt(
             R"([{"name": "x", "price": 1, "vat": 1, "adjustment": {"kind": "discount", "amount": 1, "percent": 5}}])"),
         "k", 400, "items[0].adjustment.percent", "unknown field"},
        {"five decimals", receipts, receipt(R"([{"name": "x", "price": 1.00001, "vat": 1}])"), "k",
         400, "items[0].price", "more than 4 decimals"},
        {"five decimals as text", receipts,
         receipt(R"([{"name": "x", "price": "0.12345", "vat": 1}])"), "k", 400, "items[0].price",
         "more than 4 decimals"},
        {"exponent", receipts, receipt(R"([{"name": "x", "price": 1e2, "vat": 1}])"), "k", 400,
         "items[0].price", "exponent notation is not accepted"},
        {"negative quantity", receipts,
         receipt(R"([{"name": "x", "price": 1, "quantity": -1, "vat": 1}])"), "k", 400,
         "items[0].quantity", "must not be negative"},
        {"four decimals of quantity", receipts,
         receipt(R"([{"name": "x", "price": 1, "quantity": 0.0001, "vat": 1}])"), "k", 400,
         "items[0].quantity", "more than 3 decimals"},
        {"negative payment", receipts,
         receipt("[" + kItem + "]", R"([{"type": "0", "amount": -5}])"), "k", 400,
         "payments[0].amount", "must not be negative"},
        {"price as boolean", receipts, receipt(R"([{"name": "x", "price": true, "vat": 1}])"), "k",
         400, "items[0].price", "expected a number"},
        {"name as number", receipts, receipt(R"([{"name": 5, "price": 1, "vat": 1}])"), "k", 400,
         "items[0].name", "expected a string"},
        {"missing vat", receipts, receipt(R"([{"name": "x", "price": 1}])"), "k", 400,
         "items[0].vat", "required"},
        {"missing items", receipts, R"({"payments": [)" + kPay + "]}", "k", 400, "items",
         "required"},
        {"no items", receipts, receipt("[]"), "k", 400, "items",
         "a receipt needs at least one item"},
        {"unknown kind", receipts,
         receipt("[" + kItem + "]", "[" + kPay + "]", R"(, "kind": "gift")"), "k", 400, "kind",
         R"(expected "sale" or "refund")"},
        {"tax system out of range", receipts,
         receipt("[" + kItem + "]", "[" + kPay + "]", R"(, "taxSystem": 9)"), "k", 400, "taxSystem",
         "out of range 0..5"},
        {"item not an object", receipts, receipt("[5]"), "k", 400, "items[0]",
         "expected an object"},
        {"cash amount missing", "/v1/devices/Zirok/cash-in", "{}", "k", 400, "amount", "required"},
        {"report with a field", "/v1/devices/Zirok/x-report", R"({"now": true})", "k", 400, "now",
         "unknown field"},
        {"no key", receipts, receipt("[" + kItem + "]"), "", 400, "", ""},
        {"key with a space", receipts, receipt("[" + kItem + "]"), "a b", 400, "", ""},
        {"unknown device", "/v1/devices/Other/receipts", receipt("[" + kItem + "]"), "k", 404, "",
         ""},
        {"unknown operation", "/v1/devices/Zirok/refunds", "{}", "k", 404, "", ""},
        {"oversized body", receipts, std::string(kMaxBodyBytes + 1, ' '), "k", 413, "", ""},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = post(c.path, c.body, c.key);
        EXPECT_EQ(r.status, c.status) << r.body;
        // json::parse throws on a reply that is not JSON, so every refusal, the 404s and the 413
        // included, must answer in JSON.
        const json body = json::parse(r.body);
        EXPECT_TRUE(body.contains("error"));
        // A case with only a reason, such as "not an object", still expects a fields entry, and
        // its field must be the empty string.
        if (!c.field.empty() || !c.reason.empty()) {
            ASSERT_TRUE(body.contains("fields")) << r.body;
            EXPECT_EQ(body["fields"][0]["field"], c.field);
            if (!c.reason.empty()) {
                EXPECT_EQ(body["fields"][0]["reason"], c.reason);
            }
        }
    }
    // No refused body reached the register: not one receipt was closed.
    EXPECT_EQ(printer_->documents, 0);
    // None of them left a key behind.
    EXPECT_EQ(service_->handle("GET", "/v1/requests/k", "", "").status, 404);
}

TEST_F(Requests, ClientsAtOnceWithSharedKeysGetOneDocumentPerKey) {
    // Sixteen clients, two per key: each pair gets one answer, one document.
    constexpr int kClients = 16;
    std::vector<Reply> replies(kClients);
    std::vector<std::thread> clients;
    // Key i / 2 pairs the threads: threads 0 and 1 share "shared-0", and so on up to 14 and 15
    // with "shared-7".
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            replies[static_cast<std::size_t>(i)] =
                post("/v1/devices/Zirok/receipts", receipt("[" + kItem + "]"),
                     "shared-" + std::to_string(i / 2));
        });
    }
    for (auto& t : clients) t.join();
    std::set<int> documents;
    for (int i = 0; i < kClients; i += 2) {
        // Only the first of each pair is checked for 200; the equal bodies then carry that status
        // over to its twin.
        ASSERT_EQ(replies[static_cast<std::size_t>(i)].status, 200);
        EXPECT_EQ(replies[static_cast<std::size_t>(i)].body,
                  replies[static_cast<std::size_t>(i + 1)].body);
        documents.insert(
            json::parse(replies[static_cast<std::size_t>(i)].body)["fiscalDocumentNumber"]
                .get<int>());
    }
    // Eight distinct document numbers and eight closes on the printer: each key printed exactly
    // once, and no two keys were merged.
    EXPECT_EQ(documents.size(), static_cast<std::size_t>(kClients / 2));
    EXPECT_EQ(printer_->documents, kClients / 2);
}

TEST_F(Requests, ScrapesOfABusyRegisterShareOneQueuedStatusRead) {
    ServiceOptions options;
    options.metricsWait = std::chrono::milliseconds(20);
    DeviceWorker::Options workerOptions;
    workerOptions.createPrinter = [this] { return printer_; };
    // The fixture's service is destroyed first, then rebuilt over the same journal and printer
    // with a metrics wait of 20 ms.
    service_.reset();
    service_ = std::make_unique<Service>(journal_, std::vector<std::string>{"Zirok"}, workerOptions,
                                         options);
    std::promise<void> printed;
    // A shared future can be waited on more than once; until `printed` is set, every
    // EndFiscalReceipt call blocks inside the register.
    printer_->closeGate = printed.get_future().share();
    std::thread sale(
        [&] { post("/v1/devices/Zirok/receipts", receipt("[" + kItem + "]"), "slow-1"); });
    // Spins until the journal reports the sale as running, so the scrapes below happen while the
    // register is held in the close.
    while (service_->handle("GET", "/v1/requests/slow-1", "", "").body.find("running") ==
           std::string::npos) {
        std::this_thread::yield();
    }
    // Each of the five scrapes still reports the register as up while the close is blocked; the
    // status reads they ask for are counted below, not here.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(service_->metrics().find("zirok_register_up{device=\"Zirok\"} 1"),
                  std::string::npos);
    }
    // Releases the close, so the sale finishes and the queued status read can run.
    printed.set_value();
    sale.join();
    // The shared read runs once the receipt is done; a scrape that comes
    // while it is still running shares it too, so scrape until one starts a
    // read of its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The ten-second deadline bounds the loop if no second read ever starts; otherwise it stops as
    // soon as statusReads reaches 2.
    while (printer_->statusReads < 2 && std::chrono::steady_clock::now() < deadline) {
        service_->metrics();
    }
    // One read for the five scrapes behind the receipt, one for the last.
    EXPECT_EQ(printer_->statusReads, 2);
}

// Scale is the number of decimals in a unit: at scale 4, "12.34" is 123400; at scale 3, "1.5" is
// 1500.
TEST(Decimals, AmountsComeFromTheNumbersOwnTextExactly) {
    struct Case {
        const char* text;
        int scale;
        std::optional<std::int64_t> units;
    };
    // Refused spellings: a missing digit on either side of the point, a leading plus, five
    // decimals even when they are zeros, hex, and 922337203685478 × 10000, which exceeds the int64
    // maximum 9223372036854775807.
    const Case cases[] = {
        {"0.1", 4, 1000},
        {"12.34", 4, 123400},
        {"-0.0001", 4, -1},
        {"100", 4, 1000000},
        {"0.1234", 4, 1234},
        {"1.5", 3, 1500},
        {"922337203685478", 4, std::nullopt},  // beyond int64 in 1/10000
        {"1.", 4, std::nullopt},
        {".5", 4, std::nullopt},
        {"+1", 4, std::nullopt},
        {"1.00000", 4, std::nullopt},
        {"0x10", 4, std::nullopt},
        {"", 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string reason;
        EXPECT_EQ(decimalUnits(c.text, c.scale, reason), c.units);
        if (c.units) {
            // Round trip: the text made from the units parses back to the same units.
            EXPECT_EQ(decimalUnits(decimalText(*c.units, c.scale), c.scale, reason), c.units);
        }
    }
    EXPECT_EQ(decimalText(-1, 4), "-0.0001");
    EXPECT_EQ(decimalText(123400, 4), "12.3400");
    // The int64 minimum is the one value whose magnitude cannot be negated in int64, so it is
    // checked on its own.
    EXPECT_EQ(decimalText(std::numeric_limits<std::int64_t>::min(), 4), "-922337203685477.5808");
}

TEST(Canonical, BodiesThatDifferOnlyInSpellingAreOneRequestAndReadBack) {
    FieldErrors errors;
    const auto a = parseReceipt(
        R"({"items": [{"name": "Хлеб", "price": 50.5, "quantity": 1.5, "vat": 1}],
            "payments": [{"type": 0, "amount": "75.75"}]})",
        errors);
    const auto b = parseReceipt(
        R"({"payments": [{"amount": 75.7500, "type": "0"}],
            "items": [{"vat": 1, "quantity": "1.500", "price": "50.50", "name": "Хлеб"}]})",
        errors);
    ASSERT_TRUE(a && b) << (errors.empty() ? "" : errors[0].field + ": " + errors[0].reason);
    // 50.5 at scale 4 is 505000, quantity 1.5 at scale 3 is 1500, and "75.75" is 757500, whether
    // written as a number or as text.
    EXPECT_EQ(a->items[0].price, 505000);
    EXPECT_EQ(a->items[0].quantity, 1500);
    EXPECT_EQ(a->payments[0].amount, 757500);
    // Member order, numbers against text, trailing zeros and a type given as 0 or "0" all vanish
    // in the canonical text.
    EXPECT_EQ(canonicalText(*a), canonicalText(*b));
    // The canonical text is itself a valid body, and parsing it again gives the same text.
    const auto again = parseReceipt(canonicalText(*a), errors);
    ASSERT_TRUE(again);
    EXPECT_EQ(canonicalText(*again), canonicalText(*a));
}

TEST_F(Requests, OneKeyIsOneRequest) {
    const std::string path = "/v1/devices/Zirok/receipts";
    const std::string body = receipt("[" + kItem + "]");
    const Reply first = post(path, body, "sale-1");
    ASSERT_EQ(first.status, 200) << first.body;
    // 2 is what InstantPrinter's GetData answer gives with one receipt closed: documents is 1,
    // plus one.
    EXPECT_EQ(json::parse(first.body)["fiscalDocumentNumber"], 2);

    // The same request written differently is answered from the journal.
    const Reply again = post(path, R"({"payments": [{"amount": "50.00", "type": "Наличные"}],
                                       "items": [{"vat": 1, "price": "50.0", "name": "Хлеб"}]})",
                             "sale-1");
    EXPECT_EQ(again.status, 200);
    // The repeat is answered byte for byte from the journal, and the printer still counts one
    // close.
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(printer_->documents, 1);

    // Another body, another device's path or another operation under the key: 409.
    EXPECT_EQ(post(path, receipt(R"([{"name": "Хлеб", "price": 51, "vat": 1}])"), "sale-1").status,
              409);
    EXPECT_EQ(post("/v1/devices/Zirok/cash-in", R"({"amount": 50})", "sale-1").status, 409);
    // The conflicting requests printed nothing either.
    EXPECT_EQ(printer_->documents, 1);

    // The request's record holds state "done", and its stored outcome equals the first reply.
    const json stored = json::parse(service_->handle("GET", "/v1/requests/sale-1", "", "").body);
    EXPECT_EQ(stored["state"], "done");
    EXPECT_EQ(stored["outcome"], json::parse(first.body));
}

}  // namespace
}  // namespace zirok::service

namespace zirok::service {
namespace {

TEST(CheckString, BuiltFromTheStoredRecordOfTheReceipt) {
    const std::string record =
        "КАССОВЫЙ ЧЕК\r\n1054,ПРИЗН. РАСЧЕТА:2\r\n1059,ПРЕДМ. РАСЧЕТА:\r\n"
        "  1043,СТОИМ. ПРЕДМ. РАСЧЕТА:50.00\r\n1020,ИТОГ:50.00\r\n"
        "1012,ДАТА, ВРЕМЯ:03.02.2026 09:07:38\r\n1040,ФД:3\r\n1041,ФН:9999078902004523\r\n"
        "1077,ФП:1762148511\r\n";
    // The date field's day.month.year and time become year, month, day, T, hour and minute, with
    // the seconds dropped; s is the total, fn, i and fp are the values of the ФН, ФД and ФП lines,
    // and n is the 2 of the 1054 line.
    EXPECT_EQ(checkStringFromRecord(record),
              "t=20260203T0907&s=50.00&fn=9999078902004523&i=3&fp=1762148511&n=2");
    // A record without its sign, or with a date written otherwise, gives none.
    for (const std::string& damaged :
         {record.substr(0, record.find("1077")),
          std::string(record).replace(record.find("03.02.2026"), 10, "2026-02-03")}) {
        // The first damaged record is cut just before its 1077 line; the second has its date
        // rewritten as year-month-day.
        EXPECT_EQ(checkStringFromRecord(damaged), std::nullopt);
    }
}

}  // namespace
}  // namespace zirok::service
