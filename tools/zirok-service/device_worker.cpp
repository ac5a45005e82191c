#include "tools/zirok-service/device_worker.hpp"

#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "control-objects/opos_control.hpp"
#include "platform/activation.hpp"
#include "platform/late_binding.hpp"
#include "platform/unicode_text.hpp"
#include "tools/zirok-service/check_string.hpp"

namespace zirok::service {

namespace {

using nlohmann::json;
using platform::Currency;
using platform::Variant;

// OPOS values the flows need.
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kFailure = 111;                                      // OPOS_E_FAILURE
constexpr std::int32_t kMonitor = 1;                                        // FPTR_PS_MONITOR
constexpr std::int32_t kCashIn = 1, kCashOut = 2, kSales = 4, kRefund = 7;  // FPTR_RT_*
constexpr std::int32_t kAmountDiscount = 1, kAmountSurcharge = 2;           // FPTR_AT_*
constexpr std::int32_t kCurrentTotal = 1, kDailyTotal = 2, kReceiptNumber = 3, kRefunds = 4,
                       kFiscalDocument = 18;  // FPTR_GD_*
// The driver's DirectIO numbers.
constexpr std::int32_t kReceiptFiscalSign = 178, kPaymentMethod = 202, kPaymentObject = 203,
                       kTaxSystem = 217, kDocumentText = 224, kSetMarkCode = 225,
                       kValidateMarkCode = 227, kConfirmMarkCode = 228;

std::u16string wide(const std::string& utf8) {
    return platform::utf8ToWide(utf8).value_or(u"");
}
std::string narrow(const std::u16string& text) {
    return platform::wideToUtf8(text);
}

std::string money(Money m) {
    return decimalText(m, 4);
}

// A failed OPOS call: the register (or the driver) said no.
struct CallFailure {
    std::string method;
    std::int32_t resultCode = 0;
    std::int32_t resultCodeExtended = 0;
    std::string text;
};

json failureJson(const CallFailure& f) {
    return {{"ok", false},
            {"method", f.method},
            {"resultCode", f.resultCode},
            {"resultCodeExtended", f.resultCodeExtended},
            {"text", f.text}};
}

Reply reply(const json& body, int status = 200) {
    return {status, body.dump()};
}

// The register or its line failed before anything changed: the request was
// understood and not carried out, which is an outcome, not a failure of the
// service. The key stays free, so the same request may be sent again.
Reply unavailable(const std::string& device, const std::string& why) {
    return reply({{"ok", false},
                  {"error", "device unavailable"},
                  {"device", device},
                  {"reason", why},
                  {"retry", true}});
}

// The service itself is going away; the request was never started.
Reply stopping(const std::string& device) {
    return reply({{"error", "service stopping"}, {"device", device}}, 503);
}

// The titles of the stored documents a request makes; cash operations and X
// reports make none, so what became of them cannot be read back.
constexpr const char* kReceiptTitle = "КАССОВЫЙ ЧЕК";
constexpr const char* kZReportTitle = "ОТЧ. О ЗАКР. СМ";

std::optional<std::string> titleOfPath(const std::string& path) {
    if (path.size() >= 9 && path.compare(path.size() - 9, 9, "/receipts") == 0)
        return kReceiptTitle;
    if (path.size() >= 9 && path.compare(path.size() - 9, 9, "/z-report") == 0)
        return kZReportTitle;
    return std::nullopt;
}

std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

// The device as an application holds it: open, claimed and enabled.
class DeviceWorker::Session {
  public:
    explicit Session(std::shared_ptr<platform::Dispatch> printer) : fp_(std::move(printer)) {}
    ~Session() {
        try {
            platform::callMethod(*fp_, u"Close");
        } catch (...) {
            // Nothing more can be done for a device that will not close.
        }
    }

    CallFailure failureOf(const std::string& method) {
        CallFailure f{method, kFailure, 0, ""};
        try {
            f.resultCode = platform::coerce(get(u"ResultCode"), platform::VarType::I4).asInt();
            f.resultCodeExtended =
                platform::coerce(get(u"ResultCodeExtended"), platform::VarType::I4).asInt();
            f.text =
                narrow(platform::coerce(get(u"ErrorString"), platform::VarType::BStr).asString());
        } catch (const platform::AutomationError&) {
        }
        return f;
    }

