#include "MainUi.h"
#include "UMain.h"
#include "WindowTest.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

struct NameCase
{
    const char *control;
    const char *name; // as a screen reader reads it
    const char *text; // the control's own text, unchanged
};

// The edits are named by their captions, the picture-only buttons by their hints.
const NameCase kNames[] = {
    { "edtInput", "Vidéo à convertir :", "" },
    { "edtOutput", "Enregistrer la vidéo sous :", "" },
    { "btnInput", "Sélectionner la vidéo à convertir", "" },
    { "btnOutput", "Sélectionner la destination", "" },
    { "btnConvert", "Convertir maintenant", "Convertir maintenant" },
    { "btnShow", "Voir la vidéo convertie", "Voir la vidéo convertie" },
    { "btnAbout", "A propos...", "" },
    { "btnOptions", "Editer les options", "" },
    { "btnQuit", "Quitter l'application", "" },
    { "btnVideo", "Réglages de la vidéo", "Réglages…" },
};

QString AccessibleName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString OwnText(QWidget *w)
{
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    return QStringLiteral("?");
}

} // namespace

TEST(MainWindowAccessible, ControlsHaveTheirNames)
{
    PrivateEnvironment env;
    TfrmMain form;
    for (const NameCase &c : kNames) {
        SCOPED_TRACE(c.control);
        auto *w = form.findChild<QWidget *>(QString::fromLatin1(c.control));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(AccessibleName(w).toStdString(), c.name);
        EXPECT_EQ(OwnText(w).toStdString(), c.text);
    }
    EXPECT_EQ(MainUi(form).sLabelFX2->buddy(), MainUi(form).edtInput);
    EXPECT_EQ(MainUi(form).sLabelFX1->buddy(), MainUi(form).edtOutput);
}

// Whatever control is added later: every edit and button of the window itself (the file
// dialogs it owns have their own) reads with a name.
TEST(MainWindowAccessible, NoUnnamedEditOrButton)
{
    PrivateEnvironment env;
    TfrmMain form;
    int checked = 0;
    for (QWidget *w : form.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractButton *>(w))
            continue;
        ++checked;
        EXPECT_FALSE(AccessibleName(w).isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_EQ(checked, int(std::size(kNames)));
}
