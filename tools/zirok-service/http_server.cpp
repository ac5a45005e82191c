/*
 * Turns HTTP requests into work for one DeviceWorker per served device, with an idempotency
 * journal in front of every POST. `handle` does its own routing on the split path. It serves
 * `/metrics`, key lookups under `/v1/requests/KEY`, the device list, and per-device GET status and
 * document reads. POST operations are parsed, canonicalised and hashed, then admitted by the
 * journal before `journaled` submits them to the device's worker and blocks on the future.
 * `install` connects `handle` to an httplib server, together with the body limit, an optional
 * bearer check and JSON error pages. `metrics` asks every worker to refresh and renders their
 * snapshots as Prometheus text.
 */
#include "tools/zirok-service/http_server.hpp"

#include <httplib.h>

#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>

namespace zirok::service {

namespace {

using nlohmann::json;

// Builds the JSON error body `{"error": message}` and adds a "fields" array of `{field, reason}`
// objects only when `fields` is non-empty.
Reply error(int status, const std::string& message, const FieldErrors& fields = {}) {
    json body = {{"error", message}};
    if (!fields.empty()) {
        body["fields"] = json::array();
        for (const FieldError& f : fields) {
            body["fields"].push_back({{"field", f.field}, {"reason", f.reason}});
        }
    }
    return {status, body.dump()};
}

// Skips the first character, taken as the leading slash, and keeps every segment between slashes,
// empty ones included. For example, "/v1/devices/" yields ["v1", "devices", ""], so a trailing
// slash changes the part count and falls through to 404. An empty path yields no parts.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Keys are what clients make up: printable ASCII, not too long.
bool goodKey(const std::string& key) {
    // Accepts 1 to 200 bytes, each between '!' and '~'. Spaces, control characters and any byte
    // above 0x7E are refused.
    if (key.empty() || key.size() > 200) return false;
    for (unsigned char c : key) {
        if (c < 0x21 || c > 0x7E) return false;
    }
    return true;
}

// Escapes backslash, double quote and newline so the text can sit inside a quoted Prometheus label
// value. For example, a"b becomes a\"b.
std::string labelValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Compares text only and resolves no names. Any host starting with "127." counts, while "::1" and
// "localhost" must match exactly.
bool isLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

Service::Service(Journal& journal, const std::vector<std::string>& devices,
                 DeviceWorker::Options workerOptions, ServiceOptions options)
    : journal_(journal), options_(std::move(options)) {
    // What a crash left accepted never reached a register.
    journal_.forgetAccepted();
    for (const std::string& d : devices) {
        // Every worker shares the one journal. A repeated device name replaces the earlier worker,
        // so each name keeps exactly one.
        workers_[d] = std::make_unique<DeviceWorker>(d, journal_, workerOptions);
    }
}

Service::~Service() = default;

// Returns null for a name that is not served. `handle` checks for that before `journaled` is
// reached, so `journaled` dereferences the result unchecked.
DeviceWorker* Service::worker(const std::string& device) {
    const auto it = workers_.find(device);
    return it == workers_.end() ? nullptr : it->second.get();
}

Reply Service::journaled(const std::string& device, const std::string& path, const std::string& key,
                         const std::string& canonical, Work work) {
    // The hash binds the key to device, path and canonical body. The same key with a different
    // hash is answered as Conflict.
    const std::string hash = requestHash(device, path, canonical);
    // A second pass covers a request with this key that was dropped unrun
    // while we waited for it.
    for (int pass = 0; pass < 2; ++pass) {
        const auto admitted = journal_.admit(key, device, path, hash, canonical);
        switch (admitted.admission) {
            case Journal::Admission::New:
                // Blocks this HTTP thread until the device's worker has run the job. The key is
                // passed along with the work.
                return worker(device)->submit(std::move(work), key).get();
            case Journal::Admission::Done:
                // Replays the stored outcome text with status 200, without running anything on the
                // register again.
                return {200, admitted.entry.outcome};
            case Journal::Admission::Conflict:
                return error(409, "this Idempotency-Key was used for another request");
            case Journal::Admission::InProgress: {
                // Waits up to `waitForSameKey`. If the row is done, its outcome is replayed. If it
                // still exists unfinished, the answer is 409. If it is gone, because it was
                // forgotten unrun, the loop goes round again, and the second `admit` usually
                // returns New and runs it.
                const auto entry = journal_.waitSettled(key, options_.waitForSameKey);
                if (entry && entry->state == "done") return {200, entry->outcome};
                if (entry) return error(409, "a request with this Idempotency-Key is in progress");
                break;
            }
        }
    }
    // Reached only when both passes found an in-progress row that then disappeared.
    return error(409, "a request with this Idempotency-Key is in progress");
}

Reply Service::handle(const std::string& method, const std::string& path, const std::string& key,
                      const std::string& body) {
    const auto parts = split(path);
    // Matched on the exact path before the "v1" check. Any other method on "/metrics" has one part
    // and gets 404.
    if (method == "GET" && path == "/metrics") return {200, metrics()};
    if (parts.size() < 2 || parts[0] != "v1") return error(404, "no such resource");

    if (parts[1] == "requests" && parts.size() == 3) {
        if (method != "GET") return error(405, "method not allowed");
        const auto entry = journal_.find(parts[2]);
        if (!entry) return error(404, "no request with this key");
        json answer = {{"key", entry->key},         {"device", entry->device},
                       {"path", entry->path},       {"state", entry->state},
                       {"created", entry->created}, {"updated", entry->updated}};
        // The outcome is parsed back so it nests as a JSON object rather than a quoted string.
        if (entry->state == "done") answer["outcome"] = json::parse(entry->outcome);
        return {200, answer.dump()};
    }
    if (parts[1] == "devices" && parts.size() == 2) {
        if (method != "GET") return error(405, "method not allowed");
        json list = json::array();
        // The list comes out in map order, that is sorted by device name.
        for (const auto& [name, w] : workers_) list.push_back(name);
        return {200, json{{"devices", list}}.dump()};
    }
    // Everything left must have the shape /v1/devices/NAME/WHAT, optionally with one more part.
    if (parts[1] != "devices" || parts.size() < 4) return error(404, "no such resource");
    const std::string& device = parts[2];
    DeviceWorker* w = worker(device);
    if (!w) return error(404, "no device named \"" + device + "\" is served");
    const std::string& what = parts[3];

    if (method == "GET") {
        if (what == "status" && parts.size() == 4) return w->submit(StatusJob{}).get();
        if (what == "documents" && parts.size() == 5) {
            std::string reason;
            const auto n = decimalUnits(parts[4], 0, reason);
            // The upper bound is the largest int32, so the cast below cannot overflow. Zero,
            // negatives and anything unparsable get 400.
            if (!n || *n < 1 || *n > 0x7FFFFFFF)
                return error(400, "invalid document number",
                             {{"number", "expected 1..2147483647"}});
            return w->submit(DocumentJob{static_cast<std::int32_t>(*n)}).get();
        }
        return error(404, "no such resource");
    }
    // Any method other than GET or POST, or a POST with extra path parts, gets 404 rather than
    // 405.
    if (method != "POST" || parts.size() != 4) return error(404, "no such resource");

    // The checks run in this order: unknown action gives 404, oversized body gives 413, missing or
    // malformed key gives 400, and only then is the body parsed.
    const bool known = what == "receipts" || what == "cash-in" || what == "cash-out" ||
                       what == "x-report" || what == "z-report";
    if (!known) return error(404, "no such resource");
    if (body.size() > kMaxBodyBytes) {
        return error(413, "body larger than " + std::to_string(kMaxBodyBytes) + " bytes");
    }
    if (key.empty()) return error(400, "the Idempotency-Key header is required");
    if (!goodKey(key))
        return error(400, "the Idempotency-Key must be 1..200 printable ASCII characters");

    FieldErrors errors;
    if (what == "receipts") {
        auto r = parseReceipt(body, errors);
        if (!r) return error(400, "invalid request", errors);
        // Hashing the canonical text rather than the raw body means two spellings of the same
        // receipt match under one key.
        const std::string canonical = canonicalText(*r);
        return journaled(device, path, key, canonical, ReceiptJob{std::move(*r)});
    }
    if (what == "cash-in" || what == "cash-out") {
        auto r = parseCash(body, errors);
        if (!r) return error(400, "invalid request", errors);
        const std::string canonical = canonicalText(*r);
        // The flag is true for "cash-in" and false for "cash-out".
        return journaled(device, path, key, canonical, CashJob{what == "cash-in", std::move(*r)});
    }
    // Only "x-report" and "z-report" reach this point; the flag is true for the Z report.
    auto r = parseReport(body, errors);
    if (!r) return error(400, "invalid request", errors);
    const std::string canonical = canonicalText(*r);
    return journaled(device, path, key, canonical, ReportJob{what == "z-report", std::move(*r)});
}

std::string Service::metrics() {
    // Fresh figures from every register at once; a register busy printing
    // shows what it last answered.
    std::vector<std::shared_future<Reply>> pending;
    // All refreshes start before any wait, and they share one deadline. Three busy registers with
    // a 2 s `metricsWait` therefore delay the scrape about 2 s, not 6 s.
    for (auto& [name, w] : workers_) pending.push_back(w->refresh());
    const auto deadline = std::chrono::steady_clock::now() + options_.metricsWait;
    for (auto& f : pending) f.wait_until(deadline);

    struct Series {
        const char* name;
        const char* type;
        const char* help;
    };
    std::string out;
    // Renders one metric family with one line per device whose value is present. If no device has
    // a value, even the HELP and TYPE lines are left out.
    auto family = [&](const Series& s, const std::function<std::optional<std::string>(
                                           const std::string&, const DeviceSnapshot&)>& value) {
        std::string lines;
        for (auto& [device, w] : workers_) {
            const auto v = value(device, w->snapshot());
            if (v)
                lines +=
                    std::string(s.name) + "{device=\"" + labelValue(device) + "\"} " + *v + "\n";
        }
        if (lines.empty()) return;
        out += std::string("# HELP ") + s.name + " " + s.help + "\n";
        out += std::string("# TYPE ") + s.name + " " + s.type + "\n";
        out += lines;
    };
    auto flag = [](bool b) { return std::optional<std::string>(b ? "1" : "0"); };
    auto number = [](std::optional<std::int64_t> v) {
        return v ? std::optional<std::string>(std::to_string(*v)) : std::nullopt;
    };
    auto amount = [](std::optional<Money> v) {
        // Amounts are printed with four decimal places by `decimalText`.
        return v ? std::optional<std::string>(decimalText(*v, 4)) : std::nullopt;
    };
    // Read once so every age in this scrape is measured from the same instant.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    family({"zirok_register_up", "gauge",
            "Whether the service holds the register open, claimed and answering."},
           [&](auto&, const DeviceSnapshot& s) { return flag(s.reachable); });
    family({"zirok_shift_open", "gauge", "Whether the register's shift is open."},
           [&](auto&, const DeviceSnapshot& s) { return flag(s.shiftOpen); });
    family({"zirok_shift_open_seconds", "gauge",
            "Age of the open shift, counted from when this service first saw it open."},
           [&](auto&, const DeviceSnapshot& s) {
               // Seconds since the service first saw the shift open. For example, first seen at
               // 1000 and now 1600 gives 600.
               return s.shiftOpenSince ? number(now - *s.shiftOpenSince) : std::nullopt;
           });
    family({"zirok_paper_empty", "gauge", "Whether the receipt paper has run out."},
           [&](auto&, const DeviceSnapshot& s) { return flag(s.paperEmpty); });
    family({"zirok_paper_near_end", "gauge", "Whether the receipt paper is nearly out."},
           [&](auto&, const DeviceSnapshot& s) { return flag(s.paperNearEnd); });
    family({"zirok_cover_open", "gauge", "Whether the printer cover is open."},
           [&](auto&, const DeviceSnapshot& s) { return flag(s.coverOpen); });
    family({"zirok_last_result_code", "gauge",
            "OPOS ResultCode of the last failed call, 0 after a success."},
           [&](auto&, const DeviceSnapshot& s) { return number(s.lastResultCode); });
    family({"zirok_last_result_code_extended", "gauge",
            "OPOS ResultCodeExtended of the last failed call, 0 after a success."},
           [&](auto&, const DeviceSnapshot& s) { return number(s.lastResultCodeExtended); });
    family({"zirok_requests_done_total", "counter",
            "Receipts, cash operations and reports this service completed since it started."},
           [&](auto&, const DeviceSnapshot& s) { return number(s.receiptsDone); });
    family({"zirok_requests_failed_total", "counter",
            "Receipts, cash operations and reports the register refused since the service "
            "started."},
           [&](auto&, const DeviceSnapshot& s) { return number(s.receiptsFailed); });
    family(
        {"zirok_last_fiscal_document", "gauge", "Number of the register's last fiscal document."},
        [&](auto&, const DeviceSnapshot& s) { return number(s.fiscalDocument); });
    family({"zirok_shift_receipts", "gauge", "The register's receipt counter of the shift."},
           [&](auto&, const DeviceSnapshot& s) { return number(s.shiftReceipts); });
    family({"zirok_shift_sales_amount", "gauge",
            "Sales of the shift, in currency units, as the register counts them."},
           [&](auto&, const DeviceSnapshot& s) { return amount(s.dailyTotal); });
    family({"zirok_shift_refunds_amount", "gauge",
            "Refunds of the shift, in currency units, as the register counts them."},
           [&](auto&, const DeviceSnapshot& s) { return amount(s.dailyRefunds); });
    return out;
}

