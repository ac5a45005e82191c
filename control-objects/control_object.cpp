/*
 * Implements the automation object a host drives for one device class. It answers property and
 * method calls from the class's member tables, opens and closes a service object found through the
 * registry, and turns the service object's callbacks into events for the host's connected sinks.
 * invoke() is the entry point: it handles Advise, Unadvise and the callbacks object, then
 * properties, and passes the rest to the method table, which calls back into callMember(). A
 * successful open() sets service_, the name-to-DISPID cache serviceIds_ and the release in
 * serviceMinor_; close() and a failed open clear them. Callbacks on the creator_ thread are
 * delivered at once, and others are queued under a mutex until the creator's next invoke().
 */
#include "control-objects/control_object.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include "control-objects/opos_control.hpp"
#include "control-objects/service_events.hpp"
#include "interfaces/opos_constants.hpp"
#include "platform/activation.hpp"
#include "platform/inproc_server.h"
#include "platform/registry.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::controls {

using platform::AutomationError;
using platform::Variant;
using platform::VarType;
namespace hresult = platform::hresult;

namespace {

// Incremented by each constructor and decremented by each destructor, and read by liveObjects().
// It is atomic so that threads can change and read it concurrently.
std::atomic<long> gLiveObjects{0};

// Widens each char to one char16_t, which gives the right text only for ASCII input such as the
// class and member names used here.
std::u16string wide(std::string_view ascii) {
    return {ascii.begin(), ascii.end()};
}

// Which control-object event a service-object callback becomes for a class;
// 0 when the class has no such event (neither class has DataEvent, a cash
// drawer reports no errors and completes no output).
platform::DispId eventFor(DeviceClass c, platform::DispId callbackId) {
    switch (callbackId) {
        case callback::kSODirectIO:
            return kDirectIOEvent;
        case callback::kSOStatusUpdate:
            return kStatusUpdateEvent;
        case callback::kSOError:
            return c == DeviceClass::FiscalPrinter ? kErrorEvent : 0;
        case callback::kSOOutputComplete:
            return c == DeviceClass::FiscalPrinter ? kOutputCompleteEvent : 0;
        default:
            return 0;
    }
}

// The argument types of each event: integers, with DirectIOEvent's third a text.
VarType eventArgType(platform::DispId event, std::size_t i) {
    return event == kDirectIOEvent && i == 2 ? VarType::BStr : VarType::I4;
}

// Only four events come out of eventFor. DirectIOEvent takes 3 arguments and ErrorEvent 4, and the
// default covers StatusUpdate and OutputComplete with 1.
std::size_t eventArgCount(platform::DispId event) {
    switch (event) {
        case kDirectIOEvent:
            return 3;
        case kErrorEvent:
            return 4;
        default:
            return 1;
    }
}

// For example, "OPOS CashDrawer control object for POSIX hosts", returned as
// ControlObjectDescription.
std::u16string description(DeviceClass c) {
    return u"OPOS " + wide(className(c)) + u" control object for POSIX hosts";
}

}  // namespace

// Always owned by a shared_ptr, because invoke() and serviceCallback() call shared_from_this() and
// open() hands weak_from_this() to ServiceEvents.
std::shared_ptr<ControlObject> ControlObject::create(DeviceClass deviceClass) {
    return std::shared_ptr<ControlObject>(new ControlObject(deviceClass));
}

ControlObject::ControlObject(DeviceClass deviceClass)
    : class_(deviceClass),
      methods_(controlInterface(deviceClass),
               [this](const interfaces::MethodDesc& m, std::vector<Variant>& args) {
                   // The method table sends every method DISPID it owns back here, with the
                   // member's descriptor and arguments.
                   return callMember(m, args);
               }) {
    ++gLiveObjects;
}

ControlObject::~ControlObject() {
    // A service object still open is closed before the live count drops.
    shutDown();
    --gLiveObjects;
}

long ControlObject::liveObjects() {
    return gLiveObjects.load();
}

