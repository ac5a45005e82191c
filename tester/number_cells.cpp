/*
 * Grid number cells keep the text as it was typed or read: parseGridNumber reads that text with
 * the Russian locale after stripping percent signs and spaces, and the delegate reformats only
 * text that parses, showing any other text unchanged.
 */
#include "tester/number_cells.hpp"

#include <QLocale>
#include <cmath>

namespace zirok::tester {

namespace {

QLocale russian() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

}  // namespace

// Both decimal marks are accepted, so "1 234.5%" loses the "%" and the spaces, becomes "1234,5"
// and reads as 1234.5; infinities and NaN fail.
bool parseGridNumber(QString text, double& value) {
    text.remove(QLatin1Char('%'));
    text.remove(QChar(0x00A0));
    text.remove(QLatin1Char(' '));
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    bool ok = false;
    value = russian().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}

TNumberCellDelegate::TNumberCellDelegate(int decimals, QString suffix, QObject* parent)
    : QStyledItemDelegate(parent), decimals_(decimals), suffix_(std::move(suffix)) {}

QString TNumberCellDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    const QString text = value.toString();
    double number = 0;
    if (text.trimmed().isEmpty() || !parseGridNumber(text, number)) {
        return QStyledItemDelegate::displayText(value, locale);
    }
    return russian().toString(number, 'f', decimals_) + suffix_;
}

}  // namespace zirok::tester
