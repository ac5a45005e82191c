/*
 * Builds, while compiling, a sorted table of the tags a stored document can hold, each with the
 * class of its value and a label turned from UTF-8 literals into Windows-1251 bytes. A dense index
 * array maps each tag to its table position, so `findTag` answers in one step for each value read.
 * At startup the table is copied into `TagInfo` records whose label views point into the constant
 * entries, and `tagTable` exposes them in tag order. Small lookup lists give the suffix printed
 * after a tax system or format version value, and the name of a document type.
 */
#include "protocol/tlv/tag_table.hpp"

#include <algorithm>
#include <array>

namespace zirok::protocol::tlv {

namespace {

// A label turned into Windows-1251 while compiling, kept by value so the
// whole table is constant data.
struct Label {
    // Room counts the converted bytes: each Russian letter takes two UTF-8 bytes in the literal
    // but one byte here. A label that would pass 40 bytes throws inside `L`, and that fails the
    // build.
    static constexpr std::size_t kCapacity = 40;
    char bytes[kCapacity]{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {bytes, size}; }
};

// Only the letters the labels use: ASCII, А..я, Ё and ё. Anything else
// stops the build rather than showing as a wrong letter.
constexpr unsigned windows1251(char32_t code) {
    // ASCII passes through unchanged; U+0410..U+044F lie in the same order as 0xC0..0xFF, so
    // U+0410 gives 0xC0 and U+044F gives 0xC0 + 0x3F = 0xFF.
    if (code < 0x80) return code;
    if (code >= 0x0410 && code <= 0x044F) return 0xC0 + (code - 0x0410);
    if (code == 0x0401) return 0xA8;
    if (code == 0x0451) return 0xB8;
    // Reached during constant evaluation, the throw makes the calling `L` no constant expression,
    // so a wrong letter is a compile error.
    throw "character outside Windows-1251's Russian letters";
}

template <std::size_t N>
consteval Label L(const char8_t (&utf8)[N]) {
    Label label;
    // N counts the literal's closing zero, so `i + 1 < N` stops before it; `u8""` has N = 1, runs
    // no step and gives a label of size 0.
    for (std::size_t i = 0; i + 1 < N;) {
        const unsigned lead = utf8[i];
        char32_t code = lead;
        if (lead >= 0x80) {
            // The lead byte must be 110xxxxx and its continuation must sit before the closing
            // zero. For instance, D0 90 gives (0x10 << 6) | 0x10 = U+0410. The continuation's own
            // top bits are not checked.
            if ((lead & 0xE0) != 0xC0 || i + 2 >= N) throw "only two-byte UTF-8 in labels";
            code = (lead & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
            i += 2;
        } else {
            i += 1;
        }
        if (label.size == Label::kCapacity) throw "label longer than its room";
        label.bytes[label.size++] = static_cast<char>(windows1251(code));
    }
    return label;
}

struct Entry {
    std::uint16_t tag;
    ValueClass valueClass;
    Label label;
};

using enum ValueClass;

// Entries with an empty label still carry a value class, so `findTag` finds them; only their label
// view is empty.
constexpr Entry kEntries[] = {
    {1005, Text, L(u8"АДР. ОП. ПЕРЕВОДА")},
    {1008, Text, L(u8"ТЕЛ. ПОКУПАТЕЛЯ")},
    {1009, Text, L(u8"АДР. РАСЧЕТОВ")},
    {1012, Time, L(u8"ДАТА, ВРЕМЯ")},
    {1013, Text, L(u8"ЗН ККТ")},
    {1016, Text, L(u8"ИНН ОП. ПЕРЕВОДА")},
    {1017, Text, L(u8"ИНН ОФД")},
    {1018, Text, L(u8"ИНН")},
    {1020, Money, L(u8"ИТОГ")},
    {1021, Text, L(u8"КАССИР")},
    {1022, Integer, L(u8"КОД ОТВЕТА ОФД")},
    {1023, Quantity, L(u8"КОЛ-ВО ПРЕДМ. РАСЧЕТА")},
    {1026, Text, L(u8"ОПЕРАТОР ПЕРЕВОДА")},
    {1030, Text, L(u8"НАИМЕН. ПРЕДМ. РАСЧЕТА")},
    {1031, Money, L(u8"НАЛИЧНЫМИ")},
    {1036, Text, L(u8"АВТОМАТ")},
    {1037, Text, L(u8"РН ККТ")},
    {1038, Integer, L(u8"СМЕНА")},
    {1040, Integer, L(u8"ФД")},
    {1041, Text, L(u8"ФН")},
    {1042, Integer, L(u8"НОМЕР ЧЕКА ЗА СМЕНУ")},
    {1043, Money, L(u8"СТОИМ. ПРЕДМ. РАСЧЕТА")},
    {1044, Text, L(u8"ОП. АГЕНТА")},
    {1046, Text, L(u8"ОФД")},
    {1048, Text, L(u8"НАИМ. ПОЛЬЗ.")},
    {1054, Integer, L(u8"ПРИЗН. РАСЧЕТА")},
    {1055, Integer, L(u8"СНО")},
    {1056, Integer, L(u8"ШФД")},
    {1057, Integer, L(u8"")},
    {1059, Container, L(u8"ПРЕДМ. РАСЧЕТА")},
    {1060, Text, L(u8"САЙТ ФНС")},
    {1062, Integer, L(u8"СНО")},
    {1068, Container, L(u8"")},
    {1073, Text, L(u8"ТЛФ. ПЛ. АГЕНТА")},
    {1074, Text, L(u8"ТЛФ. ОП. ПР. ПЛАТЕЖА")},
    {1075, Text, L(u8"ТЛФ. ОП. ПЕРЕВОДА")},
    {1077, FiscalSign, L(u8"ФП")},
    {1078, FiscalSign, L(u8"")},
    {1079, Money, L(u8"ЦЕНА ЗА ЕД. ПРЕДМ. РАСЧ.")},
    {1081, Money, L(u8"БЕЗНАЛИЧНЫМИ")},
    {1084, Container, L(u8"")},
    {1085, Text, L(u8"")},
    {1086, Text, L(u8"")},
    {1097, Integer, L(u8"НЕПЕРЕДАННЫХ ФД")},
    {1098, Time, L(u8"ФД НЕ ПЕРЕДАНЫ С")},
    {1101, Integer, L(u8"ИЗМ. СВЕД. О ККТ")},
    {1102, Money, L(u8"СУММА НДС 20%")},
    {1103, Money, L(u8"СУММА НДС 10%")},
    {1104, Money, L(u8"СУММА С НДС 0%")},
    {1105, Money, L(u8"СУММА БЕЗ НДС")},
    {1106, Money, L(u8"СУММА НДС 20/120")},
    {1107, Money, L(u8"СУММА НДС 10/110")},
    {1108, Integer, L(u8"ККТ ДЛЯ ИНТЕРНЕТ")},
    {1109, Integer, L(u8"ККТ ДЛЯ УСЛУГ")},
    {1110, Integer, L(u8"АС БСО")},
    {1111, Integer, L(u8"ФД ЗА СМЕНУ")},
    {1116, Integer, L(u8"ПЕРВЫЙ НЕПЕРЕДАННЫЙ ФД")},
    {1117, Text, L(u8"ЭЛ. АДР. ОТПРАВИТЕЛЯ")},
    {1118, Integer, L(u8"ЧЕКОВ ЗА СМЕНУ")},
    {1126, Integer, L(u8"")},
    {1129, Container, L(u8"")},
    {1130, Container, L(u8"")},
    {1131, Container, L(u8"")},
    {1132, Container, L(u8"")},
    {1133, Container, L(u8"")},
    {1134, Integer, L(u8"ВСЕГО ЧЕКОВ")},
    {1135, Integer, L(u8"")},
    {1136, Money, L(u8"")},
    {1138, Money, L(u8"")},
    {1139, Money, L(u8"")},
    {1140, Money, L(u8"")},
    {1141, Money, L(u8"")},
    {1142, Money, L(u8"")},
    {1143, Money, L(u8"")},
    {1144, Integer, L(u8"ЧЕКОВ КОРРЕКЦИИ")},
    {1145, Container, L(u8"")},
    {1146, Container, L(u8"")},
    {1148, Integer, L(u8"")},
    {1149, Integer, L(u8"")},
    {1151, Money, L(u8"")},
    {1152, Money, L(u8"")},
    {1153, Money, L(u8"")},
    {1154, Money, L(u8"")},
    {1155, Money, L(u8"")},
    {1157, Container, L(u8"")},
    {1158, Container, L(u8"")},
    {1162, Raw, L(u8"КОД ТОВАРА")},
    {1171, Text, L(u8"ТЛФ. ПОСТ.")},
    {1173, Integer, L(u8"ТИП КОРРЕКЦИИ")},
    {1174, Container, L(u8"ОСН. ДЛЯ КОРР.")},
    {1177, Text, L(u8"")},
    {1178, Time, L(u8"")},
    {1179, Text, L(u8"")},
    {1183, Money, L(u8"")},
    {1184, Money, L(u8"")},
    {1187, Text, L(u8"МЕСТО РАСЧЕТОВ")},
    {1188, Text, L(u8"ВЕР. ККТ")},
    {1189, Integer, L(u8"ФФД ККТ")},
    {1190, Integer, L(u8"ФФД ФН")},
    {1191, Text, L(u8"")},
    {1192, Text, L(u8"")},
    {1194, Container, L(u8"")},
    {1197, Text, L(u8"")},
    {1198, Money, L(u8"")},
    {1199, Integer, L(u8"СТАВКА НДС")},
    {1200, Money, L(u8"СУММА НДС ЗА ПРЕДМ. РАСЧ.")},
    {1201, Money, L(u8"")},
    {1203, Text, L(u8"ИНН КАССИРА")},
    {1205, Integer, L(u8"ИЗМ. СВЕД. О ККТ")},
    {1206, Integer, L(u8"")},
    {1208, Text, L(u8"САЙТ ЧЕКОВ")},
    {1209, Integer, L(u8"ВЕРСИЯ ФФД")},
    {1212, Integer, L(u8"ПРИЗН. ПРЕДМЕТА РАСЧ.")},
    {1213, Integer, L(u8"РЕСУРС КЛЮЧЕЙ")},
    {1214, Integer, L(u8"ПРИЗН. СПОСОБА РАСЧ.")},
    {1215, Money, L(u8"ПРЕДВАРИТЕЛЬНАЯ ОПЛАТА (АВАНС)")},
    {1216, Money, L(u8"ПОСЛЕДУЮЩАЯ ОПЛАТА (КРЕДИТ)")},
    {1217, Money, L(u8"ИНАЯ ФОРМА ОПЛАТЫ")},
    {1218, Money, L(u8"СУММА ПРЕДВАРИТЕЛЬНЫХ ОПЛАТ (АВАНСОВ)")},
    {1219, Money, L(u8"СУММА ПОСЛЕДУЮЩИХ ОПЛАТ (КРЕДИТОВ)")},
    {1220, Money, L(u8"СУММА ИНОЙ ФОРМОЙ ОПЛАТЫ")},
    {1222, Integer, L(u8"")},
    {1223, Container, L(u8"ДАННЫЕ АГЕНТА")},
    {1224, Container, L(u8"ДАННЫЕ ПОСТАВЩИКА")},
    {1225, Text, L(u8"")},
    {1226, Text, L(u8"ИНН ПОСТАВЩИКА")},
    {1227, Text, L(u8"ПОКУПАТЕЛЬ (КЛИЕНТ)")},
    {1228, Text, L(u8"ИНН ПОКУПАТЕЛЯ (КЛИЕНТА)")},
    {1230, Text, L(u8"КОД СТРАНЫ ПРОИСХОЖДЕНИЯ ТОВАРА")},
    {1231, Text, L(u8"НОМЕР ТАМОЖЕННОЙ ДЕКЛАРАЦИИ")},
};

constexpr std::size_t kEntryCount = std::size(kEntries);

// `>=` rejects equal neighbours too, so a tag listed twice fails the build just as one out of
// order does.
consteval bool ascending() {
    for (std::size_t i = 1; i < kEntryCount; ++i)
        if (kEntries[i - 1].tag >= kEntries[i].tag) return false;
    return true;
}
static_assert(ascending(), "the tag table is looked up by position and must stay sorted");

// The listed tags all lie in one short range, so a tag finds its entry by
// one index instead of a search: this runs once for every stored value.
constexpr std::uint16_t kFirstTag = kEntries[0].tag;
constexpr std::uint16_t kLastTag = kEntries[kEntryCount - 1].tag;
// Each slot from kFirstTag to kLastTag holds its tag's table position, and 0xFF marks a tag with
// no entry. For example, 1005 lands in slot 0 and holds 0, while 1006 holds 0xFF.
constexpr auto kIndexByTag = [] {
    std::array<std::uint8_t, kLastTag - kFirstTag + 1> index{};
    index.fill(0xFF);
    for (std::size_t i = 0; i < kEntryCount; ++i)
        index[kEntries[i].tag - kFirstTag] = static_cast<std::uint8_t>(i);
    return index;
}();
// Keeps 0xFF from ever being a real position, so it stays free to mean "no entry".
static_assert(kEntryCount < 0xFF);

// Built during dynamic initialisation rather than at compile time. Its views point into
// `kEntries`, which has static storage, so they stay valid for the whole run.
const std::array<TagInfo, kEntryCount> kTable = [] {
    std::array<TagInfo, kEntryCount> table{};
    for (std::size_t i = 0; i < kEntryCount; ++i)
        table[i] = TagInfo{kEntries[i].tag, kEntries[i].valueClass, kEntries[i].label.view()};
    return table;
}();

struct Suffix {
    std::uint64_t value;
    Label text;
};

// The values are single bits, and `lookUp` matches only an exact value, so a value with several
// bits set gets no suffix.
constexpr Suffix kTaxSystems[] = {
    {1, L(u8" (ОСН)")},  {2, L(u8" (УСН доход)")}, {4, L(u8" (УСН доход - расход)")},
    {8, L(u8" (ЕНВД)")}, {16, L(u8" (ЕСН)")},      {32, L(u8" (Патент)")},
};

constexpr Suffix kFormatVersions[] = {
    {1, L(u8" (1.0)")},
    {2, L(u8" (1.05)")},
    {3, L(u8" (1.1)")},
};

constexpr Suffix kDocumentTypes[] = {
    {1, L(u8"ОТЧЕТ О РЕГ.")},    {2, L(u8"ОТЧЕТ ОБ ОТКР. СМ.")},
    {3, L(u8"КАССОВЫЙ ЧЕК")},    {4, L(u8"БСО")},
    {5, L(u8"ОТЧ. О ЗАКР. СМ")}, {6, L(u8"ОТЧ. О ЗАКР. ФН")},
    {7, L(u8"ПОДТВЕРЖДЕНИЕ")},   {11, L(u8"ОТЧЕТ О ПЕРЕРЕГ.")},
    {21, L(u8"ОТЧЕТ О РАСЧ.")},  {31, L(u8"ЧЕК КОРРЕКЦИИ")},
    {41, L(u8"БСО КОРРЕКЦИИ")},
};

// A linear search, which is fine for these short lists; a value not listed gives an empty view,
// and callers then add nothing.
template <std::size_t N>
std::string_view lookUp(const Suffix (&table)[N], std::uint64_t value) {
    for (const Suffix& entry : table)
        if (entry.value == value) return entry.text.view();
    return {};
}

}  // namespace

std::span<const TagInfo> tagTable() {
    return kTable;
}

// The range check comes before the lookup so that `tag - kFirstTag` always indexes inside
// `kIndexByTag`; a tag below 1005 or above the last entry gives nullopt.
std::optional<TagInfo> findTag(std::uint16_t tag) {
    if (tag < kFirstTag || tag > kLastTag) return std::nullopt;
    const std::uint8_t index = kIndexByTag[tag - kFirstTag];
    if (index == 0xFF) return std::nullopt;
    return kTable[index];
}

// Only tags 1055 and 1209 have suffixes; every other tag, and any value missing from those lists,
// gives an empty view.
std::string_view valueSuffix(std::uint16_t tag, std::uint64_t value) {
    if (tag == 1055) return lookUp(kTaxSystems, value);
    if (tag == 1209) return lookUp(kFormatVersions, value);
    return {};
}

// Negative types are turned away before the cast to unsigned. Both they and unlisted types, such
// as 8, give an empty name, and `ReadStoredDocumentText` then writes no title line.
std::string_view documentTypeName(std::int64_t type) {
    if (type < 0) return {};
    return lookUp(kDocumentTypes, static_cast<std::uint64_t>(type));
}

}  // namespace zirok::protocol::tlv
