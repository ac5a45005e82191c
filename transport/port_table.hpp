#pragma once
// The open ports of the transport, found by name, shared by the POSIX and
// Windows backends: only what stands behind a port differs.
//
// Like the protocol layer that calls it, the transport keeps no locks: calls
// must not overlap (the callers run on one thread). Several ports may be open
// at once; each is found by its name, case-insensitively.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ascii_case.hpp"

namespace zirok::transport {

inline constexpr int kDefaultTimeoutMs = 5000;
inline constexpr int kMinWriteTimeoutMs = 1000;

inline std::string upperCase(const char* text) {
    return platform::upperAscii(text);
}

inline bool sameName(const std::string& upper, const char* name) {
    if (upper.size() != std::strlen(name)) return false;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (platform::upperAscii(name[i]) != upper[i]) return false;
    }
    return true;
}

// How long a send of `count` bytes may take: twice their time on the line
// plus the receive time-out (long exactly when the register is slow to take
// data), and never under a second.
inline std::int64_t sendLimitMs(int count, int baud, int timeoutMs) {
    const std::int64_t lineMs = static_cast<std::int64_t>(count) * 10 * 1000 / baud;
    return std::max<std::int64_t>(2 * lineMs + timeoutMs, kMinWriteTimeoutMs);
}

// Port must have a `name` member holding the upper-case port name.
template <class Port>
class PortTable {
  public:
    Port* find(const char* name) {
        if (!name) return nullptr;
        if (recent_ && std::strcmp(recent_->name.c_str(), name) == 0) return recent_;
        for (auto& port : ports_)
            if (sameName(port->name, name)) return recent_ = port.get();
        return nullptr;
    }

    // Closes the port (by destroying it); false when it was not open.
    bool close(const char* name) {
        Port* port = find(name);
        if (!port) return false;
        recent_ = nullptr;
        ports_.erase(std::find_if(ports_.begin(), ports_.end(),
                                  [port](const auto& p) { return p.get() == port; }));
        return true;
    }

    void add(std::unique_ptr<Port> port) { ports_.push_back(std::move(port)); }

  private:
    std::vector<std::unique_ptr<Port>> ports_;
    Port* recent_ = nullptr;  // the last port used: byte-by-byte reads skip the search
};

}  // namespace zirok::transport
