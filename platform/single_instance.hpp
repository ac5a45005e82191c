#pragma once
// One running copy of a desktop program per user: a later start asks the
// running one to come forward and ends.
#include <memory>
#include <optional>
#include <string>

namespace zirok::platform {

class SingleInstance {
  public:
    virtual ~SingleInstance() = default;

    // POSIX: a descriptor that becomes readable when a later start asks this
    // copy to come forward; watch it and call takeRequests() when it is.
    // Windows: nothing to watch, the later start raises the window itself.
    virtual std::optional<int> requestHandle() const = 0;
    // Consumes the waiting requests; true when there was one.
    virtual bool takeRequests() = 0;
};

// Claims `name` for this process. Null when another copy holds it; that copy
// has then been asked to come forward. A copy that died leaves nothing
// behind that stops the next start.
std::unique_ptr<SingleInstance> claimSingleInstance(const std::string& name);

}  // namespace zirok::platform