    // A method whose failure ends the flow.
    void must(const char* name, std::vector<Variant> args = {}) {
        const std::u16string member(name, name + std::char_traits<char>::length(name));
        std::int32_t result = kFailure;
        try {
            result = platform::coerce(platform::callMethod(*fp_, member, std::move(args)),
                                      platform::VarType::I4)
                         .asInt();
        } catch (const platform::AutomationError& e) {
            throw CallFailure{name, kFailure, 0, e.what()};
        }
        if (result != kSuccess) throw failureOf(name);
    }

    Variant get(std::u16string_view name) { return platform::getProperty(*fp_, name); }
    std::int32_t getInt(std::u16string_view name) {
        return platform::coerce(get(name), platform::VarType::I4).asInt();
    }
    bool getBool(std::u16string_view name) {
        return platform::coerce(get(name), platform::VarType::Bool).asBool();
    }
    void put(std::u16string_view name, Variant v) { platform::putProperty(*fp_, name, v); }

    // DirectIO; the number and text it hands back.
    std::pair<std::int32_t, std::u16string> directIO(std::int32_t command, std::int32_t data,
                                                     std::u16string text) {
        Variant d(data), s(std::move(text));
        std::vector<Variant> args{Variant(command), Variant::byRef(d), Variant::byRef(s)};
        std::int32_t result = kFailure;
        const std::string name = "DirectIO " + std::to_string(command);
        try {
            result = platform::coerce(platform::callMethodWithOuts(*fp_, u"DirectIO", args),
                                      platform::VarType::I4)
                         .asInt();
        } catch (const platform::AutomationError& e) {
            throw CallFailure{name, kFailure, 0, e.what()};
        }
        if (result != kSuccess) throw failureOf(name);
        return {platform::coerce(d, platform::VarType::I4).asInt(),
                platform::coerce(s, platform::VarType::BStr).asString()};
    }

    // GetData: its OPtArgs number and its text.
    std::pair<std::int32_t, std::string> getData(std::int32_t item) {
        Variant opt(0), data(std::u16string{});
        std::vector<Variant> args{Variant(item), Variant::byRef(opt), Variant::byRef(data)};
        std::int32_t result = kFailure;
        try {
            result = platform::coerce(platform::callMethodWithOuts(*fp_, u"GetData", args),
                                      platform::VarType::I4)
                         .asInt();
        } catch (const platform::AutomationError& e) {
            throw CallFailure{"GetData", kFailure, 0, e.what()};
        }
        if (result != kSuccess) throw failureOf("GetData");
        return {platform::coerce(opt, platform::VarType::I4).asInt(),
                narrow(platform::coerce(data, platform::VarType::BStr).asString())};
    }

    // The number of the register's last fiscal document.
    // GetData answers 0 rather than failing when the register does not
    // answer; a register with a fiscal storage has at least its registration
    // report, so 0 is taken for no answer.
    std::int64_t lastDocument() {
        const std::int64_t n = getData(kFiscalDocument).first;
        if (n <= 0) {
            throw CallFailure{"GetData", kFailure, 0,
                              "the register gave no number of its last fiscal document"};
        }
        return n;
    }

    // The newest fiscal document after `before` whose stored text begins
    // with `title`. Only the document's kind tells: the first receipt of a
    // shift brings the shift's opening report, a fiscal document of its
    // own, so a higher number alone does not say the receipt was completed.
    std::optional<std::int64_t> documentAfter(std::int64_t before, const std::string& title) {
        // One request makes a few documents at most; a longer run back
        // would only read someone else's.
        constexpr std::int64_t kLookBack = 8;
        const std::int64_t last = lastDocument();
        for (std::int64_t n = last; n > before && n > last - kLookBack; --n) {
            const std::string text =
                narrow(directIO(kDocumentText, static_cast<std::int32_t>(n), u"").second);
            if (text.rfind(title, 0) == 0) return n;
        }
        return std::nullopt;
    }

    std::optional<Money> amountOf(std::int32_t item) {
        std::string reason;
        return decimalUnits(getData(item).second, 4, reason);
    }

    // Annuls whatever receipt the flow left open.
    void cancelOpenReceipt() {
        try {
            if (getInt(u"PrinterState") != kMonitor) must("PrintRecVoid", {Variant(u"")});
        } catch (const CallFailure&) {
        } catch (const platform::AutomationError&) {
        }
    }

