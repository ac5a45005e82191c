/*
 * A table of at most kSlots discount records, kept sorted by id, optionally followed by one
 * spanned row that offers a new record. Each record's read-only id item carries a serial that
 * survives row shifts, and after reading it also holds the fields as read. Editing state rests on
 * three serials: currentSerial_ with snapshot_ for cancel, freshSerial_ for an appended record not
 * yet posted, and nextSerial_ for new serials. busy_ makes currentMoved ignore moves the grid
 * causes itself. Reading runs beginReading, then addRead for each slot, then endReading.
 */
#include "tester/discount_grid.hpp"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

#include "tester/number_cells.hpp"

namespace zirok::tester {

namespace {

// Serials start at 1, so 0 stands for no record wherever a serial is compared.
constexpr int kSerialRole = Qt::UserRole;
// Set only on the id item of the spanned row.
constexpr int kNewRowRole = Qt::UserRole + 1;
// On a record's key cell: its fields as read.
constexpr int kReadNameRole = Qt::UserRole + 2;
constexpr int kReadTypeRole = Qt::UserRole + 3;
constexpr int kReadValueRole = Qt::UserRole + 4;

QTableWidgetItem* readOnly(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A missing item reads as empty text, so id() of such a cell is 0.
QString cellText(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

TDiscountGrid::TDiscountGrid(QWidget* parent) : QTableWidget(0, 4, parent) {
    setObjectName(QStringLiteral("tblDiscount"));
    setHorizontalHeaderLabels({QStringLiteral("Ид."), QStringLiteral("Наименование"),
                               QStringLiteral("Тип"), QStringLiteral("Величина")});
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The name takes what the page gains.
    horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
    // Not sized to its contents: the empty row's text lies in this column.
    horizontalHeader()->resizeSection(kId, 50);
    // The value column is edited through a number delegate with two decimals.
    setItemDelegateForColumn(kValue, new TNumberCellDelegate(2, QString(), this));
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) { currentMoved(row, previous); });
    // Any cell text change, including one made by setFields, announces a state change.
    connect(this, &QTableWidget::itemChanged, this, [this] { emit stateChanged(); });
}

QString TDiscountGrid::newRowText() {
    return QStringLiteral("Нажмите сдесь что бы добавить запись");
}

// The spanned row is recognised only as the last row with the marker role on its id item.
int TDiscountGrid::newRow() const {
    const int last = rowCount() - 1;
    const QTableWidgetItem* marker = last >= 0 ? item(last, kId) : nullptr;
    return marker && marker->data(kNewRowRole).toBool() ? last : -1;
}

int TDiscountGrid::recordCount() const {
    return rowCount() - (newRow() >= 0 ? 1 : 0);
}

std::int32_t TDiscountGrid::id(int record) const {
    // Text that is not a number gives 0.
    return cellText(this, record, kId).toInt();
}

QString TDiscountGrid::name(int record) const {
    return cellText(this, record, kName);
}

int TDiscountGrid::type(int record) const {
    const QComboBox* box = typeBox(record);
    // The spanned row and rows out of range have no combo box and give -1.
    return box ? box->currentIndex() : -1;
}

QString TDiscountGrid::value(int record) const {
    return cellText(this, record, kValue);
}

QComboBox* TDiscountGrid::typeBox(int row) const {
    return qobject_cast<QComboBox*>(cellWidget(row, kType));
}

quint64 TDiscountGrid::serial(int row) const {
    // Gives 0 for the spanned row and for any row outside the records.
    const QTableWidgetItem* key = row >= 0 && row < recordCount() ? item(row, kId) : nullptr;
    return key ? key->data(kSerialRole).toULongLong() : 0;
}

// A linear search; serial 0 never matches.
int TDiscountGrid::rowOf(quint64 serial) const {
    if (serial == 0) return -1;
    for (int row = 0; row < recordCount(); ++row) {
        if (this->serial(row) == serial) return row;
    }
    return -1;
}

TDiscountGrid::Fields TDiscountGrid::fields(int row) const {
    return {name(row), type(row), value(row)};
}

// Cells that are missing are skipped, so the spanned row is left untouched.
void TDiscountGrid::setFields(int row, const Fields& f) {
    if (QTableWidgetItem* cell = item(row, kName)) cell->setText(f.name);
    if (QComboBox* box = typeBox(row)) box->setCurrentIndex(f.type);
    if (QTableWidgetItem* cell = item(row, kValue)) cell->setText(f.value);
}

QTableWidgetItem* TDiscountGrid::insertRecord(int row, std::int32_t id, const Fields& f) {
    insertRow(row);
    QTableWidgetItem* key = readOnly(QString::number(id));
    // Every inserted record takes a fresh serial, even one re-read into the same slot.
    key->setData(kSerialRole, nextSerial_++);
    setItem(row, kId, key);
    setItem(row, kName, new QTableWidgetItem(f.name));
    auto* kind = new QComboBox(this);
    kind->addItems({QStringLiteral("Процент"), QStringLiteral("Сумма")});
    kind->setCurrentIndex(f.type);
    // The combo is a cell widget, not an item, so its changes do not fire itemChanged and are
    // announced here instead.
    connect(kind, &QComboBox::currentIndexChanged, this, [this] { emit stateChanged(); });
    setCellWidget(row, kType, kind);
    setItem(row, kValue, new QTableWidgetItem(f.value));
    return key;
}

// The empty row at the end is there exactly while a slot is free.
void TDiscountGrid::showNewRow() {
    const bool wanted = recordCount() < kSlots;
    const bool shown = newRow() >= 0;
    if (wanted == shown) return;
    // The previous busy_ is restored afterwards because some callers are already busy, such as
    // appendRecord, while endReading calls this before clearing busy_.
    const bool wasBusy = busy_;
    busy_ = true;
    if (wanted) {
        const int row = rowCount();
        insertRow(row);
        auto* text = new QTableWidgetItem(newRowText());
        text->setFlags(Qt::ItemIsEnabled);
        text->setData(kNewRowRole, true);
        text->setTextAlignment(Qt::AlignCenter);
        text->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        QFont font = text->font();
        font.setItalic(true);
        text->setFont(font);
        setItem(row, kId, text);
        // The span covers all four columns, while the marker item sits in the id column.
        setSpan(row, 0, 1, columnCount());
    } else {
        removeRow(newRow());
    }
    busy_ = wasBusy;
}

void TDiscountGrid::beginReading() {
    // An open editor is discarded rather than committed into rows about to vanish.
    closeOpenEditor(false);
    busy_ = true;
    // Drops the old spanned row's span before its row goes.
    clearSpans();
    setRowCount(0);
    freshSerial_ = 0;
    currentSerial_ = 0;
}

void TDiscountGrid::addRead(std::int32_t id, const QString& name, int type, const QString& value,
                            bool read) {
    int row = 0;
    while (row < rowCount() && this->id(row) <= id) ++row;
    QTableWidgetItem* key = insertRecord(row, id, {name, type, value});
    // A slot that was not read gets no read roles, so unchangedSinceRead reports it as changed.
    if (!read) return;
    key->setData(kReadNameRole, name);
    key->setData(kReadTypeRole, type);
    key->setData(kReadValueRole, value);
}

bool TDiscountGrid::unchangedSinceRead(int record) const {
    const QTableWidgetItem* key =
        record >= 0 && record < recordCount() ? item(record, kId) : nullptr;
    if (!key || !key->data(kReadNameRole).isValid()) return false;
    const Fields read{key->data(kReadNameRole).toString(), key->data(kReadTypeRole).toInt(),
                      key->data(kReadValueRole).toString()};
    return fields(record) == read;
}

void TDiscountGrid::endReading(int currentRecord) {
    showNewRow();
    busy_ = false;
    if (recordCount() > 0) {
        // A position that no longer exists falls back to the first record; with no records nothing
        // is made current.
        moveTo(currentRecord >= 0 && currentRecord < recordCount() ? currentRecord : 0, kName);
    }
    emit recordsChanged();
    emit stateChanged();
}

// A slot's number: the lowest one no record holds. Before any record is
// deleted that is the number of records, as a technician expects; after one
// is deleted it is the freed slot, so the new record does not overwrite a
// kept one when the table is written.
std::int32_t TDiscountGrid::freeId() const {
    // With ids 0, 1 and 3 held, this gives 2.
    for (std::int32_t candidate = 0; candidate < kSlots; ++candidate) {
        bool used = false;
        for (int row = 0; row < recordCount() && !used; ++row) used = id(row) == candidate;
        if (!used) return candidate;
    }
    // Reached only when every id from 0 to kSlots-1 is held.
    return recordCount();
}

void TDiscountGrid::appendRecord() {
    if (recordCount() >= kSlots) return;
    const std::int32_t newId = freeId();
    int row = 0;
    while (row < recordCount() && id(row) <= newId) ++row;
    busy_ = true;
    // These defaults are the same fields currentMoved compares against to take an untouched append
    // away.
    insertRecord(row, newId, {QString(), 0, QStringLiteral("0,00")});
    busy_ = false;
    freshSerial_ = serial(row);
    // Appending the sixteenth record removes the spanned row here.
    showNewRow();
    moveTo(row, kName);
    editItem(item(row, kName));
    emit recordsChanged();
}

void TDiscountGrid::moveTo(int row, int column) {
    busy_ = true;
    // The move is muted, so the serial and snapshot are taken here instead of in currentMoved.
    setCurrentCell(row, column);
    busy_ = false;
    currentSerial_ = serial(row);
    snapshot_ = fields(row);
    emit stateChanged();
}

void TDiscountGrid::currentMoved(int row, int previous) {
    if (busy_) return;
    // Only the column changed; the record and its snapshot stay.
    if (row == previous) {
        emit stateChanged();
        return;
    }
    // Leaving a record keeps its changes; an appended record left as it was
    // given is taken away again. Both once the view has committed the editor
    // it closes for the move.
    const quint64 left = currentSerial_;
    // A move onto the spanned row means a new record is wanted.
    const bool append = row >= 0 && row == newRow();
    currentSerial_ = append ? 0 : serial(row);
    if (currentSerial_ != 0) snapshot_ = fields(row);
    if ((left != 0 && left == freshSerial_) || append) {
        // Deferred by a zero timer. The lambda checks freshSerial_ again, because a post or cancel
        // in between may have cleared it, and finds the row by serial, because rows may have
        // shifted.
        QTimer::singleShot(0, this, [this, left, append] {
            if (left != 0 && left == freshSerial_) {
                freshSerial_ = 0;
                const int at = rowOf(left);
                if (at >= 0 && fields(at) == Fields{QString(), 0, QStringLiteral("0,00")}) {
                    removeRecordRow(at);
                    showNewRow();
                    emit recordsChanged();
                }
            }
            // Appends only if the user is still on the spanned row when the timer fires.
            if (append && currentRow() == newRow()) appendRecord();
        });
    }
    emit stateChanged();
}

// With no record left nothing is current, so the first click on the empty
// row is a move onto it and appends.
void TDiscountGrid::clearCurrent() {
    busy_ = true;
    setCurrentIndex(QModelIndex());
    busy_ = false;
    currentSerial_ = 0;
}

void TDiscountGrid::removeRecordRow(int row) {
    busy_ = true;
    removeRow(row);
    busy_ = false;
}

// The record at `row` goes; the one below it (or the last) becomes current.
void TDiscountGrid::dropRecord(int row) {
    removeRecordRow(row);
    showNewRow();
    if (recordCount() > 0) {
        // With five records, deleting row 4 leaves four and makes row 3 current.
        moveTo(std::min(row, recordCount() - 1), kName);
    } else {
        clearCurrent();
    }
    emit recordsChanged();
}

void TDiscountGrid::closeOpenEditor(bool keep) {
    if (state() != QAbstractItemView::EditingState) return;
    QWidget* editor = indexWidget(currentIndex());
    // In the type column the open widget is the combo box itself, which must not be closed as an
    // editor.
    if (!editor || currentColumn() == kType) return;
    // Writes the editor's text into the item before the editor closes, so the kept value is in the
    // cell.
    if (keep) commitData(editor);
    closeEditor(editor, keep ? QAbstractItemDelegate::SubmitModelCache
                             : QAbstractItemDelegate::RevertModelCache);
}

bool TDiscountGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool started = QTableWidget::edit(index, trigger, event);
    // Reports only editors that actually opened.
    if (started) emit stateChanged();
    return started;
}

void TDiscountGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableWidget::closeEditor(editor, hint);
    emit stateChanged();
}

