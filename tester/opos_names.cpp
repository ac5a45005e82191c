/*
 * Turns OPOS result codes and printer states into their constant names for display. Two static
 * tables of code and name pairs share one linear lookup, and each public function supplies its own
 * table and its own text for a code that table lacks.
 */
#include "tester/opos_names.hpp"

#include "interfaces/opos_constants.hpp"

namespace zirok::tester {

namespace {

// One table row: a code and the constant's name, a string literal that the lookup copies into its
// result.
struct Name {
    std::int32_t code;
    const char* name;
};

// The error bases and power states the shared constants do not carry are the
// published OPOS numbers.
constexpr Name kResultNames[] = {
    {opos::SUCCESS, "OPOS_SUCCESS"},
    {opos::S_CLOSED, "OPOS_S_CLOSED"},
    {opos::S_IDLE, "OPOS_S_IDLE"},
    {opos::S_BUSY, "OPOS_S_BUSY"},
    {opos::S_ERROR, "OPOS_S_ERROR"},
    {100, "OPOSERR"},
    {opos::E_CLOSED, "OPOS_E_CLOSED"},
    {opos::E_CLAIMED, "OPOS_E_CLAIMED"},
    {opos::E_NOTCLAIMED, "OPOS_E_NOTCLAIMED"},
    {opos::E_NOSERVICE, "OPOS_E_NOSERVICE"},
    {opos::E_DISABLED, "OPOS_E_DISABLED"},
    {opos::E_ILLEGAL, "OPOS_E_ILLEGAL"},
    {opos::E_NOHARDWARE, "OPOS_E_NOHARDWARE"},
    {opos::E_OFFLINE, "OPOS_E_OFFLINE"},
    {opos::E_NOEXIST, "OPOS_E_NOEXIST"},
    {opos::E_EXISTS, "OPOS_E_EXISTS"},
    {opos::E_FAILURE, "OPOS_E_FAILURE"},
    {opos::E_TIMEOUT, "OPOS_E_TIMEOUT"},
    {opos::E_BUSY, "OPOS_E_BUSY"},
    {opos::E_EXTENDED, "OPOS_E_EXTENDED"},
    {200, "OPOSERREXT"},
    {opos::OR_ALREADYOPEN, "OPOS_OR_ALREADYOPEN"},
    {opos::OR_REGBADNAME, "OPOS_OR_REGBADNAME"},
    {opos::OR_REGPROGID, "OPOS_OR_REGPROGID"},
    {opos::OR_CREATE, "OPOS_OR_CREATE"},
    {opos::OR_BADIF, "OPOS_OR_BADIF"},
    {opos::OR_FAILEDOPEN, "OPOS_OR_FAILEDOPEN"},
    {opos::OR_BADVERSION, "OPOS_OR_BADVERSION"},
    {opos::ORS_NOPORT, "OPOS_ORS_NOPORT"},
    {opos::ORS_NOTSUPPORTED, "OPOS_ORS_NOTSUPPORTED"},
    {opos::ORS_CONFIG, "OPOS_ORS_CONFIG"},
    {opos::ORS_SPECIFIC, "OPOS_ORS_SPECIFIC"},
    {2000, "OPOS_PS_UNKNOWN"},
    {2001, "OPOS_PS_ONLINE"},
    {2002, "OPOS_PS_OFF"},
    {2003, "OPOS_PS_OFFLINE"},
    {2004, "OPOS_PS_OFF_OFFLINE"},
};

// Holds PrinterState values only, so a result code passed to FptrStateName finds no row here.
constexpr Name kStateNames[] = {
    {fptr::PS_MONITOR, "FPTR_PS_MONITOR"},
    {fptr::PS_FISCAL_RECEIPT, "FPTR_PS_FISCAL_RECEIPT"},
    {fptr::PS_FISCAL_RECEIPT_TOTAL, "FPTR_PS_FISCAL_RECEIPT_TOTAL"},
    {fptr::PS_FISCAL_RECEIPT_ENDING, "FPTR_PS_FISCAL_RECEIPT_ENDING"},
    {fptr::PS_FISCAL_DOCUMENT, "FPTR_PS_FISCAL_DOCUMENT"},
    {fptr::PS_FIXED_OUTPUT, "FPTR_PS_FIXED_OUTPUT"},
    {fptr::PS_ITEM_LIST, "FPTR_PS_ITEM_LIST"},
    {fptr::PS_LOCKED, "FPTR_PS_LOCKED"},
    {fptr::PS_NONFISCAL, "FPTR_PS_NONFISCAL"},
    {fptr::PS_REPORT, "FPTR_PS_REPORT"},
};

template <std::size_t N>
std::string lookUp(const Name (&table)[N], std::int32_t code, const char* otherwise) {
    // Scans in table order and returns at the first match, so if two rows held the same code the
    // earlier row's name would win.
    for (const Name& entry : table) {
        if (entry.code == code) return entry.name;
    }
    return otherwise;
}

}  // namespace

// Every code the table lacks, whether it is a result or a state, comes back as the same
// unknown-error name, so the text cannot tell such codes apart.
std::string OposResultName(std::int32_t code) {
    return lookUp(kResultNames, code, "OPOS_E_UNKNOWN_ERROR");
}

// Uses the same lookup over the printer-state table; only the fallback differs, so an unlisted
// state reads as an unknown state rather than as an error.
std::string FptrStateName(std::int32_t state) {
    return lookUp(kStateNames, state, "FPTR_PS_UNKNOWN");
}

}  // namespace zirok::tester