  private:
    std::shared_ptr<platform::Dispatch> fp_;
};

namespace {

// The amount of a line as the driver and the register round it: unit price
// times quantity, half up to whole kopecks.
Money lineAmount(Money unitPrice, std::int64_t quantity) {
    const __int128 exact = static_cast<__int128>(unitPrice) * quantity / 1000;
    const __int128 magnitude = exact < 0 ? -exact : exact;
    const __int128 kopecks = (magnitude + 50) / 100;
    return static_cast<Money>(exact < 0 ? -kopecks * 100 : kopecks * 100);
}

Variant cy(Money m) {
    return Variant(Currency{m});
}

}  // namespace

DeviceWorker::DeviceWorker(std::string device, Journal& journal, Options options)
    : device_(std::move(device)), journal_(journal), options_(std::move(options)) {
    if (!options_.createPrinter) {
        options_.createPrinter = [] {
            return platform::createObject(controls::kFiscalPrinterProgId);
        };
    }
    thread_ = std::thread([this] { run(); });
}

DeviceWorker::~DeviceWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::future<Reply> DeviceWorker::submit(Work work, std::string key) {
    Job job{std::move(work), std::move(key), {}};
    auto future = job.reply.get_future();
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (!job.key.empty()) journal_.forget(job.key);
            job.reply.set_value(stopping(device_));
            return future;
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return future;
}

std::shared_future<Reply> DeviceWorker::refresh() {
    {
        std::lock_guard lock(mutex_);
        if (refreshing_.valid() &&
            refreshing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return refreshing_;
        }
    }
    auto next = submit(StatusJob{}).share();
    std::lock_guard lock(mutex_);
    refreshing_ = next;
    return next;
}

DeviceSnapshot DeviceWorker::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

bool DeviceWorker::settled() const {
    std::lock_guard lock(mutex_);
    return settled_;
}

void DeviceWorker::run() {
    // The control object lives and dies on this thread.
    if (ensureOpen()) settleRunning();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Until what a crash left running is settled, the register is
            // tried again every second, so that a client waiting on such a
            // key gets its outcome without sending anything new.
            while (!stopping_ && queue_.empty()) {
                if (settled_) {
                    wake_.wait(lock);
                } else if (!wake_.wait_for(lock, std::chrono::seconds(1),
                                           [&] { return stopping_ || !queue_.empty(); })) {
                    lock.unlock();
                    session_.reset();  // a fresh claim
                    if (ensureOpen()) settleRunning();
                    lock.lock();
                }
            }
            if (queue_.empty()) break;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        Reply r;
        try {
            r = perform(job);
        } catch (const std::exception& e) {
            // Only the journal can throw here; the request's fate is unknown
            // to it, so the client must not take this for an outcome.
            r = reply({{"error", "internal error"}, {"reason", e.what()}}, 500);
        }
        job.reply.set_value(std::move(r));
        bool stop = false;
        {
            std::lock_guard lock(mutex_);
            stop = stopping_;
        }
        if (stop) break;
    }
    std::deque<Job> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(queue_);
    }
    for (Job& job : left) {
        if (!job.key.empty()) journal_.forget(job.key);
        job.reply.set_value(stopping(device_));
    }
    session_.reset();
}

bool DeviceWorker::ensureOpen() {
    if (session_) return true;
    std::shared_ptr<platform::Dispatch> printer;
    try {
        printer = options_.createPrinter();
    } catch (const platform::AutomationError& e) {
        std::lock_guard lock(mutex_);
        snapshot_.reachable = false;
        snapshot_.lastResultCode = kFailure;
        return false;
    }
    auto session = std::make_unique<Session>(printer);
    try {
        session->must("Open", {Variant(wide(device_))});
        session->must("ClaimDevice", {Variant(options_.claimTimeoutMs)});
        session->put(u"DeviceEnabled", Variant(true));
        if (session->getInt(u"ResultCode") != kSuccess) throw session->failureOf("DeviceEnabled");
    } catch (const CallFailure& f) {
        std::lock_guard lock(mutex_);
        snapshot_.reachable = false;
        snapshot_.lastResultCode = f.resultCode;
        snapshot_.lastResultCodeExtended = f.resultCodeExtended;
        return false;
    } catch (const platform::AutomationError&) {
        std::lock_guard lock(mutex_);
        snapshot_.reachable = false;
        return false;
    }
    session_ = std::move(session);
    std::lock_guard lock(mutex_);
    snapshot_.reachable = true;
    return true;
}

