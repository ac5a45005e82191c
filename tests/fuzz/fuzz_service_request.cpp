// Request bodies as any client may send them: every body is either a request
// or a list of refusals naming a reason, never a crash; an accepted one
// reads back from its canonical text as the same request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/zirok-service/request_parser.hpp"

namespace {

using namespace zirok::service;

template <typename Parse>
void check(std::string_view body, Parse parse) {
    FieldErrors errors;
    const auto request = parse(body, errors);
    if (!request) {
        if (errors.empty()) std::abort();
        for (const FieldError& e : errors) {
            if (e.reason.empty()) std::abort();
        }
        return;
    }
    if (!errors.empty()) std::abort();
    const std::string canonical = canonicalText(*request);
    const auto again = parse(canonical, errors);
    if (!again || canonicalText(*again) != canonical) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    check(body, [](std::string_view b, FieldErrors& e) { return parseReceipt(b, e); });
    check(body, [](std::string_view b, FieldErrors& e) { return parseCash(b, e); });
    check(body, [](std::string_view b, FieldErrors& e) { return parseReport(b, e); });
    return 0;
}
