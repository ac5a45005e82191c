// Activation from the class store: ProgID -> CLSID -> InprocServer32 -> the
// library's factory. Libraries stay loaded for the life of the process, as
// an object may outlive every reference the host thinks it holds (an event
// sink inside a service object, a hook handed to a library).
#include "platform/activation.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/inproc_server.h"
#include "platform/library.hpp"
#include "platform/registry.hpp"
#include "platform/unicode_text.hpp"

namespace zirok::platform {

namespace {

// Prefix under HKEY_LOCAL_MACHINE; ProgID and CLSID keys are looked up relative to it.
constexpr std::u16string_view kClasses = u"SOFTWARE\\Classes\\";

// Formats the code as its 32-bit pattern in eight hex digits, so a negative HRESULT prints as
// 0x8…, not with a minus sign.
std::string hex(HResult code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// Changes only ASCII letters, which covers the hex digits of a class id.
std::u16string upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

// A class id in braces and upper case, the way the store and the factories
// compare them.
std::u16string normalClassId(std::u16string_view id) {
    // Example: "abcd-…" becomes "{ABCD-…}", while an id already in braces only changes case, so
    // both spellings meet the same key.
    std::u16string out = upper(id);
    if (!out.starts_with(u'{')) out.insert(out.begin(), u'{');
    if (!out.ends_with(u'}')) out.push_back(u'}');
    return out;
}

// Only a leading brace marks a class id; anything else, including a class id without braces, goes
// through the ProgID lookup.
bool isClassId(std::u16string_view text) {
    return !text.empty() && text.front() == u'{';
}

// Reads the unnamed default value of the key. A missing key, a value that is not a string, or an
// empty string all give nullopt, so callers need check only one case.
std::optional<std::u16string> defaultString(const RegistryStore& store, std::u16string_view path) {
    std::u16string full(kClasses);
    full += path;
    auto key = store.openKey(RegistryHive::LocalMachine, full);
    if (!key || key->valueType(std::u16string_view()) != RegistryType::String) return std::nullopt;
    std::u16string value = key->readString(std::u16string_view());
    if (value.empty()) return std::nullopt;
    return value;
}

// Process-wide state behind one mutex: factories registered in this process, keyed by normalised
// class id, and server libraries loaded so far, keyed by path. Libraries are never removed from
// the map.
struct ProcessClasses {
    std::mutex lock;
    std::map<std::u16string, ClassFactory> factories;
    std::map<std::string, std::unique_ptr<Library>> libraries;
};

ProcessClasses& classes() {
    static ProcessClasses* state = new ProcessClasses;  // outlives every static destructor
    return *state;
}

// Removes its class's factory on destruction, after which createObject falls back to the class
// store.
class Registration final : public ClassRegistration {
  public:
    explicit Registration(std::u16string classId) : classId_(std::move(classId)) {}
    ~Registration() override {
        std::lock_guard guard(classes().lock);
        classes().factories.erase(classId_);
    }

  private:
    std::u16string classId_;
};

// Keeps the source only weakly, so a live connection never keeps the source alive; its destructor
// sends Unadvise with the cookie only if the source still exists.
class Connection final : public EventConnection {
  public:
    Connection(const std::shared_ptr<Dispatch>& source, std::int32_t cookie)
        : source_(source), cookie_(cookie) {}
    ~Connection() override {
        if (auto source = source_.lock()) {
            std::vector<Variant> args{Variant(cookie_)};
            try {
                source->invoke(inproc::kDispIdUnadvise, kInvokeMethod, args);
            } catch (...) {
                // A source that has already let its sinks go owes nothing.
            }
        }
    }

  private:
    std::weak_ptr<Dispatch> source_;
    std::int32_t cookie_;
};

// operator[] inserts an empty slot first; on a failed load the slot is erased so a later call
// tries again. The load runs under the lock, so two threads never load the same path twice. The
// returned reference stays valid because entries are never erased after a successful load.
Library& loadServer(const std::string& path) {
    std::lock_guard guard(classes().lock);
    auto& slot = classes().libraries[path];
    if (!slot) {
        std::string error;
        slot = Library::load(path, &error);
        if (!slot) {
            classes().libraries.erase(path);
            throw AutomationError(hresult::kServerLoadFailed, "cannot load " + path + ": " + error);
        }
    }
    return *slot;
}

// Hooks that answer through this copy of the platform layer, whatever hooks
// it holds when the dialog comes.
ZirokUiHooks forwardingHooks() {
    // The lambdas capture nothing and call this module's messageBox and choosePort when a dialog
    // comes, so hooks the host installs later still take effect inside the library.
    ZirokUiHooks hooks;
    hooks.messageBox = [](std::u16string_view text, std::u16string_view caption, unsigned flags) {
        return messageBox(text, caption, flags);
    };
    hooks.choosePort = [](std::u16string_view caption, std::u16string_view prompt,
                          const std::vector<std::u16string>& entries) {
        return choosePort(caption, prompt, entries);
    };
    return hooks;
}

// A library handing hooks to itself would forward each dialog to itself forever.
bool isOwnModule(const void* address) {
    // The address of `anchor` names this module; dladdr gives the base address of the module
    // holding each address, and equal bases mean the same module. A failed dladdr counts as
    // another module.
    static const char anchor = 0;
    Dl_info own{}, other{};
    return dladdr(&anchor, &own) && dladdr(address, &other) && own.dli_fbase == other.dli_fbase;
}

void handOverHooks(const Library& library) {
    // Called before every creation, so a library also picks up hooks installed after it was
    // loaded; a library without the entry point is skipped.
    auto set = library.function<ZirokSetUiHooksEntry>(inproc::kSetUiHooksEntry);
    if (!set || isOwnModule(reinterpret_cast<const void*>(set))) return;
    const ZirokUiHooks hooks = forwardingHooks();
    set(&hooks);
}

// Empty, "IDispatch" or IDispatch's IID ask for the default interface. Text that is not valid
// UTF-8 converts to an empty string, which matches neither name.
bool asksDefault(std::string_view interfaceId) {
    return interfaceId.empty() || namesEqual(utf8ToWide(interfaceId).value_or(u""), "IDispatch") ||
           namesEqual(utf8ToWide(interfaceId).value_or(u""),
                      "{00020400-0000-0000-C000-000000000046}");
}

}  // namespace

// Tries the ProgID's own CLSID subkey first. Otherwise it follows CurVer exactly one level: "X.Y"
// with CurVer "X.Y.2" reads "X.Y.2\CLSID".
std::optional<std::u16string> classIdFromProgId(std::u16string_view progId) {
    if (progId.empty()) return std::nullopt;
    const RegistryStore store = registry();
    if (auto id = defaultString(store, std::u16string(progId) + u"\\CLSID")) return id;
    if (auto current = defaultString(store, std::u16string(progId) + u"\\CurVer")) {
        return defaultString(store, *current + u"\\CLSID");
    }
    return std::nullopt;
}

std::shared_ptr<Dispatch> createObject(std::u16string_view progIdOrClassId,
                                       std::string_view interfaceId) {
    // Factories registered in this process take precedence over the class store.
    std::u16string classId;
    if (isClassId(progIdOrClassId)) {
        classId = normalClassId(progIdOrClassId);
    } else {
        auto found = classIdFromProgId(progIdOrClassId);
        if (!found) {
            throw AutomationError(
                hresult::kBadClassString,
                "the ProgID " + wideToUtf8(progIdOrClassId) + " is not registered");
        }
        classId = normalClassId(*found);
    }
    const std::string classText = wideToUtf8(classId);
    const std::string itf(interfaceId.empty() ? std::string_view("IDispatch") : interfaceId);

    ClassFactory factory;
    {
        std::lock_guard guard(classes().lock);
        auto it = classes().factories.find(classId);
        if (it != classes().factories.end()) factory = it->second;
    }
    if (factory) {
        // A factory returns null for an interface its class lacks.
        auto object = factory(itf);
        if (!object) {
            throw AutomationError(hresult::kNoInterface,
                                  "the class " + classText + " has no interface " + itf);
        }
        return object;
    }

    // The default value of InprocServer32 is the server library's path.
    const auto path = defaultString(registry(), u"CLSID\\" + classId + u"\\InprocServer32");
    if (!path) {
        throw AutomationError(hresult::kClassNotRegistered,
                              "the class " + classText + " has no in-process server");
    }
    Library& library = loadServer(wideToUtf8(*path));
    handOverHooks(library);

    std::shared_ptr<Dispatch> object;
    HResult hr = hresult::kServerLoadFailed;
    // ZirokCreateInstance is preferred. With only ZirokCreateObject, a request for any interface
    // but the default fails with kNoInterface without calling the library.
    if (auto create = library.function<ZirokCreateInstanceEntry>(inproc::kCreateInstanceEntry)) {
        hr = create(classText.c_str(), itf.c_str(), &object);
    } else if (auto createDefault =
                   library.function<ZirokCreateObjectEntry>(inproc::kCreateObjectEntry)) {
        hr = asksDefault(itf) ? createDefault(classText.c_str(), &object) : hresult::kNoInterface;
    } else {
        throw AutomationError(hresult::kServerLoadFailed,
                              library.path() + " does not create objects");
    }
    if (hr != hresult::kOk || !object) {
        // A success code with no object is reported as a missing interface.
        if (hr == hresult::kOk) hr = hresult::kNoInterface;
        throw AutomationError(hr, "creating " + classText + " (" + itf + ") from " +
                                      library.path() + " failed with " + hex(hr));
    }
    return object;
}

// A second registration under the same normalised id replaces the stored factory.
std::unique_ptr<ClassRegistration> registerClassObject(std::u16string_view classId,
                                                       ClassFactory create) {
    std::u16string id = normalClassId(classId);
    {
        std::lock_guard guard(classes().lock);
        classes().factories[id] = std::move(create);
    }
    return std::make_unique<Registration>(std::move(id));
}

// Passes the sink to the source's reserved Advise DISPID and coerces the returned cookie to a
// 32-bit integer for Unadvise. A kMemberNotFound from Advise means the object has no connection
// point and becomes kNoConnection; any other error propagates unchanged.
std::unique_ptr<EventConnection> connectEvents(const std::shared_ptr<Dispatch>& source,
                                               std::shared_ptr<Dispatch> sink) {
    if (!source || !sink) {
        throw AutomationError(hresult::kInvalidArgument, "no object or no sink to connect");
    }
    std::vector<Variant> args{Variant(std::move(sink))};
    Variant cookie;
    try {
        cookie = source->invoke(inproc::kDispIdAdvise, kInvokeMethod, args);
    } catch (const AutomationError& e) {
        if (e.code() != hresult::kMemberNotFound) throw;
        throw AutomationError(hresult::kNoConnection, "the object raises no events");
    }
    return std::make_unique<Connection>(source, coerce(cookie, VarType::I4).asInt());
}

}  // namespace zirok::platform