void DeviceWorker::settleRunning() {
    for (const JournalEntry& entry : journal_.running(device_)) {
        // Whatever the interrupted request left open is annulled first: the
        // register then holds exactly what was completed.
        session_->cancelOpenReceipt();
        json outcome;
        try {
            const auto title = titleOfPath(entry.path);
            const std::optional<std::int64_t> made =
                title && entry.documentBefore
                    ? session_->documentAfter(*entry.documentBefore, *title)
                    : std::nullopt;
            if (made) {
                outcome = {{"ok", true}, {"recovered", true}, {"fiscalDocumentNumber", *made}};
                if (*title == kReceiptTitle && *made == session_->lastDocument()) {
                    outcome["fiscalSign"] =
                        narrow(session_->directIO(kReceiptFiscalSign, 0, u"").second);
                }
            } else if (title) {
                outcome = {{"ok", false},
                           {"recovered", true},
                           {"error",
                            "the service stopped before the register completed the request; "
                            "the register made no document for it and nothing is left open"}};
            } else {
                outcome = {{"ok", false},
                           {"recovered", true},
                           {"error",
                            "the service stopped during the request; whether the register "
                            "carried it out cannot be read back, and it is not repeated"}};
            }
        } catch (const CallFailure& f) {
            // The register cannot be asked now; the entry stays running and
            // nothing new runs until it can.
            std::lock_guard lock(mutex_);
            snapshot_.lastResultCode = f.resultCode;
            snapshot_.lastResultCodeExtended = f.resultCodeExtended;
            return;
        }
        journal_.finish(entry.key, outcome.dump());
    }
    std::lock_guard lock(mutex_);
    settled_ = true;
}

Reply DeviceWorker::perform(Job& job) {
    if (!ensureOpen()) {
        if (!job.key.empty()) journal_.forget(job.key);
        return unavailable(device_, "the device cannot be opened and claimed");
    }
    if (!settled()) {
        settleRunning();
        if (!settled()) {
            if (!job.key.empty()) journal_.forget(job.key);
            return unavailable(device_, "an interrupted request is not yet settled");
        }
    }
    if (!job.key.empty()) return performJournaled(job);

    Session& s = *session_;
    try {
        if (std::holds_alternative<DocumentJob>(job.work)) {
            const auto number = std::get<DocumentJob>(job.work).number;
            const auto text = s.directIO(kDocumentText, number, u"").second;
            return reply({{"ok", true}, {"number", number}, {"text", narrow(text)}});
        }
        DeviceSnapshot snap;
        snap.reachable = true;
        const std::int32_t printerState = s.getInt(u"PrinterState");
        snap.shiftOpen = s.getBool(u"DayOpened");
        snap.paperEmpty = s.getBool(u"RecEmpty");
        snap.paperNearEnd = s.getBool(u"RecNearEnd");
        snap.coverOpen = s.getBool(u"CoverOpen");
        snap.fiscalDocument = s.lastDocument();
        {
            std::string reason;
            snap.shiftReceipts = decimalUnits(s.getData(kReceiptNumber).second, 0, reason);
        }
        snap.dailyTotal = s.amountOf(kDailyTotal);
        snap.dailyRefunds = s.amountOf(kRefunds);
        {
            std::lock_guard lock(mutex_);
            snap.receiptsDone = snapshot_.receiptsDone;
            snap.receiptsFailed = snapshot_.receiptsFailed;
            snap.lastResultCode = snapshot_.lastResultCode;
            snap.lastResultCodeExtended = snapshot_.lastResultCodeExtended;
            snap.shiftOpenSince = snap.shiftOpen ? snapshot_.shiftOpenSince.value_or(nowSeconds())
                                                 : std::optional<std::int64_t>();
            snapshot_ = snap;
        }
        json body = {{"ok", true},
                     {"device", device_},
                     {"printerState", printerState},
                     {"shiftOpen", snap.shiftOpen},
                     {"paperEmpty", snap.paperEmpty},
                     {"paperNearEnd", snap.paperNearEnd},
                     {"coverOpen", snap.coverOpen},
                     {"lastFiscalDocument", *snap.fiscalDocument}};
        if (snap.shiftReceipts) body["receiptNumber"] = *snap.shiftReceipts;
        if (snap.dailyTotal) body["dailyTotal"] = money(*snap.dailyTotal);
        if (snap.dailyRefunds) body["dailyRefunds"] = money(*snap.dailyRefunds);
        return reply(body);
    } catch (const CallFailure& f) {
        std::lock_guard lock(mutex_);
        if (std::holds_alternative<StatusJob>(job.work)) snapshot_.reachable = false;
        snapshot_.lastResultCode = f.resultCode;
        snapshot_.lastResultCodeExtended = f.resultCodeExtended;
        return reply(failureJson(f));
    } catch (const platform::AutomationError& e) {
        return reply(failureJson({"", kFailure, 0, e.what()}));
    }
}