std::optional<platform::DispId> ControlObject::getIdsOfNames(std::u16string_view name) const {
    // Properties are searched first, so a name that is both a property and a method resolves to
    // the property's DISPID.
    if (const PropertyDesc* p = findProperty(class_, name)) return p->dispid;
    return methods_.getIdsOfNames(name);
}

Variant ControlObject::invoke(platform::DispId id, unsigned kind, std::vector<Variant>& args) {
    // A host may let go of its last reference from inside an event.
    const auto self = shared_from_this();
    // Events that other threads queued reach the host first, at the start of whatever call it
    // makes next.
    deliverFromOtherThreads();
    if (id == platform::inproc::kDispIdAdvise) {
        if (args.size() != 1) throw AutomationError(hresult::kBadParamCount, "Advise takes a sink");
        // Each accepted sink is stored under the next cookie, which the host later passes to
        // Unadvise.
        auto sink = coerce(args[0], VarType::Dispatch).asDispatch();
        if (!sink) throw AutomationError(hresult::kInvalidArgument, "no sink to connect");
        const std::int32_t cookie = nextCookie_++;
        sinks_[cookie] = std::move(sink);
        return Variant(cookie);
    }
    if (id == platform::inproc::kDispIdUnadvise) {
        if (args.size() != 1)
            throw AutomationError(hresult::kBadParamCount, "Unadvise takes a cookie");
        // An unknown cookie erases nothing and fails the call with kNoConnection.
        if (sinks_.erase(coerce(args[0], VarType::I4).asInt()) == 0) {
            throw AutomationError(hresult::kNoConnection, "no such connection");
        }
        return {};
    }
    if (id == kDispIdServiceCallbacks)
        return Variant(std::shared_ptr<platform::Dispatch>(callbacks_));
    if (const PropertyDesc* p = findProperty(class_, id)) {
        // A put needs exactly one value, and a get must come with none, so a property read with
        // arguments fails instead of being treated as indexed.
        if (kind & platform::kInvokePropertyPut) {
            if (args.size() != 1) {
                throw AutomationError(hresult::kBadParamCount, "a property takes one value");
            }
            putProperty(*p, args[0]);
            return {};
        }
        if (!args.empty()) {
            throw AutomationError(hresult::kBadParamCount,
                                  std::string(p->name) + " is a property and takes no arguments");
        }
        return getProperty(*p);
    }
    return methods_.invoke(id, kind, args);
}

Variant ControlObject::callMember(const interfaces::MethodDesc& m, std::vector<Variant>& args) {
    if (m.name == "Open") return Variant(open(args[0].asString()));
    if (m.name == "Close") return Variant(close());
    // Any other method called while closed returns E_CLOSED as its value instead of failing the
    // call.
    if (!service_) return Variant(opos::E_CLOSED);
    // A method newer than the service object's release, or one it does not
    // serve, is no service: an OPOS result, never a failed call.
    if (!serviceRelease(methodSinceMinor(class_, m.name)) || !serviceHas(m.name)) {
        // ownResult_ makes ResultCode report this outcome without asking the service object.
        ownResult_ = opos::E_NOSERVICE;
        return m.hasResult() ? Variant(opos::E_NOSERVICE) : Variant();
    }
    // Cleared so that ResultCode reads the service object's own code after a forwarded call.
    ownResult_.reset();
    const auto service = service_;  // an event handler may close the device meanwhile
    Variant result =
        service->invoke(serviceIds_.at(std::string(m.name)), platform::kInvokeMethod, args);
    // Methods with no result return an empty Variant whatever the service object returned.
    return m.hasResult() ? coerce(result, interfaces::varType(m.result.kind)) : Variant();
}

// Only names that are found go into the cache, so a missing name is asked again on each call. It
// needs service_ to be set.
bool ControlObject::serviceHas(std::string_view name) {
    if (serviceIds_.contains(std::string(name))) return true;
    auto found = service_->getIdsOfNames(wide(name));
    if (found) serviceIds_[std::string(name)] = *found;
    return found.has_value();
}

