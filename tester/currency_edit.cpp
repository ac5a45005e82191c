/*
 * A spin box in the Russian locale that shows amounts with two decimals and the "р." suffix. Typed
 * text is normalised by stripped before valueFromText parses it and validate judges it.
 */
#include "tester/currency_edit.hpp"

#include <QLocale>
#include <cmath>

namespace zirok::tester {

namespace {

QLocale russian() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

// The number alone: the field's own suffix ("р." for a sum, "%" for a
// percentage) and the group separators go.
QString stripped(QString text, const QString& suffix) {
    // The field's own suffix goes first; "р." is removed even when the suffix is something else.
    if (!suffix.isEmpty()) text.remove(suffix);
    text.remove(QStringLiteral("р."));
    text.remove(QChar(0x00A0));
    text.remove(QLatin1Char(' '));
    // A typed period becomes the comma the Russian locale parses as its decimal point, so "12.50"
    // reads as 12,50.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text.trimmed();
}

}  // namespace

CurrencyEdit::CurrencyEdit(QWidget* parent) : QDoubleSpinBox(parent) {
    setLocale(russian());
    setDecimals(2);
    setRange(0, 999999999.99);
    setSuffix(QStringLiteral("р."));
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignRight);
    setGroupSeparatorShown(true);
}

std::int64_t CurrencyEdit::currency() const {
    // Rounds to whole kopecks before scaling: 12.345 gives llround(1234.5) = 1235, times 100 gives
    // 123500.
    return static_cast<std::int64_t>(std::llround(value() * 100)) * 100;
}

QString CurrencyEdit::textFromValue(double value) const {
    return russian().toString(value, 'f', 2);
}

double CurrencyEdit::valueFromText(const QString& text) const {
    bool ok = false;
    const double value = russian().toDouble(stripped(text, suffix()), &ok);
    // Text that still fails to parse counts as zero.
    return ok ? value : 0;
}

QValidator::State CurrencyEdit::validate(QString& text, int&) const {
    const QString bare = stripped(text, suffix());
    // An empty field is Intermediate rather than Invalid, so the user can clear it and type again.
    if (bare.isEmpty()) return QValidator::Intermediate;
    bool ok = false;
    const double value = russian().toDouble(bare, &ok);
    if (!ok) return QValidator::Invalid;
    // Only the upper bound is checked here.
    return value <= maximum() ? QValidator::Acceptable : QValidator::Invalid;
}

}  // namespace zirok::tester