Reply DeviceWorker::performJournaled(Job& job) {
    Session& s = *session_;
    std::int64_t before = 0;
    try {
        before = s.lastDocument();
    } catch (const CallFailure& f) {
        // Nothing was asked of the register that changes it: the key is
        // free for a retry.
        journal_.forget(job.key);
        std::lock_guard lock(mutex_);
        snapshot_.lastResultCode = f.resultCode;
        snapshot_.lastResultCodeExtended = f.resultCodeExtended;
        return unavailable(device_, "the register does not answer: " + f.text);
    }
    journal_.markRunning(job.key, before);

    json outcome;
    bool receipt = false;
    try {
        if (auto* r = std::get_if<ReceiptJob>(&job.work)) {
            receipt = true;
            const ReceiptRequest& q = r->request;
            s.put(u"FiscalReceiptType", Variant(q.kind == ReceiptKind::Refund ? kRefund : kSales));
            if (!q.cashier.empty()) s.must("SetPOSID", {Variant(u"1"), Variant(wide(q.cashier))});
            if (q.taxSystem) s.directIO(kTaxSystem, *q.taxSystem, u"");
            s.must("BeginFiscalReceipt", {Variant(true)});
            // Piece goods sold (1) or returned (3), counted in pieces.
            const std::u16string markState =
                q.kind == ReceiptKind::Refund ? u"3;0;1;0" : u"1;0;1;0";
            for (const Item& item : q.items) {
                if (item.paymentMethod) s.directIO(kPaymentMethod, *item.paymentMethod, u"");
                if (item.paymentObject) s.directIO(kPaymentObject, *item.paymentObject, u"");
                if (!item.markCode.empty()) {
                    s.directIO(kSetMarkCode, 0, wide(item.markCode));
                    s.directIO(kValidateMarkCode, 0, markState);
                    s.directIO(kConfirmMarkCode, 1, markState.substr(0, 3));
                }
                if (item.adjustment) {
                    s.must(
                        "PrintRecItemAdjustment",
                        {Variant(item.adjustment->surcharge ? kAmountSurcharge : kAmountDiscount),
                         Variant(wide(item.adjustment->description)), cy(item.adjustment->amount),
                         Variant(item.vat)});
                }
                s.must("PrintRecItem",
                       {Variant(wide(item.name)),
                        cy(item.amount.value_or(lineAmount(item.price, item.quantity))),
                        Variant(static_cast<std::int32_t>(item.quantity)), Variant(item.vat),
                        cy(item.price), Variant(wide(item.unit))});
            }
            for (const VoidItem& v : q.voids) {
                s.must("PrintRecVoidItem", {Variant(wide(v.name)), cy(v.amount),
                                            Variant(static_cast<std::int32_t>(v.quantity)),
                                            Variant(0), cy(0), Variant(v.vat)});
            }
            for (const Adjustment& a : q.adjustments) {
                s.must("PrintRecSubtotalAdjustment",
                       {Variant(a.surcharge ? kAmountSurcharge : kAmountDiscount),
                        Variant(wide(a.description)), cy(a.amount)});
            }
            // The application's total, when it sent one, is checked by the
            // register; otherwise the register's own is the total.
            const Money total = q.total ? *q.total : s.amountOf(kCurrentTotal).value_or(0);
            for (const Payment& p : q.payments) {
                s.must("PrintRecTotal", {cy(total), cy(p.amount), Variant(wide(p.type))});
            }
            s.must("EndFiscalReceipt", {Variant(false)});
            outcome = {{"ok", true}, {"total", money(total)}};
        } else if (auto* c = std::get_if<CashJob>(&job.work)) {
            receipt = true;
            s.put(u"FiscalReceiptType", Variant(c->in ? kCashIn : kCashOut));
            if (!c->request.cashier.empty())
                s.must("SetPOSID", {Variant(u"1"), Variant(wide(c->request.cashier))});
            s.must("BeginFiscalReceipt", {Variant(true)});
            s.must("PrintRecTotal", {cy(c->request.amount), cy(c->request.amount), Variant(u"")});
            s.must("EndFiscalReceipt", {Variant(false)});
            outcome = {{"ok", true}, {"amount", money(c->request.amount)}};
        } else if (auto* rep = std::get_if<ReportJob>(&job.work)) {
            if (!rep->request.cashier.empty())
                s.must("SetPOSID", {Variant(u"1"), Variant(wide(rep->request.cashier))});
            s.must(rep->z ? "PrintZReport" : "PrintXReport");
            outcome = {{"ok", true}};
        }
    } catch (const CallFailure& f) {
        outcome = failureJson(f);
        // A receipt the register nevertheless completed (an answer lost on
        // the close) is a success; anything else is annulled.
        std::optional<std::int64_t> made;
        if (std::holds_alternative<ReceiptJob>(job.work)) {
            try {
                made = s.documentAfter(before, kReceiptTitle);
            } catch (const CallFailure&) {
                // The register stopped answering: whether it closed the
                // receipt is not known. The entry stays running, to be
                // settled as after a crash once it answers again; a retry
                // with the key waits for that.
                session_.reset();
                {
                    std::lock_guard lock(mutex_);
                    settled_ = false;
                    snapshot_.reachable = false;
                    snapshot_.lastResultCode = f.resultCode;
                    snapshot_.lastResultCodeExtended = f.resultCodeExtended;
                }
                // 202: taken on and not finished; neither success nor
                // failure may be claimed until the register tells.
                return reply({{"state", "running"},
                              {"error", "outcome unknown"},
                              {"reason",
                               "the register stopped answering during the request; send it "
                               "again with the same Idempotency-Key for its outcome"},
                              {"method", f.method},
                              {"resultCode", f.resultCode},
                              {"resultCodeExtended", f.resultCodeExtended},
                              {"text", f.text}},
                             202);
            }
        }
        if (made) {
            outcome = {{"ok", true}, {"warning", f.text}};
        } else {
            if (receipt) {
                s.cancelOpenReceipt();
                outcome["cancelled"] = true;
            }
            std::lock_guard lock(mutex_);
            snapshot_.lastResultCode = f.resultCode;
            snapshot_.lastResultCodeExtended = f.resultCodeExtended;
            ++snapshot_.receiptsFailed;
        }
    } catch (const platform::AutomationError& e) {
        outcome = failureJson({"", kFailure, 0, e.what()});
        s.cancelOpenReceipt();
    }
    if (outcome.value("ok", false) && (receipt || std::get_if<ReportJob>(&job.work))) {
        try {
            // Only a receipt and a Z report are fiscal documents of their own;
            // a cash operation or an X report after the shift's first
            // document would otherwise be given the opening report's number.
            const auto* report = std::get_if<ReportJob>(&job.work);
            const bool documented =
                std::holds_alternative<ReceiptJob>(job.work) || (report && report->z);
            const std::int64_t after = s.lastDocument();
            if (documented && after > before) outcome["fiscalDocumentNumber"] = after;
            if (std::holds_alternative<ReceiptJob>(job.work)) {
                outcome["fiscalSign"] = narrow(s.directIO(kReceiptFiscalSign, 0, u"").second);
                const auto record =
                    narrow(s.directIO(kDocumentText, static_cast<std::int32_t>(after), u"").second);
                if (auto check = checkStringFromRecord(record)) outcome["checkString"] = *check;
            }
        } catch (const CallFailure&) {
            // The receipt is done; only its numbers could not be read back.
        }
        std::lock_guard lock(mutex_);
        ++snapshot_.receiptsDone;
        snapshot_.lastResultCode = 0;
        snapshot_.lastResultCodeExtended = 0;
    }
    const std::string text = outcome.dump();
    journal_.finish(job.key, text);
    return {200, text};
}

}  // namespace zirok::service
