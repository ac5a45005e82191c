#pragma once
// An amount field in roubles: two decimals, thousands separators and the
// suffix "р.", in the Russian regional format the system is made for.
#include <QDoubleSpinBox>
#include <cstdint>

namespace zirok::tester {

class CurrencyEdit : public QDoubleSpinBox {
  public:
    explicit CurrencyEdit(QWidget* parent = nullptr);

    // The amount as automation currency (times 10000), from the two decimals
    // the field holds.
    std::int64_t currency() const;

  protected:
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};

}  // namespace zirok::tester