Variant ControlObject::serviceCall(std::string_view name, std::vector<Variant> args) {
    // Throws rather than returning a result code; open() and close() catch AutomationError around
    // their calls.
    if (!serviceHas(name)) {
        throw AutomationError(hresult::kUnknownName,
                              "the service object has no member " + std::string(name));
    }
    // The local copy keeps the service object alive if a callback during the call closes the
    // device.
    const auto service = service_;
    return service->invoke(serviceIds_[std::string(name)], platform::kInvokeMethod, args);
}

std::int32_t ControlObject::open(const std::u16string& deviceName) {
    // A second Open leaves the open service object in place and records OR_ALREADYOPEN with
    // E_ILLEGAL.
    if (service_) {
        openResult_ = opos::OR_ALREADYOPEN;
        ownResult_ = opos::E_ILLEGAL;
        return opos::E_ILLEGAL;
    }
    auto fail = [this](std::int32_t openResult, std::int32_t result) {
        openResult_ = openResult;
        return result;
    };

    // A logical device name is a string value under the class key naming the
    // device key; any other name is the device key's own.
    constexpr std::string_view root = opos::kServiceOposKey;
    // The service-OPOS root followed by the class name, such as the root plus "\FiscalPrinter".
    const std::u16string classKey =
        std::u16string(root.begin(), root.end()) + u"\\" + wide(className(class_));
    std::u16string device = deviceName;
    std::u16string progId;
    {
        const auto store = platform::registry();
        if (deviceName.empty()) return fail(opos::OR_REGBADNAME, opos::E_NOEXIST);
        // If the class key has a string value named after deviceName, its text names the device
        // key. For example, a value "A" holding "B" makes Open("A") use key B, and any other name
        // is used as the key itself.
        if (const auto names = store.openKey(platform::RegistryHive::LocalMachine, classKey);
            names && names->valueType(deviceName) == platform::RegistryType::String) {
            device = names->readString(deviceName);
        }
        if (device.empty()) return fail(opos::OR_REGBADNAME, opos::E_NOEXIST);
        const auto key =
            store.openKey(platform::RegistryHive::LocalMachine, classKey + u"\\" + device);
        if (!key) return fail(opos::OR_REGBADNAME, opos::E_NOEXIST);
        // The device key's default value is the ProgID. If it is absent or not a string, progId
        // stays empty.
        if (key->valueType(std::u16string_view()) == platform::RegistryType::String) {
            progId = key->readString(std::u16string_view());
        }
    }
    const auto classId = platform::classIdFromProgId(progId);
    if (!classId) return fail(opos::OR_REGPROGID, opos::E_NOSERVICE);

    // The drawer's methods live on the drawer interface of a service object
    // that serves both classes; one that serves only drawers has them on its
    // default interface.
    std::shared_ptr<platform::Dispatch> service;
    try {
        if (class_ == DeviceClass::CashDrawer) {
            try {
                service = platform::createObject(*classId, interfaces::cashDrawerInterface().guid);
            } catch (const AutomationError& e) {
                // Only a no-interface answer falls back to IDispatch; any other creation failure
                // ends in OR_CREATE.
                if (e.code() != hresult::kNoInterface) throw;
            }
        }
        if (!service) service = platform::createObject(*classId, "IDispatch");
    } catch (const AutomationError&) {
        return fail(opos::OR_CREATE, opos::E_NOSERVICE);
    }

    // Set now so that serviceHas() can query the new object before OpenService runs.
    service_ = service;
    serviceIds_.clear();
    // Undoes everything open() set up, for the paths that fail before the service object is opened
    // or after it refuses.
    auto dropService = [this] {
        if (callbacks_) callbacks_->detach();
        callbacks_.reset();
        service_.reset();
        serviceIds_.clear();
    };
    // Every service object of the class has its first release's methods;
    // one that lacks any is not opened at all.
    for (std::string_view name : requiredServiceMethods(class_, 0)) {
        if (!serviceHas(name)) {
            dropService();
            return fail(opos::OR_BADIF, opos::E_NOSERVICE);
        }
    }

    // Made only after the release-0 check, so a rejected object never receives the callbacks
    // object.
    callbacks_ = std::make_shared<ServiceEvents>(weak_from_this());
    // Callbacks made while the service object opens find the device still
    // closed and are dropped.
    auto pending = std::move(service_);
    std::int32_t result;
    try {
        // Kept null during OpenService, so serviceCallback() drops the callbacks that arrive
        // meanwhile. pending keeps the object alive.
        service_ = nullptr;
        std::vector<Variant> args{Variant(wide(className(class_))), Variant(device),
                                  Variant(std::shared_ptr<platform::Dispatch>(callbacks_))};
        // Cannot miss, since the release-0 check cached OpenService.
        const auto id = serviceIds_.at("OpenService");
        result = coerce(pending->invoke(id, platform::kInvokeMethod, args), VarType::I4).asInt();
    } catch (const AutomationError&) {
        result = opos::E_NOSERVICE;
    }
    service_ = std::move(pending);
    if (result != opos::SUCCESS) {
        // The service object may say why; OpenService's own code stands.
        std::int32_t why = 0;
        try {
            if (serviceHas("GetOpenResult"))
                why = coerce(serviceCall("GetOpenResult", {}), VarType::I4).asInt();
        } catch (const AutomationError&) {
        }
        dropService();
        // For example, if OpenService returns a failure code and GetOpenResult answers 0 or
        // throws, OpenResult becomes OR_FAILEDOPEN and Open returns that failure code.
        return fail(why != 0 ? why : opos::OR_FAILEDOPEN, result);
    }

    // Used only after OpenService succeeded, so the service object is told to close before it is
    // dropped.
    auto closeService = [&] {
        try {
            serviceCall("CloseService", {});
        } catch (const AutomationError&) {
        }
        dropService();
    };
    std::int32_t version = 0;
    try {
        version = coerce(serviceCall("GetPropertyNumber", {Variant(pidx::ServiceObjectVersion)}),
                         VarType::I4)
                      .asInt();
    } catch (const AutomationError&) {
    }
    // The version is read as major·1000000 + minor·1000 + build: 1012003 gives major 1 and minor
    // 12. A failed read leaves 0, which fails as OR_BADVERSION.
    if (version / 1000000 != 1) {
        closeService();
        return fail(opos::OR_BADVERSION, opos::E_NOSERVICE);
    }
    serviceMinor_ = version / 1000 % 1000;
    // Checked again against the release actually reported, for example adding the statistics
    // methods at minor 8.
    for (std::string_view name : requiredServiceMethods(class_, serviceMinor_)) {
        if (!serviceHas(name)) {
            closeService();
            return fail(opos::OR_BADIF, opos::E_NOSERVICE);
        }
    }
    // A FreezeEvents set while the device was closed is passed on now.
    if (freeze_) freezeService(true);
    openResult_ = opos::SUCCESS;
    ownResult_.reset();
    return opos::SUCCESS;
}

