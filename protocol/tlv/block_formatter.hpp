#pragma once
// One stored block as readable lines: "label:value", a container's members
// on the lines after it, indented by two spaces and by four inside a
// container within it. Texts come out in Windows-1251, lines end in CR LF.
#include <string>
#include <string_view>

#include "protocol/tlv/tag_table.hpp"
#include "protocol/trace.hpp"

namespace zirok::protocol::tlv {

// Appends the block's text to `out`. With `showTagNumbers` every label is
// prefixed by its tag in decimal and ",". A value its class cannot hold (an
// integer or amount wider than 8 bytes, a time past 31.12.9999, a fiscal
// sign wider than 10 bytes) shows as "#" and its stored bytes in
// hexadecimal, two digits a byte in the order stored. A block that cannot be decoded
// keeps the text made before the fault, and the fault goes to `trace` as
// "PARSE STLV - " and its message; the result is then false.
bool formatBlock(std::string_view hexBlock, bool showTagNumbers, std::string& out,
                 TrafficLog* trace = nullptr);

// The same, as a new text.
std::string formatBlock(std::string_view hexBlock, bool showTagNumbers,
                        TrafficLog* trace = nullptr);

// How a value of the class reads as text (before any suffix); false, with
// nothing appended, when the bytes cannot be such a value. Texts are
// converted from code page 866 once.
bool formatValue(ValueClass valueClass, std::string_view bytes, std::string& out);

}  // namespace zirok::protocol::tlv
