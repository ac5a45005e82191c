/*
 * Builds the VAT-rate grid and the preset-discount grid on their pages and moves their contents to
 * and from the connected printer through the service object. Each button runs its operation
 * through guarded, which does nothing without a connection and turns a raised exception into an
 * error box. A write is followed by a re-read even when the user declined or the write stopped
 * part-way. Reads fill the grids and, from a local object's destructor, emit the choices found for
 * the receipt page, so the signal goes out on a raise too. Writes ask first, check every row, and
 * skip what is unchanged since the read; the first failed call ends the write with the service
 * object's text.
 */
#include "tester/tables_page.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "platform/ui_hooks.hpp"
#include "tester/device_text.hpp"
#include "tester/discount_grid.hpp"
#include "tester/grid_navigator.hpp"
#include "tester/number_cells.hpp"
#include "tester/ole_object.hpp"
#include "tester/opos_names.hpp"
#include "tester/probe_session.hpp"
#include "tester/progress_window.hpp"
#include "tester/qt_dialogs.hpp"
#include "tester/receipt_page.hpp"

namespace zirok::tester {

using platform::Variant;
namespace mb = platform::mb;

namespace {

// DirectIO command numbers; each call carries the slot or rate identifier in its data argument and
// the text by reference.
constexpr std::int32_t kReadDiscount = 161;
constexpr std::int32_t kWriteDiscount = 162;
constexpr std::int32_t kReadVatName = 163;
constexpr std::int32_t kWriteVatName = 164;
// A read asks for every slot the grid has room for, whether or not earlier slots failed.
constexpr int kDiscountSlots = TDiscountGrid::kSlots;
// The register's table has a handful of rates; the control object refuses
// the first identifier past it, this only bounds a control object that never does.
constexpr int kMaxVatIds = 64;
// The longest name either check lets through, counted in characters before conversion to the
// device's code page.
constexpr int kNameLength = 150;
// Amounts travel as 1/10000 in a 64-bit integer.
constexpr double kMaxAmount = 922337203685477.0;

// The column order of the captions and of the field names set on the header items.
enum VatColumn { kVatId, kVatName, kVatValue };

// Whether a name was read, and the name as it was shown then.
constexpr int kReadRole = Qt::UserRole;
constexpr int kReadNameRole = Qt::UserRole + 1;
// A column's field name, on its header item.
constexpr int kFieldRole = Qt::UserRole;

// Rates and amounts are shown with the Russian decimal comma, so a rate of 12.5 appears as
// "12,5000".
QLocale russian() {
    QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

QPushButton* button(const QString& name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// An empty table with one column per header, whole-row selection and no row numbers.
QTableWidget* grid(const QString& name, const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

// Only the editable flag is cleared, so the cell can still be selected and made current.
QTableWidgetItem* readOnly(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// An empty string for a cell that has no item.
QString cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// A name the technician did not change is not written back: the register
// holds it already, and the conversions between the code pages are exact
// for letters only, so a name passed through both could come back with
// other bytes.
bool vatNameUnchanged(const QTableWidget& table, int row) {
    // A name whose read failed carries no read flag, so it is always written back, as is one
    // edited to any other text.
    const QTableWidgetItem* item = table.item(row, kVatName);
    return item && item->data(kReadRole).toBool() &&
           item->data(kReadNameRole).toString() == item->text();
}

QWidget* buttonRow(QPushButton* write, QPushButton* read, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(write);
    layout->addWidget(read);
    layout->addStretch(1);
    return row;
}

}  // namespace

// Parented to the VAT page, so this object goes with that page.
TTablesPage::TTablesPage(TProbeSession& session, QWidget* vatPage, QWidget* discountPage)
    : QObject(vatPage), session_(session) {
    setObjectName(QStringLiteral("TablesPage"));
    auto* vat = new QVBoxLayout(vatPage);
    vat->setContentsMargins(4, 4, 4, 4);
    tblVAT = grid(QStringLiteral("tblVAT"),
                  {QStringLiteral("Ид."), QStringLiteral("Наименование"), QStringLiteral("Ставка")},
                  vatPage);
    // The technician reads the captions; the table's fields keep their names.
    const char* const fields[] = {"vatID", "vatName", "vatValue"};
    for (int column = 0; column < tblVAT->columnCount(); ++column) {
        // kFieldRole shares kReadRole's value, but it is set only on header items and kReadRole
        // only on name cells, so the two never meet on one item.
        tblVAT->horizontalHeaderItem(column)->setData(kFieldRole, QLatin1String(fields[column]));
    }
    btnSaveVAT =
        button(QStringLiteral("btnSaveVAT"), QStringLiteral("Записать в регистратор"), vatPage);
    btnReadVAT = button(QStringLiteral("btnReadVAT"), QStringLiteral("Перечитать из  регистратора"),
                        vatPage);
    vat->addWidget(tblVAT, 1);
    vat->addWidget(buttonRow(btnSaveVAT, btnReadVAT, vatPage));

    auto* discounts = new QVBoxLayout(discountPage);
    discounts->setContentsMargins(4, 4, 4, 4);
    tblDiscount = new TDiscountGrid(discountPage);
    btnWriteDiscount = button(QStringLiteral("btnWriteDiscount"),
                              QStringLiteral("Записать в регистратор"), discountPage);
    btnReadDiscount = button(QStringLiteral("btnReadDiscount"),
                             QStringLiteral("Перечитать из  регистратора"), discountPage);
    // Replaces grid()'s stretched last section: the name column takes the spare width and the
    // identifier column fits its text.
    tblVAT->horizontalHeader()->setStretchLastSection(false);
    tblVAT->horizontalHeader()->setSectionResizeMode(kVatName, QHeaderView::Stretch);
    tblVAT->horizontalHeader()->setSectionResizeMode(kVatId, QHeaderView::ResizeToContents);
    // The rate cells get a number delegate given 4 and "%", the same precision and suffix
    // ReadVatTable writes into them.
    tblVAT->setItemDelegateForColumn(kVatValue,
                                     new TNumberCellDelegate(4, QStringLiteral("%"), tblVAT));
    discounts->addWidget(tblDiscount, 1);
    discounts->addWidget(new TGridNavigator(*tblDiscount, discountPage));
    discounts->addWidget(buttonRow(btnWriteDiscount, btnReadDiscount, discountPage));
    // Writing waits for records; recordsChanged turns the button on while the grid holds at least
    // one.
    btnWriteDiscount->setEnabled(false);
    connect(tblDiscount, &TDiscountGrid::recordsChanged, this,
            [this] { btnWriteDiscount->setEnabled(tblDiscount->recordCount() > 0); });

    onClicked(btnReadVAT, this, [this] { guarded(&TTablesPage::ReadVatTable); });
    // The re-read shows what the register holds afterwards, including the rows a write that
    // stopped part-way did send.
    onClicked(btnSaveVAT, this, [this] {
        guarded(&TTablesPage::WriteVatTable);
        guarded(&TTablesPage::ReadVatTable);
    });
    onClicked(btnReadDiscount, this, [this] { guarded(&TTablesPage::ReadPresetDiscounts); });
    onClicked(btnWriteDiscount, this, [this] {
        guarded(&TTablesPage::WritePresetDiscounts);
        guarded(&TTablesPage::ReadPresetDiscounts);
    });
}

OleObject& TTablesPage::printer() {
    return session_.printer();
}

// A read may have turned painting off before raising, so both grids get it back and the progress
// window is hidden before what() is shown.
void TTablesPage::guarded(void (TTablesPage::*operation)()) {
    if (!session_.printerConnected()) return;
    try {
        (this->*operation)();
    } catch (const std::exception& e) {
        HideProgress();
        tblVAT->setUpdatesEnabled(true);
        tblDiscount->setUpdatesEnabled(true);
        showError(QString::fromUtf8(e.what()));
    }
}

// A failure without the service object's text still says which call failed.
void TTablesPage::failed(const QString& call, std::int32_t result) {
    QString text = printer().getText(u"ErrorString");
    // For example, "DirectIO 164: " followed by the result's OPOS name.
    if (text.isEmpty())
        text = call + QStringLiteral(": ") + QString::fromStdString(OposResultName(result));
    showError(text);
}

void TTablesPage::ReadVatTable() {
    // The current row is remembered so that the selection survives the rebuild when the row still
    // exists.
    const int current = tblVAT->currentRow();
    tblVAT->setUpdatesEnabled(false);
    tblVAT->setRowCount(0);
    // The choices go out even when a call raises part-way, as far as they
    // were read.
    QStringList choices;
    bool complete = false;
    // choices and complete are declared before this object, so they are still alive when its
    // destructor runs, on a return or during unwinding; complete is read through the reference and
    // is true only if the loop finished.
    struct Announce {
        TTablesPage* page;
        const QStringList& choices;
        const bool& complete;
        ~Announce() { emit page->vatChoicesRead(choices, complete); }
    } announce{this, choices, complete};
    // The identifiers are asked for from 0 upward; the first one GetVatEntry refuses ends the
    // table.
    for (std::int32_t id = 0; id < kMaxVatIds; ++id) {
        Variant vatId(id);
        Variant rate(0);
        // The rate comes back in 1/10000 and is shown divided: 200000 becomes "20,0000%".
        if (printer().callInt(u"GetVatEntry", {Variant::byRef(vatId), 0, Variant::byRef(rate)}) !=
            0) {
            break;
        }
        Variant data(id);
        Variant text(std::u16string{});
        QString name;
        QString read;
        // When the name read fails, name and read stay null, and the row is still added with an
        // empty name and no read flag.
        if (printer().callInt(u"DirectIO",
                              {kReadVatName, Variant::byRef(data), Variant::byRef(text)}) == 0) {
            read = toText(text);
            name = fromDeviceText(read).trimmed();
        }
        const int row = tblVAT->rowCount();
        tblVAT->insertRow(row);
        tblVAT->setItem(row, kVatId, readOnly(QString::number(id)));
        auto* nameItem = new QTableWidgetItem(name);
        // Only whether the call succeeded is kept; read's raw text is not stored.
        nameItem->setData(kReadRole, !read.isNull());
        // The trimmed name as shown, which vatNameUnchanged compares with the cell's text at write
        // time.
        nameItem->setData(kReadNameRole, name);
        tblVAT->setItem(row, kVatName, nameItem);
        tblVAT->setItem(row, kVatValue,
                        new QTableWidgetItem(russian().toString(toInt(rate) / 10000.0, 'f', 4) +
                                             QLatin1Char('%')));
        // The choice uses the identifier as data holds it after the call, as in "2 - " followed by
        // the name.
        choices << QString::number(toInt(data)) + QStringLiteral(" - ") + name;
    }
    // With no rows there is nothing to write.
    const bool any = tblVAT->rowCount() > 0;
    btnSaveVAT->setEnabled(any);
    // Set last, so a raise anywhere above leaves the announced choices marked incomplete.
    complete = true;
    if (current >= 0 && current < tblVAT->rowCount()) tblVAT->setCurrentCell(current, kVatName);
    tblVAT->setUpdatesEnabled(true);
}

// Rows are checked in order and the message names the first bad one counted from 1; a rate must
// parse and lie in 0 to 100.
bool TTablesPage::vatRowsValid() {
    for (int row = 0; row < tblVAT->rowCount(); ++row) {
        double value = 0;
        const QString where = QStringLiteral(" в строке ") + QString::number(row + 1);
        if (!parseGridNumber(cell(tblVAT, row, kVatValue), value) || value < 0 || value > 100) {
            showError(QStringLiteral("Неверная налоговая ставка") + where +
                      QStringLiteral(": нужно число от 0 до 100"));
            return false;
        }
        if (cell(tblVAT, row, kVatName).size() > kNameLength) {
            showError(QStringLiteral("Наименование налоговой ставки") + where +
                      QStringLiteral(" длиннее 150 символов"));
            return false;
        }
    }
    return true;
}

// Each row sends its rate, then its name unless unchanged, and SetVatTable is called only after
// every row succeeded; an early failure leaves the rows already sent.
void TTablesPage::WriteVatTable() {
    if (askUser(QStringLiteral("Перезаписать таблицу налоговых ставок?"), QStringLiteral("Вопрос"),
                mb::kYesNo | mb::kIconQuestion) != platform::kIdYes) {
        return;
    }
    if (!vatRowsValid()) return;
    for (int row = 0; row < tblVAT->rowCount(); ++row) {
        double value = 0;
        // The parse result is not checked again; vatRowsValid has already accepted every row.
        parseGridNumber(cell(tblVAT, row, kVatValue), value);
        Variant id(cell(tblVAT, row, kVatId).toInt());
        // Rates go in 1/10000: 12,5 becomes 125000 after llround, and 100 becomes 1000000, well
        // inside 32 bits.
        Variant rate(static_cast<std::int32_t>(std::llround(value * 10000)));
        if (const std::int32_t r =
                printer().callInt(u"SetVatValue", {Variant::byRef(id), Variant::byRef(rate)})) {
            return failed(QStringLiteral("SetVatValue"), r);
        }
        if (vatNameUnchanged(*tblVAT, row)) continue;
        Variant data(cell(tblVAT, row, kVatId).toInt());
        Variant text(toDeviceText(cell(tblVAT, row, kVatName)).toStdU16String());
        if (const std::int32_t r = printer().callInt(
                u"DirectIO", {kWriteVatName, Variant::byRef(data), Variant::byRef(text)})) {
            return failed(QStringLiteral("DirectIO 164"), r);
        }
    }
    if (const std::int32_t r = printer().callInt(u"SetVatTable")) {
        failed(QStringLiteral("SetVatTable"), r);
    }
}

void TTablesPage::ReadPresetDiscounts() {
    const int current = tblDiscount->currentRow();
    tblDiscount->setUpdatesEnabled(false);
    // beginReading and the matching endReading bracket the fill; endReading gets the row that was
    // current before.
    tblDiscount->beginReading();
    QStringList choices;
    bool complete = false;
    // A call that raises still leaves a grid that takes edits and moves, and
    // the choices read so far.
    struct EndReading {
        TTablesPage* page;
        TDiscountGrid* grid;
        int current;
        const QStringList& choices;
        const bool& complete;
        // The choices are sent before the grid is given back its current row and its painting.
        ~EndReading() {
            emit page->presetDiscountChoicesRead(choices, complete, grid->recordCount() > 0);
            grid->endReading(current);
            grid->setUpdatesEnabled(true);
        }
    } end{this, tblDiscount, current, choices, complete};
    for (std::int32_t number = 0; number < kDiscountSlots; ++number) {
        Variant data(number);
        Variant text(std::u16string{});
        const std::int32_t result = printer().callInt(
            u"DirectIO", {kReadDiscount, Variant::byRef(data), Variant::byRef(text)});
        // The identifier comes from data as it stands after the call, whether or not the call
        // succeeded.
        const std::int32_t id = toInt(data);
        int type = -1;
        QString value;
        QString name;
        if (result == 0) {
            // The reply is split on character 1 with empty parts dropped; value() yields an empty
            // string for a part that is not there.
            const QStringList words = toText(text).split(QChar(1), Qt::SkipEmptyParts);
            bool ok = false;
            type = words.value(0).trimmed().toInt(&ok);
            // A type that does not parse becomes 0; -1 is kept only for a slot whose call failed.
            if (!ok) type = 0;
            const qlonglong amount = words.value(1).trimmed().toLongLong(&ok);
            // Amounts come in 1/10000 and are shown to two places: 1234500 reads "123,45"; one
            // that does not parse shows "0,00".
            value = russian().toString((ok ? amount : 0) / 10000.0, 'f', 2);
            // Converted before trimming: a letter in the device's code page
            // can be a byte that reads as a space (а is 0xA0 in 866).
            name = fromDeviceText(words.value(2)).trimmed();
            // Only slots read successfully become choices; a failed one is still added to the
            // grid, flagged as unread.
            choices << QString::number(id) + QStringLiteral(" - ") + name;
        }
        tblDiscount->addRead(id, name, type, value, result == 0);
    }
    complete = true;
}

bool TTablesPage::discountRowsValid() {
    for (int row = 0; row < tblDiscount->recordCount(); ++row) {
        const QString name = tblDiscount->name(row);
        // A record with a blank name is neither checked nor written.
        if (name.trimmed().isEmpty()) continue;
        const QString where = QStringLiteral(" в строке ") + QString::number(row + 1);
        if (name.size() > kNameLength) {
            showError(QStringLiteral("Наименование скидки") + where +
                      QStringLiteral(" длиннее 150 символов"));
            return false;
        }
        // A type of 0 or below, including the -1 of an unread slot, is checked as a percentage up
        // to 100; any other type against kMaxAmount / 10000.
        const bool percent = tblDiscount->type(row) <= 0;
        const double limit = percent ? 100 : kMaxAmount / 10000;
        double value = 0;
        if (!parseGridNumber(tblDiscount->value(row), value) || value < 0 || value > limit) {
            showError(QStringLiteral("Неверная величина скидки") + where +
                      QStringLiteral(": нужно число от 0 до ") +
                      (percent ? QStringLiteral("100") : QStringLiteral("922337203685,47")));
            return false;
        }
    }
    return true;
}

void TTablesPage::WritePresetDiscounts() {
    if (askUser(QStringLiteral("Перезаписать таблицу предустановленных скидок?"),
                QStringLiteral("Вопрос"), mb::kYesNo | mb::kIconQuestion) != platform::kIdYes) {
        return;
    }
    // The record being edited is written as it stands, as leaving it would post it.
    tblDiscount->postRecord();
    if (!discountRowsValid()) return;
    for (int row = 0; row < tblDiscount->recordCount(); ++row) {
        const QString name = tblDiscount->name(row);
        // A record left as it was read is not written back: the service
        // object holds it already, to the byte of its name and the 1/10000
        // of its amount the grid does not show; a text passed back and forth
        // could differ in both.
        if (name.trimmed().isEmpty() || tblDiscount->unchangedSinceRead(row)) continue;
        double value = 0;
        // The parse result is not checked again; discountRowsValid has already accepted this row.
        parseGridNumber(tblDiscount->value(row), value);
        // The record goes out as type, amount and name joined by character 1: a negative type is
        // sent as 0, and type 1 with 123,45 gives "1", "1234500", then the name in device text.
        const QString text = QString::number(std::max(tblDiscount->type(row), 0)) + QChar(1) +
                             QString::number(std::llround(value * 10000)) + QChar(1) +
                             toDeviceText(name);
        // The slot identifier as the read returned it, kept in the grid's record.
        Variant data(tblDiscount->id(row));
        Variant wire(text.toStdU16String());
        if (const std::int32_t r = printer().callInt(
                u"DirectIO", {kWriteDiscount, Variant::byRef(data), Variant::byRef(wire)})) {
            // Records before the failed one stay written; the re-read that follows shows them.
            return failed(QStringLiteral("DirectIO 162"), r);
        }
    }
}

}  // namespace zirok::tester
