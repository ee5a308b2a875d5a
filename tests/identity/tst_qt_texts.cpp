// What Qt itself shows and tells the desktop: its own texts in French, the desktop entry.
#include "UApplication.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The texts of an open dialog's accept and reject buttons, without their shortcut marks.
std::pair<QString, QString> OpenDialogButtons()
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    if (!buttons)
        return {};
    auto text = [buttons](QDialogButtonBox::StandardButton which) {
        QPushButton *button = buttons->button(which);
        return button ? button->text().remove(QLatin1Char('&')) : QString();
    };
    return { text(QDialogButtonBox::Open), text(QDialogButtonBox::Cancel) };
}

} // namespace

TEST(QtTexts, FileDialogSpeaksFrenchOnceTheTranslationsAreInstalled)
{
    const QString file
        = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_fr.qm");
    if (!QFileInfo::exists(file))
        GTEST_SKIP() << "Qt's French texts are not installed (Debian package "
                        "qt6-translations-l10n)";
    EXPECT_EQ(OpenDialogButtons(),
              std::make_pair(QStringLiteral("Open"), QStringLiteral("Cancel")));

    std::unique_ptr<QTranslator> translator(InstallQtTranslations(*qApp));
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(translator->parent(), qApp);
    EXPECT_EQ(OpenDialogButtons(),
              std::make_pair(QStringLiteral("Ouvrir"), QStringLiteral("Annuler")));

    // The other tests of this program keep Qt's own texts.
    QCoreApplication::removeTranslator(translator.get());
}

TEST(QtTexts, DesktopKnowsTheProgramByItsEntry)
{
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.github.movarin.Movarin"));
}
