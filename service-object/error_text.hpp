#pragma once
// The words of a failure: the application may read them from either
// property, so they are always set together.
#include <string>
#include <string_view>

#include "interfaces/opos_constants.hpp"
#include "platform/ansi_text.hpp"
#include "service-object/property_store.hpp"

namespace zirok::so {

inline void setErrorText(PropertyStore& props, const std::u16string& text) {
    props.setString(pidx::CheckHealthText, text);
    props.setString(pidx::FptrErrorString, text);
}

// `text` in Windows-1251.
inline void setErrorText(PropertyStore& props, std::string_view text) {
    setErrorText(props, platform::ansiToWide(text));
}

}  // namespace zirok::so
