#pragma once
// Runs the real zirok-service binary for end-to-end tests and tells the port
// it listens on.
#include <string>
#include <vector>

namespace zirok::testing {

class ServiceProcess {
  public:
    // Starts `zirok-service --listen 127.0.0.1:0 args...` and waits (up to
    // 20 s) for its "listening on" line. port() is 0 when it did not come up.
    explicit ServiceProcess(const std::vector<std::string>& args);
    ~ServiceProcess();  // stops it as a service manager would, SIGTERM
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    int port() const { return port_; }
    // What it wrote to stderr, once it has ended.
    const std::string& errors() const { return errors_; }
    // Ends it at once, as `kill -9` does; nothing of it runs afterwards.
    void kill9();
    // SIGTERM and wait; its exit status, -1 when it did not exit normally.
    int stop();

  private:
    int pid_ = -1;
    int port_ = 0;
    int errFd_ = -1;
    std::string errors_;
};

}  // namespace zirok::testing
