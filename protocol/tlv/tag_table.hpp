#pragma once
// What the fiscal storage's tags mean to the document text: how each value
// is decoded and the Russian label it is shown with. Tags not listed here
// are skipped. Labels and names are Windows-1251 bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zirok::protocol::tlv {

enum class ValueClass : std::uint8_t {
    Integer,     // little-endian unsigned number
    Text,        // code page 866 characters
    Time,        // little-endian seconds since 1 January 1970
    Money,       // little-endian kopecks
    Quantity,    // one byte of decimal places, then a little-endian integer
    Container,   // a run of TLVs
    FiscalSign,  // two leading bytes when longer than 2, then big-endian
    Raw,         // shown as the hexadecimal text itself
};

struct TagInfo {
    std::uint16_t tag = 0;
    ValueClass valueClass = ValueClass::Integer;
    std::string_view label;  // empty for the tags shown without one
};

// The listed tags in ascending order.
std::span<const TagInfo> tagTable();

// The tag's entry; nothing for an unlisted tag.
std::optional<TagInfo> findTag(std::uint16_t tag);

// What follows the value of the tags that explain it: the tax system (1055)
// and the format version (1209). Empty for every other tag or value.
std::string_view valueSuffix(std::uint16_t tag, std::uint64_t value);

// The name of a stored document type ("КАССОВЫЙ ЧЕК" for 3); empty for an
// unlisted number.
std::string_view documentTypeName(std::int64_t type);

}  // namespace zirok::protocol::tlv
