#pragma once
// How the call in progress ended, as the application reads it: ResultCode,
// ResultCodeExtended, the error level and the words of a failure. They are
// OPOS properties and live in the property store; this is where they are
// written, always together, so no call leaves a code beside another call's
// words.
#include <cstdint>
#include <string>
#include <string_view>

#include "service-object/property_store.hpp"

namespace zirok::so {

class CallResult {
  public:
    explicit CallResult(PropertyStore& props) : props_(&props) {}

    // The start of a call: the device idle and nothing failed.
    void reset();
    // A call that succeeded, whatever an earlier one left; the device state
    // is not touched.
    std::int32_t succeeded();
    // Every part at once; the words in Windows-1251. The result is `code`.
    std::int32_t fail(std::int32_t code, std::int32_t extended, std::int32_t level,
                      std::string_view text);
    // E_EXTENDED with `extended` and `level`; the words in Windows-1251.
    std::int32_t failExtended(std::int32_t extended, std::int32_t level, std::string_view text);
    // E_EXTENDED, WRONG_STATE; the level stays.
    std::int32_t wrongState(std::string_view text);
    std::int32_t wrongStateWithoutText();
    // E_ILLEGAL; empty words leave the last ones.
    std::int32_t illegal(std::string_view text = {});
    // E_EXTENDED, TECHNICAL_ASSISTANCE, recoverable.
    std::int32_t badParameter(std::string_view text);

    // Single parts, for the forms that set only some of them.
    void setCode(std::int32_t code);
    void setExtended(std::int32_t extended);
    void setLevel(std::int32_t level);
    void setText(std::string_view text);
    void setText(const std::u16string& text);

    std::int32_t code() const;
    std::int32_t extended() const;
    std::int32_t level() const;

  private:
    PropertyStore* props_;
};

}  // namespace zirok::so
