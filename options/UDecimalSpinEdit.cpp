#include "UDecimalSpinEdit.h"

TDecimalSpinEdit::TDecimalSpinEdit(QWidget *parent)
    : QSpinBox(parent)
{ }

bool TDecimalSpinEdit::CountsAsZero(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t == u"-";
}

QValidator::State TDecimalSpinEdit::validate(QString &input, int &pos) const
{
    if (CountsAsZero(input))
        return QValidator::Acceptable;
    return QSpinBox::validate(input, pos);
}

int TDecimalSpinEdit::valueFromText(const QString &text) const
{
    if (CountsAsZero(text))
        return 0;
    return QSpinBox::valueFromText(text);
}
