/*
 * Writes the Begin, argument and End lines of one traced method through the service object's log.
 * Every call checks the service object's tracing flag first, so nothing is formatted while tracing
 * is off. The constructor records how many exceptions are already in flight. The destructor writes
 * the End line only if three things hold: end, endAsError or withoutEnd has not cleared the
 * pending flag, no newer exception is unwinding, and tracing is on.
 */
#include "service-object/method_trace.hpp"

#include <exception>

#include "platform/ansi_text.hpp"

namespace zirok::so {

MethodTrace::MethodTrace(TSOZirok& so, std::string_view method)
    : so_(so), method_(method), exceptions_(std::uncaught_exceptions()) {
    if (on()) so_.logInfo("Begin " + std::string(method_));
}

MethodTrace::~MethodTrace() {
    // Unwinding: the failure is the caller's to report, as a failed call.
    if (!endPending_ || std::uncaught_exceptions() > exceptions_ || !on()) return;
    try {
        so_.logInfo("End " + std::string(method_));
    } catch (...) {
        // A trace that cannot be written must not end the process.
    }
}

void MethodTrace::arg(std::string_view name, std::int64_t number) {
    if (on()) so_.logInfo(std::string(name) + "=" + std::to_string(number));
}

void MethodTrace::arg(std::string_view name, std::string_view text) {
    if (on()) so_.logInfo(std::string(name) + "=" + std::string(text));
}

void MethodTrace::quoted(std::string_view name, std::string_view text) {
    if (on()) so_.logInfo(std::string(name) + "='" + std::string(text) + "'");
}

void MethodTrace::quoted(std::string_view name, std::u16string_view text) {
    // The conversion runs only after the on() test passes, so a trace that is off converts no
    // text; the delegated quoted call then tests on() again.
    if (on()) quoted(name, std::string_view(platform::wideToAnsi(text)));
}

void MethodTrace::end() {
    // Clearing the flag first keeps the destructor from writing a second End line when this one is
    // written or when tracing is off.
    endPending_ = false;
    if (on()) so_.logInfo("End " + std::string(method_));
}

void MethodTrace::endAsError() {
    endPending_ = false;
    if (on()) so_.logError("End " + std::string(method_));
}

}  // namespace zirok::so