void TDiscountGrid::keyPressEvent(QKeyEvent* event) {
    // Escape inside an editor is left to the view, which closes the editor; outside one it cancels
    // only when the record has pending changes.
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState &&
        isEditing()) {
        cancelRecord();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

bool TDiscountGrid::hasCurrentRecord() const {
    return currentRow() >= 0 && currentRow() < recordCount();
}

bool TDiscountGrid::isEditing() const {
    if (!hasCurrentRecord()) return false;
    const int row = currentRow();
    // A record counts as editing if an editor is open, if it is the unposted append, or if its
    // fields differ from the snapshot taken when it became current or was last posted.
    return state() == QAbstractItemView::EditingState || serial(row) == freshSerial_ ||
           (serial(row) == currentSerial_ && fields(row) != snapshot_);
}

void TDiscountGrid::first() {
    // Keeps the current column, using column 0 when none is set.
    if (recordCount() > 0) setCurrentCell(0, std::max(currentColumn(), 0));
}

void TDiscountGrid::prior() {
    if (hasCurrentRecord() && currentRow() > 0)
        setCurrentCell(currentRow() - 1, std::max(currentColumn(), 0));
}

void TDiscountGrid::next() {
    if (hasCurrentRecord() && currentRow() + 1 < recordCount())
        setCurrentCell(currentRow() + 1, std::max(currentColumn(), 0));
}

void TDiscountGrid::last() {
    if (recordCount() > 0) setCurrentCell(recordCount() - 1, std::max(currentColumn(), 0));
}

void TDiscountGrid::deleteRecord() {
    if (!hasCurrentRecord()) return;
    closeOpenEditor(false);
    const int row = currentRow();
    // freshSerial_ is cleared before the row goes so the serial is not left pointing at a removed
    // record.
    if (serial(row) == freshSerial_) freshSerial_ = 0;
    dropRecord(row);
    emit stateChanged();
}

void TDiscountGrid::editRecord() {
    if (!hasCurrentRecord()) return;
    const int row = currentRow();
    int column = currentColumn();
    if (column == kType) {
        typeBox(row)->setFocus();
        return;
    }
    // The id column cannot be edited, so editing moves to the name.
    if (column != kName && column != kValue) column = kName;
    setCurrentCell(row, column);
    editItem(item(row, column));
}

void TDiscountGrid::postRecord() {
    if (!hasCurrentRecord()) return;
    closeOpenEditor(true);
    const int row = currentRow();
    // Posting makes an appended record permanent, so later moves and cancels no longer take it
    // away.
    if (serial(row) == freshSerial_) freshSerial_ = 0;
    currentSerial_ = serial(row);
    snapshot_ = fields(row);
    emit recordsChanged();
    emit stateChanged();
}

void TDiscountGrid::cancelRecord() {
    if (!hasCurrentRecord()) return;
    closeOpenEditor(false);
    const int row = currentRow();
    // An unposted append is removed outright; any other record gets its snapshot back. A record
    // whose serial is not currentSerial_ is left as it is.
    if (serial(row) == freshSerial_) {
        freshSerial_ = 0;
        dropRecord(row);
    } else if (serial(row) == currentSerial_) {
        setFields(row, snapshot_);
    }
    emit stateChanged();
}

}  // namespace zirok::tester
