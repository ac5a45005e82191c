/*
 * Renders the register's documents as text lines on the tape through tape::print, turning code
 * page 866 texts into UTF-8 on the way. A receipt is printed in steps: printDocumentHead first,
 * then printItem, printVoid and printReceiptAdjustment as lines arrive, and printReceiptEnd, which
 * closes with printDocumentEnd itself. Logos, barcodes and pictures are drawn by picture_tape, and
 * the tape line carries the file name that keepDrawing returns, or nothing when no folder is set.
 * Every function appends to the same RegisterState, so calls must come in the order the paper
 * should read.
 */
#include "emulator/printouts.hpp"

#include <algorithm>
#include <cstdio>

#include "emulator/cp866_text.hpp"
#include "emulator/fiscal_storage.hpp"
#include "emulator/picture_tape.hpp"
#include "emulator/tape.hpp"
#include "emulator/tlv.hpp"

namespace zirok::emulator {

namespace {

using tape::leftRight;
using tape::print;

// Tested against the kPrintOptions table value; with the bit clear, a loaded logo is not printed.
constexpr std::uint32_t kPrintLogoBit = 0x04;
constexpr int kQrSymbology = 8;
constexpr int kReceiptQrModule = 4;

std::string device(std::string_view cp866) {
    return cp866ToUtf8(cp866);
}

std::string amount(Kopecks value) {
    return "=" + formatKopecks(value);
}

// DocumentType::None gives an empty title, so the head still prints a centered blank line.
const char* titleOf(DocumentType type) {
    switch (type) {
        case DocumentType::Service:
            return "НЕФИСКАЛЬНЫЙ ДОКУМЕНТ";
        case DocumentType::Sale:
            return "ПРИХОД";
        case DocumentType::Return:
            return "ВОЗВРАТ ПРИХОДА";
        case DocumentType::Purchase:
            return "РАСХОД";
        case DocumentType::PurchaseReturn:
            return "ВОЗВРАТ РАСХОДА";
        case DocumentType::CashIn:
            return "ВНЕСЕНИЕ";
        case DocumentType::CashOut:
            return "ВЫПЛАТА";
        case DocumentType::None:
            break;
    }
    return "";
}

// Expects the single bit that taxSystemBitOf picks; any other value, including several bits at
// once, prints "?".
const char* taxSystemName(std::uint32_t bit) {
    switch (bit) {
        case 1:
            return "ОСН";
        case 2:
            return "УСН доход";
        case 4:
            return "УСН доход - расход";
        case 8:
            return "ЕНВД";
        case 16:
            return "ЕСХН";
        case 32:
            return "ПАТЕНТ";
        default:
            return "?";
    }
}

// Bits of a marking code's check: 0 checked by the storage, 1 found valid by
// it, 2 checked by the marking service, 3 found valid by it.
std::string markLabel(int result) {
    // Later checks override earlier ones. For example, 15 gives [M+], 0x05 gives [M-] (service
    // checked, not valid) and 0x09 gives [M-] (storage checked, not valid). [M+] needs bits 1 and
    // 3, which rule out both [M-] cases, so a failed check can never show as [M+].
    std::string label = "[M]";
    if ((result & 0x0A) == 0x0A) label = "[M+]";
    if ((result & 0x04) != 0 && (result & 0x08) == 0) label = "[M-]";
    if ((result & 0x01) != 0 && (result & 0x02) == 0) label = "[M-]";
    return label;
}

}  // namespace

std::string priceText(std::int64_t micro) {
    std::string text = formatScaled(micro, 6);
    while (text.size() > 3 && text.back() == '0' && text[text.size() - 3] != '.') text.pop_back();
    return text;
}

// A fractional quantity such as 1/3 is shown as given. It is not rounded into the thousandths
// field.
std::string quantityText(const Item& item) {
    if (item.denominator > 0) {
        return std::to_string(item.numerator) + "/" + std::to_string(item.denominator);
    }
    return formatScaled(item.quantity, 3);
}

void printDocumentHead(RegisterState& state, const Document& document) {
    print(state, tape::rule('='));
    // When the logo file is not a readable 1-bit BMP, the bracketed label is still printed, just
    // without a file name.
    if (!state.logo.empty() && (state.tables.integer(table::kPrintOptions) & kPrintLogoBit) != 0) {
        const auto logo = drawMonochromeBmp(state.logo);
        print(state, tape::centered("[ЛОГОТИП" +
                                    (logo ? keepDrawing(state, *logo) : std::string()) + "]"));
    }
    // Header table rows 0 to 9, in order, with empty rows skipped and no blank lines left behind.
    for (int line = 0; line <= 9; ++line) {
        const std::string text = state.tables.text(table::kHeader, line);
        if (!text.empty()) print(state, tape::centered(device(text)));
    }
    if (isReceipt(document.type)) print(state, tape::centered("КАССОВЫЙ ЧЕК"));
    print(state, tape::centered(titleOf(document.type)));
    // A nonzero reference marks a document issued again. The line names the original's fiscal
    // document number.
    if (document.reference != 0) {
        print(state, tape::centered("ПОВТОР ДОКУМЕНТА ФД " + std::to_string(document.reference)));
    }
}

void printItem(RegisterState& state, const Item& item, std::size_t number) {
    print(state, std::to_string(number) + ". " + device(item.name));
    // The quantity-by-price line shows grossOf's amount. The item's discount or surcharge follows
    // on its own line.
    const Kopecks gross = grossOf(item);
    print(state, leftRight("   " + quantityText(item) + " x " + priceText(item.priceMicro),
                           amount(gross)));
    if (item.adjustmentSign == kAdjustmentDiscount) {
        print(state, leftRight("   СКИДКА", "-" + formatKopecks(item.adjustment)));
    } else if (item.adjustmentSign == kAdjustmentSurcharge) {
        print(state, leftRight("   НАДБАВКА", "+" + formatKopecks(item.adjustment)));
    }
    if (!item.extraText.empty()) print(state, "   " + device(item.extraText));
    // The tax line shows the name stored for the item's tax index and a VAT computed from
    // lineAmountOf at that index's rate.
    if (item.printTax) {
        print(state,
              leftRight("   " + device(state.tables.text(table::kTaxNames, item.taxIndex)),
                        amount(vatOf(lineAmountOf(item), state.tables.taxRate(item.taxIndex)))));
    }
    if (item.mark) print(state, "   " + markLabel(item.mark->result));
}

// The voided quantity, in thousandths, and its sum come from the caller and may be less than the
// item's own quantity.
void printVoid(RegisterState& state, const Item& item, std::int64_t quantity, Kopecks sum) {
    print(state, "СТОРНО " + device(item.name));
    print(state, leftRight("   " + formatScaled(quantity, 3) + " x " + priceText(item.priceMicro),
                           "-" + formatKopecks(sum)));
}

// An unnamed adjustment is labelled by its kind.
void printReceiptAdjustment(RegisterState& state, const ReceiptAdjustment& adjustment) {
    const std::string name = adjustment.name.empty()
                                 ? std::string(adjustment.discount ? "СКИДКА" : "НАДБАВКА")
                                 : device(adjustment.name);
    print(state,
          leftRight(name, (adjustment.discount ? "-" : "+") + formatKopecks(adjustment.amount)));
}

void printReceiptEnd(RegisterState& state, const Document& document, const ReceiptTotals& totals,
                     const StoredDocument& stored, bool cut) {
    print(state, tape::rule());
    print(state, leftRight("ИТОГ", amount(totals.total)));
    for (const Payment& payment : document.payments) {
        print(state, leftRight(device(state.tables.text(table::kPaymentNames, payment.type)),
                               amount(payment.amount)));
        for (const std::string& detail : payment.cashless) {
            if (!detail.empty()) print(state, "  " + device(detail));
        }
    }
    if (totals.change > 0) print(state, leftRight("СДАЧА", amount(totals.change)));
    // VAT sums are read back from the storage's signed TLV blocks, not recomputed. Tags 1102 to
    // 1107 index the labels from 0, so tag 1105 prints as "СУММА БЕЗ НДС", and other tags are
    // skipped.
    for (const std::string& block : stored.blocks) {
        for (const tlv::Entry& entry : tlv::entries(block)) {
            if (entry.tag < 1102 || entry.tag > 1107) continue;
            static constexpr const char* kVatLabels[] = {"СУММА НДС 20%",    "СУММА НДС 10%",
                                                         "СУММА С НДС 0%",   "СУММА БЕЗ НДС",
                                                         "СУММА НДС 20/120", "СУММА НДС 10/110"};
            print(state, leftRight(kVatLabels[entry.tag - 1102],
                                   amount(static_cast<Kopecks>(tlv::unsignedOf(entry.value)))));
        }
    }
    print(state, leftRight("СНО", taxSystemName(taxSystemBitOf(state, document.taxSystem))));
    if (!document.cashier.empty()) print(state, leftRight("КАССИР", device(document.cashier)));
    for (const Requisite& requisite : document.requisites) {
        // Requisites with bit 64 of their flag set go to the storage only and are left off the
        // tape.
        if ((requisite.flag & 64) == 0) {
            print(state, device(requisite.label) + device(requisite.value));
        }
    }
    for (const std::string& text : document.closingTexts) {
        if (!text.empty()) print(state, device(text));
    }
    print(state, leftRight("СМЕНА " + std::to_string(stored.shift),
                           "ЧЕК " + std::to_string(stored.receiptNumber)));
    print(state, leftRight(printedDateTime(stored.when), "ЗН ККТ " + state.identity.serialNumber));
    print(state, leftRight("ФН " + state.identity.fnNumber, "ФД " + std::to_string(stored.number)));
    print(state, "ФП " + std::to_string(stored.sign));
    // Height 0 is passed because QR codes ignore it. The QR text is the same string checkString
    // returns.
    printBarcode(state, kQrSymbology, checkString(state, stored), kReceiptQrModule, 0);
    printDocumentEnd(state, cut);
}

void printDocumentEnd(RegisterState& state, bool cut) {
    // Trailer rows 0 to 9 are printed the same way as the header, before the cut line.
    for (int line = 0; line <= 9; ++line) {
        const std::string text = state.tables.text(table::kTrailer, line);
        if (!text.empty()) print(state, tape::centered(device(text)));
    }
    // The knife's line, where the paper comes apart.
    if (cut) print(state, tape::centered("- - - - - - ОТРЕЗ - - - - - -"));
}

void printAnnulled(RegisterState& state) {
    print(state, tape::centered("*** ДОКУМЕНТ АННУЛИРОВАН ***"));
    print(state, tape::rule('~'));
}

// Builds t=YYYYMMDDTHHMM, s = total, fn = storage number, i = document number, fp = fiscal sign
// and n = calculation sign, joined by &. The 32-byte buffer holds the 13-character time with room
// to spare.
std::string checkString(const RegisterState& state, const StoredDocument& stored) {
    const CivilTime c = civilOf(stored.when);
    char when[32];
    std::snprintf(when, sizeof when, "%04d%02d%02dT%02d%02d", c.year, c.month, c.day, c.hour,
                  c.minute);
    return std::string("t=") + when + "&s=" + formatKopecks(stored.total) +
           "&fn=" + state.identity.fnNumber + "&i=" + std::to_string(stored.number) +
           "&fp=" + std::to_string(stored.sign) +
           "&n=" + std::to_string(calculationSignOf(stored.receiptType));
}

bool printBarcode(RegisterState& state, int symbology, std::string_view data, int module,
                  int height) {
    static constexpr const char* kNames[] = {"UPC-A", "UPC-E",   "EAN-13", "EAN-8", "CODE 39",
                                             "ITF",   "CODABAR", "?",      "QR",    "CODE 128"};
    // An index of 7, or one outside 0 to 9, prints as "?" while drawBarcode still decides whether
    // anything is drawn.
    const char* name = symbology >= 0 && symbology <= 9 ? kNames[symbology] : "?";
    // A phone reading the QR code shows Unicode, so its text is encoded as such.
    const std::string shown = symbology == kQrSymbology ? qrText(data) : device(data);
    // A QR code is drawn from its UTF-8 text, while linear symbologies get the raw bytes as sent.
    const auto drawing = drawBarcode(
        symbology, symbology == kQrSymbology ? std::string_view(shown) : data, module, height);
    // When the symbology cannot hold the data, no line is printed at all.
    if (!drawing) return false;
    print(state, "[" + std::string(name) + ": " + shown + keepDrawing(state, *drawing) + "]");
    return true;
}

void printPicture(RegisterState& state, const Picture& picture, std::string_view caption) {
    // The caption line is printed even for an empty picture, and only the preview is skipped.
    const std::string file = keepDrawing(state, drawRaster(picture));
    print(state, "[" + std::string(caption) + " " + std::to_string(picture.width) + "x" +
                     std::to_string(picture.height) + file + "]");
    if (picture.width <= 0 || picture.height <= 0) return;
    // A coarse preview: one character for a block of dots, dark when any dot in it is.
    const int rowBytes = picture.width / 8;
    // Columns are capped at the tape width, and blockWidth rounds up. A picture twice the tape
    // width puts 2 dots across and 4 rows down in each character.
    const int columns = std::min<int>(static_cast<int>(tape::kWidth), picture.width);
    const int blockWidth = (picture.width + columns - 1) / columns;
    const int blockHeight = blockWidth * 2;
    for (int top = 0; top < picture.height; top += blockHeight) {
        std::string line;
        for (int left = 0; left < picture.width; left += blockWidth) {
            bool dark = false;
            // Both loops stop at the first black dot, since one is enough to darken the character.
            for (int y = top; y < std::min(top + blockHeight, picture.height) && !dark; ++y) {
                for (int x = left; x < std::min(left + blockWidth, picture.width) && !dark; ++x) {
                    const auto byte = static_cast<unsigned char>(
                        picture.raster[static_cast<std::size_t>(y * rowBytes + x / 8)]);
                    // The most significant bit is the leftmost dot of its byte.
                    dark = (byte >> (7 - x % 8) & 1) != 0;
                }
            }
            line += dark ? '#' : ' ';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        print(state, line);
    }
}

}  // namespace zirok::emulator