void Service::install(httplib::Server& server) {
    // httplib itself refuses larger bodies with 413 before `handle` runs. The error handler below
    // then supplies the JSON text.
    server.set_payload_max_length(kMaxBodyBytes);
    // Headers and body leave in separate writes; without this each answer
    // waits out the client's delayed acknowledgement.
    server.set_tcp_nodelay(true);
    // Every client of one register may be waiting on it at once; the pool
    // must not run dry before a status read or a scrape gets its turn.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    if (!options_.token.empty()) {
        // Only installed when a token is set. The header must equal "Bearer " followed by the
        // token exactly, and anything else gets 401 on every route, `/metrics` included.
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization") == "Bearer " + options_.token) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            const Reply r = error(401, "a valid bearer token is required");
            res.status = r.status;
            res.set_header("WWW-Authenticate", "Bearer");
            res.set_content(r.body, "application/json");
            return httplib::Server::HandlerResponse::Handled;
        });
    }
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        const Reply r =
            handle(req.method, req.path, req.get_header_value("Idempotency-Key"), req.body);
        res.status = r.status;
        // `/metrics` is labelled as Prometheus text format 0.0.4; every other path is labelled
        // JSON.
        res.set_content(r.body,
                        req.path == "/metrics" ? "text/plain; version=0.0.4" : "application/json");
    };
    // Every GET and POST path goes to `handle`, which does the real routing and returns the 404s
    // itself.
    server.Get(".*", serve);
    server.Post(".*", serve);
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Bodies already set by `handle` or the token check are kept. Only httplib's own empty
        // error responses, such as 413 or an unreadable request, get a JSON body here.
        if (!res.body.empty()) return;
        std::string message = "request refused";
        if (res.status == 413) {
            message = "body larger than " + std::to_string(kMaxBodyBytes) + " bytes";
        } else if (res.status == 400) {
            message =
                "the request could not be read (a POST needs a body with its length: "
                "send {} for none)";
        }
        const Reply r = error(res.status, message);
        res.set_content(r.body, "application/json");
    });
}

}  // namespace zirok::service