std::int32_t ControlObject::close() {
    if (!service_) return opos::E_CLOSED;
    // Closing gives the device up, as OPOS has it, even where the service
    // object's CloseService leaves its port open; a release that fails
    // keeps nothing from closing.
    try {
        // If the Claimed read fails, the release is skipped and closing goes on.
        if (coerce(serviceCall("GetPropertyNumber", {Variant(pidx::Claimed)}), VarType::I4)
                .asInt()) {
            serviceCall("ReleaseDevice", {});
        }
    } catch (const AutomationError&) {
    }
    std::int32_t result = opos::E_NOSERVICE;
    try {
        // service_ is checked again because an event handler run during ReleaseDevice may already
        // have closed the device. result stays E_NOSERVICE if CloseService is not reached or
        // fails.
        if (service_) result = coerce(serviceCall("CloseService", {}), VarType::I4).asInt();
    } catch (const AutomationError&) {
    }
    if (callbacks_) callbacks_->detach();
    callbacks_.reset();
    service_.reset();
    serviceIds_.clear();
    ownResult_.reset();
    // Events queued by other threads for the session that just ended are thrown away.
    const std::lock_guard lock(otherThreadsMutex_);
    fromOtherThreads_.clear();
    return result;
}

void ControlObject::shutDown() {
    if (!service_) return;
    try {
        close();
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

void ControlObject::freezeService(bool freeze) {
    Variant rc(std::int32_t{0});
    try {
        // COFreezeEvents returns its code through a by-reference argument that is ignored here,
        // and failures are swallowed.
        serviceCall("COFreezeEvents", {Variant(freeze), Variant::byRef(rc)});
    } catch (const AutomationError&) {
    }
}

Variant ControlObject::getProperty(const PropertyDesc& p) {
    // Sources the control object holds answer at once. State and ResultCode fall through to the
    // service object only while it is open.
    switch (p.source) {
        case PropertySource::OpenResult:
            return Variant(openResult_);
        case PropertySource::Description:
            return Variant(description(class_));
        case PropertySource::Version:
            return Variant(kControlObjectVersion);
        case PropertySource::FreezeEvents:
            return Variant(freeze_);
        case PropertySource::Enabled:
            return Variant(enabled_);
        case PropertySource::State:
            if (!service_) return Variant(opos::S_CLOSED);
            break;
        case PropertySource::ResultCode:
            if (!service_) return Variant(opos::E_CLOSED);
            // An E_NOSERVICE recorded by this object overrides the service object's ResultCode
            // until the next forwarded call.
            if (ownResult_) return Variant(*ownResult_);
            break;
        case PropertySource::Service:
            break;
    }
    if (!service_) return interfaces::zeroValue(p.kind);
    // ResultCodeExtended reads 0 while ResultCode reports this object's own code.
    if (p.index == pidx::ResultCodeExtended && ownResult_) return Variant(0);
    // A property newer than the service object's release reads as zero, and ResultCode becomes
    // E_NOSERVICE.
    if (!serviceRelease(p.sinceMinor)) {
        ownResult_ = opos::E_NOSERVICE;
        return interfaces::zeroValue(p.kind);
    }
    if (p.kind == interfaces::ParamKind::BStr) {
        return coerce(serviceCall("GetPropertyString", {Variant(p.index)}), VarType::BStr);
    }
    const std::int32_t n =
        coerce(serviceCall("GetPropertyNumber", {Variant(p.index)}), VarType::I4).asInt();
    // Bool properties travel as numbers, and any nonzero value reads as true.
    return p.kind == interfaces::ParamKind::Bool ? Variant(n != 0) : Variant(n);
}

void ControlObject::putProperty(const PropertyDesc& p, const Variant& value) {
    if (!p.writable) {
        throw AutomationError(hresult::kMemberNotFound, std::string(p.name) + " is read-only");
    }
    // A value that cannot take the property's type throws here, before any state changes.
    const Variant typed = coerce(value, interfaces::varType(p.kind));
    if (p.source == PropertySource::FreezeEvents) {
        // The service object holds its events while frozen and raises them
        // when thawed: OPOS makes that its duty, and only it can hand a held
        // event's answer back to whoever raised it.
        freeze_ = typed.asBool();
        if (service_) freezeService(freeze_);
        return;
    }
    if (p.source == PropertySource::Enabled) {
        enabled_ = typed.asBool();
        return;
    }
    // Writes to other properties while closed are dropped without an error.
    if (!service_) return;
    if (!serviceRelease(p.sinceMinor)) {
        ownResult_ = opos::E_NOSERVICE;
        return;
    }
    ownResult_.reset();
    if (p.kind == interfaces::ParamKind::BStr) {
        serviceCall("SetPropertyString", {Variant(p.index), typed});
    } else {
        const std::int32_t n =
            p.kind == interfaces::ParamKind::Bool ? (typed.asBool() ? 1 : 0) : typed.asInt();
        serviceCall("SetPropertyNumber", {Variant(p.index), Variant(n)});
    }
}

// Returns nullopt for callbacks the class has no event for. Arguments that are missing or cannot
// be coerced keep their default, 0 or empty text. For example, an error callback with two
// arguments gives an ErrorEvent whose last two are 0.
std::optional<ControlObject::Event> ControlObject::eventOf(platform::DispId callbackId,
                                                           const std::vector<Variant>& args) const {
    const platform::DispId event = eventFor(class_, callbackId);
    if (event == 0) return std::nullopt;
    // The event's own copies, typed as the event declares them.
    Event e{event, {}};
    for (std::size_t i = 0; i < eventArgCount(event); ++i) {
        Variant v =
            eventArgType(event, i) == VarType::BStr ? Variant(std::u16string()) : Variant(0);
        if (i < args.size()) {
            try {
                v = coerce(args[i], eventArgType(event, i));
            } catch (const AutomationError&) {
            }
        }
        e.args.push_back(std::move(v));
    }
    return e;
}

Variant ControlObject::serviceCallback(platform::DispId id, std::vector<Variant>& args) {
    auto e = eventOf(id, args);
    if (!e) return {};
    if (std::this_thread::get_id() != creator_) {
        // The host hears it on its own thread, at its next call.
        const std::lock_guard lock(otherThreadsMutex_);
        fromOtherThreads_.push_back(std::move(*e));
        return {};
    }
    // Dropped while closed, which includes every callback made during OpenService.
    if (!service_) return {};
    const auto self = shared_from_this();
    // Delivered at once, also inside another event's handler, so that what
    // the host writes into the by-reference arguments reaches the raiser.
    deliver(*e);
    // Copies back what the host wrote into the event's copies, only into the caller's arguments
    // that are by reference. A failed store is skipped.
    for (std::size_t i = 0; i < args.size() && i < e->args.size(); ++i) {
        if (!args[i].isByRef()) continue;
        try {
            args[i].store(e->args[i]);
        } catch (const AutomationError&) {
        }
    }
    return {};
}

void ControlObject::deliver(Event& event) {
    // The by-reference arguments are references to the event's copies.
    std::vector<Variant> args;
    for (std::size_t i = 0; i < event.args.size(); ++i) {
        // DirectIOEvent's second and third arguments and ErrorEvent's fourth go by reference, so a
        // handler's writes land in event.args.
        const bool byRef =
            (event.id == kDirectIOEvent && i >= 1) || (event.id == kErrorEvent && i == 3);
        args.push_back(byRef ? Variant::byRef(event.args[i]) : event.args[i]);
    }
    // A snapshot of the sinks, so that a handler calling Unadvise cannot invalidate the loop over
    // sinks_.
    std::vector<std::shared_ptr<platform::Dispatch>> sinks;
    for (const auto& [cookie, sink] : sinks_) sinks.push_back(sink);
    for (const auto& sink : sinks) {
        try {
            // Each sink gets its own argument vector, so one handler's changes to the vector do
            // not reach the next.
            std::vector<Variant> copy = args;
            sink->invoke(event.id, platform::kInvokeMethod, copy);
        } catch (...) {
            // A host's failing handler must not fail the service object's call.
        }
    }
}

void ControlObject::deliverFromOtherThreads() {
    // On other threads the queue is left alone, to be emptied by the creator's next call.
    if (std::this_thread::get_id() != creator_) return;
    std::deque<Event> events;
    {
        const std::lock_guard lock(otherThreadsMutex_);
        // Swapping takes the whole queue under the lock and delivers outside it, so other threads
        // can keep queueing during delivery.
        events.swap(fromOtherThreads_);
    }
    for (Event& e : events) {
        // Events queued before a close that happened since are discarded.
        if (service_) deliver(e);
    }
}

}  // namespace zirok::controls
