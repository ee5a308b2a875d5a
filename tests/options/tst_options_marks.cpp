// The marks of the radio buttons and the check box, as the skin draws them: seen whether chosen
// or not, and with a sign of the keyboard focus.
#include "OptionsTestSupport.h"
#include "OptionsUi.h"

#include <QImage>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// How far apart two colours are: the sum of their channels' differences.
int Distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
        + std::abs(qBlue(a) - qBlue(b));
}

// Pixels of the rectangle that differ clearly between two pictures of the same place.
int PixelsApart(const QImage &a, const QImage &b, const QRect &rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += Distance(a.pixel(x, y), b.pixel(x, y)) > 90;
    return count;
}

// The mark's rectangle in the dialog, as the style places it.
QRect MarkRect(QAbstractButton *button, const QWidget &dialog)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<QRadioButton *>(button) != nullptr;
    const QRect inButton = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    return QRect(button->mapTo(&dialog, inButton.topLeft()), inButton.size());
}

QImage Picture(QWidget &dialog)
{
    return dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class MarksTest : public OptionsTest, public ::testing::WithParamInterface<const char *>
{
};

// Each mark is seen against the group's face, unchosen as well as chosen, the two differ, and
// the focus changes it again. The ground is the same place with the button hidden.
TEST_P(MarksTest, ShowChosenOrNotAndTheFocus)
{
    TfrmOptions dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 5000));
    auto *button = dialog.findChild<QAbstractButton *>(GetParam());
    ASSERT_NE(button, nullptr);
    const QRect mark = MarkRect(button, dialog);
    // Room for a mark one sees, inside the button, left of its caption.
    ASSERT_GE(mark.width(), 9);
    ASSERT_GE(mark.height(), 9);
    ASSERT_TRUE(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size()).contains(mark));
    // Something else holds the focus while the two states are drawn.
    OptionsUi(dialog).btnOk->setFocus();

    auto drawn = [&](bool checked) {
        if (checked) {
            button->setChecked(true);
        } else if (auto *box = qobject_cast<QCheckBox *>(button)) {
            box->setChecked(false);
        } else {
            // A radio button is unchosen by choosing another of its group.
            for (QRadioButton *other : { OptionsUi(dialog).rbBitRate, OptionsUi(dialog).rbQuality })
                if (other != button) {
                    other->setChecked(true);
                    break;
                }
        }
        EXPECT_EQ(button->isChecked(), checked);
        return Picture(dialog);
    };
    const QImage unchecked = drawn(false);
    const QImage checked = drawn(true);
    button->hide();
    const QImage ground = Picture(dialog);
    button->show();

    // The ring of an unchosen mark: at least as many pixels as a side of the mark has, twice.
    const int ring = mark.width() + mark.height();
    EXPECT_GE(PixelsApart(unchecked, ground, mark), ring) << "the unchosen mark is not seen";
    EXPECT_GE(PixelsApart(checked, ground, mark), ring) << "the chosen mark is not seen";
    // Choosing it fills its middle.
    const QRect middle(mark.center() - QPoint(1, 1), QSize(3, 3));
    EXPECT_GE(PixelsApart(checked, unchecked, middle), 5) << "chosen and not look alike";

    // The keyboard focus shows on the mark itself, in both states.
    for (const bool state : { false, true }) {
        SCOPED_TRACE(state ? "chosen" : "not chosen");
        const QImage before = drawn(state);
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());
        EXPECT_GE(PixelsApart(Picture(dialog), before, mark), mark.width())
            << "the focus does not show";
        OptionsUi(dialog).btnOk->setFocus();
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, MarksTest,
                         ::testing::Values("rbBitRate", "rbMaxSize", "rbQuality", "chkExactSize"));

} // namespace
