#pragma once
// The trace of one OPOS method: "Begin <method>" where it is made, its
// argument lines, and "End <method>" when the method leaves. Argument lines
// are formatted only while tracing is on, so a method traced off pays for
// none of its texts. A method that fails by exception writes no End line, as
// it never did; a path on which the method writes no End line says so where
// it is taken.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "service-object/zirok_impl.hpp"

namespace zirok::so {

class MethodTrace {
  public:
    // `method` must outlive the trace (a literal).
    MethodTrace(TSOZirok& so, std::string_view method);
    ~MethodTrace();
    MethodTrace(const MethodTrace&) = delete;
    MethodTrace& operator=(const MethodTrace&) = delete;

    bool on() const { return so_.tracing(); }

    // name=value
    void arg(std::string_view name, std::int64_t number);
    void arg(std::string_view name, std::string_view text);
    template <std::invocable Format>
    void arg(std::string_view name, Format&& format) {
        if (on()) arg(name, std::string_view(std::string(format())));
    }
    // name='text'; a UTF-16 text is converted to Windows-1251 only when traced.
    void quoted(std::string_view name, std::string_view text);
    void quoted(std::string_view name, std::u16string_view text);
    // Any other information line of the method, formatted only when traced.
    template <std::invocable Format>
    void line(Format&& format) {
        if (on()) so_.logInfo(std::string(format()));
    }

    // The End line now, at information or error level; none at scope exit.
    void end();
    void endAsError();
    // This path out writes no End line.
    void withoutEnd() { endPending_ = false; }
    template <class Result>
    Result withoutEnd(Result result) {
        endPending_ = false;
        return result;
    }

  private:
    TSOZirok& so_;
    std::string_view method_;
    bool endPending_ = true;
    int exceptions_;
};

}  // namespace zirok::so
