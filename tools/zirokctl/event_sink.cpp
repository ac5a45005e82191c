/*
 * Turns incoming dispatch calls into output lines. EventSink answers a service object's SOError
 * and SOStatusUpdate calls, and ControlEventSink answers the five control-object events in
 * kControlEvents. Each maps a name to a DispId in getIdsOfNames. In invoke, each maps the id back
 * to a name, falls back to "dispid N" for an unknown id, passes eventLine's text to the writeLine
 * callback given at construction, and returns an empty Variant.
 */
#include "tools/zirokctl/event_sink.hpp"

#include "control-objects/opos_control.hpp"
#include "tools/zirokctl/json_text.hpp"

namespace zirok::ctl {

std::optional<platform::DispId> EventSink::getIdsOfNames(std::u16string_view name) const {
    // An unknown name gives nullopt instead of an id.
    if (platform::namesEqual(name, std::string_view("SOError"))) return kSOError;
    if (platform::namesEqual(name, std::string_view("SOStatusUpdate"))) return kSOStatusUpdate;
    return std::nullopt;
}

platform::Variant EventSink::invoke(platform::DispId id, unsigned,
                                    std::vector<platform::Variant>& args) {
    // Whatever else a service object calls is still shown, under its id.
    const std::string name = id == kSOError          ? "SOError"
                             : id == kSOStatusUpdate ? "SOStatusUpdate"
                                                     : "dispid " + std::to_string(id);
    writeLine_(eventLine(name, args));
    return {};
}

namespace {

// One table serves both directions, name to id and id to name.
constexpr std::pair<std::string_view, platform::DispId> kControlEvents[] = {
    {"DataEvent", controls::kDataEvent},
    {"DirectIOEvent", controls::kDirectIOEvent},
    {"ErrorEvent", controls::kErrorEvent},
    {"OutputCompleteEvent", controls::kOutputCompleteEvent},
    {"StatusUpdateEvent", controls::kStatusUpdateEvent},
};

}  // namespace

std::optional<platform::DispId> ControlEventSink::getIdsOfNames(std::u16string_view name) const {
    for (const auto& [n, id] : kControlEvents) {
        if (platform::namesEqual(name, n)) return id;
    }
    return std::nullopt;
}

platform::Variant ControlEventSink::invoke(platform::DispId id, unsigned,
                                           std::vector<platform::Variant>& args) {
    // Stays "dispid N" when no entry of the table has this id.
    std::string name = "dispid " + std::to_string(id);
    for (const auto& [n, eventId] : kControlEvents) {
        if (eventId == id) name = n;
    }
    writeLine_(eventLine(name, args));
    return {};
}

}  // namespace zirok::ctl
