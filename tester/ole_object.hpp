#pragma once
// Late-bound calls on an OPOS control object by member name, the way the
// tester reaches every device: names are looked up on each call, values come
// back as variants and are converted as the caller needs them. Every failure
// of a call is an AutomationError carrying the control object's message.
#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/automation.hpp"

namespace zirok::tester {

class OleObject {
  public:
    OleObject() = default;
    explicit OleObject(std::shared_ptr<platform::Dispatch> object) : object_(std::move(object)) {}

    bool empty() const { return !object_; }
    void clear() { object_.reset(); }
    const std::shared_ptr<platform::Dispatch>& dispatch() const { return object_; }

    // A method; out parameters are by-reference variants the caller owns.
    platform::Variant call(std::u16string_view name, std::vector<platform::Variant> args = {});
    std::int32_t callInt(std::u16string_view name, std::vector<platform::Variant> args = {});

    platform::Variant get(std::u16string_view name);
    std::int32_t getInt(std::u16string_view name);
    bool getBool(std::u16string_view name);
    QString getText(std::u16string_view name);
    void put(std::u16string_view name, const platform::Variant& value);

  private:
    platform::DispId idOf(std::u16string_view name) const;
    std::shared_ptr<platform::Dispatch> object_;
};

// Variant conversions as the tester needs them: a value that does not
// convert is an AutomationError, as a failed conversion is in automation.
std::int32_t toInt(const platform::Variant& v);
bool toBool(const platform::Variant& v);
QString toText(const platform::Variant& v);

// "True" or "False", as the reports write booleans.
QString boolText(bool value);

}  // namespace zirok::tester
