/*
 * ServiceObject puts one TSOZirok behind two TableDispatch interfaces, fiscal_ and drawer_, which
 * share that instance. Each interface's callback turns the called MethodDesc into an index in its
 * interface table and runs the member call stored there. The call tables are built once per
 * process by bindInterface. queryInterface matches an interface name or IID without regard to
 * ASCII case or surrounding braces. gLiveObjects counts the objects from construction to
 * destruction.
 */
#include "service-object/dispatch/service_object.hpp"

#include <atomic>
#include <string>

#include "interfaces/zirok_identity.hpp"
#include "platform/ansi_text.hpp"
#include "platform/ascii_case.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::so::dispatch {

using platform::AutomationError;
namespace hresult = platform::hresult;

namespace {

// Raised in the constructor, lowered in the destructor and read by liveObjects().
std::atomic<long> gLiveObjects{0};

using platform::upperAscii;

// Strips one pair of braces only when both are present, so "{ABC" is returned unchanged.
std::string_view unbraced(std::string_view id) {
    if (id.size() >= 2 && id.front() == '{' && id.back() == '}') return id.substr(1, id.size() - 2);
    return id;
}

// Compares after unbracing, ASCII case-insensitively: "{ab-CD}" and "AB-cd" are the same id.
bool sameId(std::string_view a, std::string_view b) {
    a = unbraced(a);
    b = unbraced(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

bool names(std::string_view id, const interfaces::InterfaceDesc& itf) {
    return sameId(id, itf.name) || sameId(id, itf.guid);
}

constexpr std::string_view kIDispatch = "{00020400-0000-0000-C000-000000000046}";

// Built on first use and kept for the process; the fiscal table passes no own bindings.
const std::vector<MemberCall>& fiscalCalls() {
    static const std::vector<MemberCall> calls = bindInterface(interfaces::fiscalInterface(), {});
    return calls;
}

const std::vector<MemberCall>& drawerCalls() {
    static const std::vector<MemberCall> calls =
        bindInterface(interfaces::drawerInterface(), drawerOwnBindings());
    return calls;
}

}  // namespace

std::shared_ptr<ServiceObject> ServiceObject::create() {
    // The constructor is private, so std::make_shared cannot reach it. Going through create() also
    // makes shared_from_this usable in queryInterface.
    return std::shared_ptr<ServiceObject>(new ServiceObject());
}

ServiceObject::ServiceObject()
    : fiscal_(interfaces::fiscalInterface(),
              [this](const MethodDesc& m, std::vector<platform::Variant>& args) {
                  // The callbacks capture this, which stays valid because fiscal_ and drawer_ are
                  // members and are destroyed with the object.
                  return call(fiscalCalls(), interfaces::fiscalInterface(), m, args);
              }),
      drawer_(interfaces::drawerInterface(),
              [this](const MethodDesc& m, std::vector<platform::Variant>& args) {
                  return call(drawerCalls(), interfaces::drawerInterface(), m, args);
              }) {
    ++gLiveObjects;
}

ServiceObject::~ServiceObject() {
    --gLiveObjects;
}

long ServiceObject::liveObjects() {
    return gLiveObjects.load();
}

std::shared_ptr<platform::Dispatch> ServiceObject::queryInterface(std::string_view interfaceId) {
    if (names(interfaceId, interfaces::fiscalInterface()) ||
        names(interfaceId, interfaces::svcFiscalInterface()) || sameId(interfaceId, kIDispatch) ||
        sameId(interfaceId, "IDispatch")) {
        return {shared_from_this(), &fiscal_};
    }
    if (names(interfaceId, interfaces::drawerInterface()) ||
        names(interfaceId, interfaces::cashDrawerInterface())) {
        return {shared_from_this(), &drawer_};
    }
    return nullptr;
}

// Failures leave as failed calls with a UTF-8 message. The service object's
// own texts are Windows-1251; every other exception (the registry's among
// them) already speaks UTF-8 and is passed on by the table dispatch.
platform::Variant ServiceObject::call(const std::vector<MemberCall>& calls,
                                      const interfaces::InterfaceDesc& itf, const MethodDesc& m,
                                      std::vector<platform::Variant>& args) {
    // m must be an element of itf.methods, since its index comes from pointer distance. calls.at
    // throws std::out_of_range for an index past the table.
    const auto index = static_cast<std::size_t>(&m - itf.methods.data());
    try {
        return calls.at(index)(so_, m, args);
    } catch (const CallFailure& e) {
        // Only CallFailure is converted, Windows-1251 to wide to UTF-8; other exceptions leave
        // call unchanged.
        throw AutomationError(hresult::kException,
                              platform::wideToUtf8(platform::ansiToWide(e.what())));
    }
}

}  // namespace zirok::so::dispatch
