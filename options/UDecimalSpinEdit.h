#pragma once

#include <QSpinBox>

// The spin edit of the settings: whole numbers, negative ones included, where an empty text or
// a lone minus sign counts as 0 instead of being an unfinished entry.
class TDecimalSpinEdit : public QSpinBox
{
    Q_OBJECT
public:
    explicit TDecimalSpinEdit(QWidget *parent = nullptr);

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    int valueFromText(const QString &text) const override;

private:
    static bool CountsAsZero(const QString &text);
};
