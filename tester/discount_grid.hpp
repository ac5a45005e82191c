#pragma once
// The grid of the sixteen preset discounts, edited a record at a time as a
// table of records is: a record's changes are kept or taken back as a whole
// (the navigator's post and cancel), leaving a record keeps its changes, and
// while slots are free an empty row at the end offers a new record.
#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QTableWidget>
#include <cstdint>

namespace zirok::tester {

class TDiscountGrid : public QTableWidget {
    Q_OBJECT

  public:
    enum Column { kId, kName, kType, kValue };
    static constexpr int kSlots = 16;

    explicit TDiscountGrid(QWidget* parent);
    using QTableWidget::edit;

    // The text of the empty row that appends a record.
    static QString newRowText();

    int recordCount() const;
    bool newRowShown() const { return newRow() >= 0; }
    std::int32_t id(int record) const;
    QString name(int record) const;
    // 0 percentage, 1 amount, -1 a slot whose reading failed.
    int type(int record) const;
    QString value(int record) const;

    // Reading replaces every record; the user's place is kept when it still
    // exists, the first record is current otherwise.
    void beginReading();
    // `read` says whether the slot was read; a slot whose reading failed
    // counts as changed.
    void addRead(std::int32_t id, const QString& name, int type, const QString& value, bool read);
    // Whether a record's fields are still as they were read.
    bool unchangedSinceRead(int record) const;
    void endReading(int currentRecord);

    // The navigator's actions on the current record.
    void first();
    void prior();
    void next();
    void last();
    void deleteRecord();
    void editRecord();
    void postRecord();
    void cancelRecord();

    bool hasCurrentRecord() const;
    // The current record has changes not yet posted, an open editor, or was
    // appended and never posted.
    bool isEditing() const;

  signals:
    // A record was appended, posted or deleted, or the records were read.
    void recordsChanged();
    // The current record, its fields or its editing state changed.
    void stateChanged();

  protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // Escape outside an editor takes the record's changes back, as the
    // navigator's cancel does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Fields {
        QString name;
        int type = 0;
        QString value;
        bool operator==(const Fields&) const = default;
    };

    Fields fields(int row) const;
    void setFields(int row, const Fields& fields);
    QComboBox* typeBox(int row) const;
    quint64 serial(int row) const;
    int rowOf(quint64 serial) const;
    int newRow() const;
    void showNewRow();
    QTableWidgetItem* insertRecord(int row, std::int32_t id, const Fields& fields);
    std::int32_t freeId() const;
    void appendRecord();
    void currentMoved(int row, int previous);
    void moveTo(int row, int column);
    void closeOpenEditor(bool keep);
    void removeRecordRow(int row);
    void dropRecord(int row);
    void clearCurrent();

    quint64 nextSerial_ = 1;
    // The record whose fields `snapshot_` holds as they were last posted.
    quint64 currentSerial_ = 0;
    Fields snapshot_;
    // The record appended and not yet posted: cancelling takes it away.
    quint64 freshSerial_ = 0;
    // Structural changes of our own move the current cell; the moves are
    // settled by the change itself.
    bool busy_ = false;
};

}  // namespace zirok::tester
