#pragma once
// Documents kept in the fiscal storage, read back over the register link:
// as text for a person, and as a receipt issued again on the register.
#include <cstdint>
#include <string>

#include "protocol/pending_values.hpp"
#include "protocol/register_link.hpp"

namespace zirok::protocol {

// Document `number` as text (Windows-1251): the name of its type and a line
// break, then the lines of each block. Selects it with GetFnInfo 15 and
// reads blocks with 16 until the register answers that none is left. The
// result is request 15's when that fails; a block read failing otherwise (a
// lost answer, a device error) or a document longer than any the storage
// holds (DocumentCut) is the result, with `text` holding what was read. Text
// conversion is off throughout and restored. Block faults are traced to the
// link's traffic log and keep the text made.
Result ReadStoredDocumentText(RegisterSession& session, std::int64_t number, bool showTagNumbers,
                              std::string& text);

// Prints stored receipt `number` again as a new receipt: its items with
// their payment signs and the discount or surcharge each had (the
// difference of its stored amount from price × quantity), the rounding
// discount `roundingAmount` (cleared when `number` is not the last receipt,
// to which it belongs), its payments
// (one cash payment of the total when it has no other), and "[M+]"-style
// labels after marked items. `cashier` opens it when the stored receipt
// names none. Text conversion and package mode are off throughout and
// restored; the answer time-out is 20 s. The result is the close's, or
// DocumentAnnul's when the close failed, or request 15's when the document
// cannot be selected. The whole document is read and its items checked
// before anything is printed: a block that cannot be read is the result,
// and a damaged item (a member past its end, a value wider than its kind, no
// name, price or quantity) gives DocumentDamaged; nothing is printed then.
Result ReissueStoredReceipt(RegisterSession& session, PendingValues& pending,
                            std::int64_t& roundingAmount, std::int64_t number,
                            const std::string& cashier);

// The text of a receipt's QR code for the last document:
// "t=YYYYMMDDTHHMM&s=SUM&fn=FN&i=DOC&fp=SIGN&n=KIND". The result is the first
// failing query's, with `check` then untouched.
Result ReceiptCheckString(RegisterSession& session, std::string& check);

// What is printed after an item whose marking code was checked: "[M+]" when
// both checks found it valid (bits 1 and 3), "[M-]" when a check ran and did
// not (bit 2 without 3, or bit 0 without 1), "[M]" otherwise.
std::string_view MarkLabel(std::uint8_t checkResult);

}  // namespace zirok::protocol
