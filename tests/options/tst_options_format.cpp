// The output format in the options dialog: its stored text, its list, the formats the encoder
// cannot write, and the news of a change.
#include "OptionsTestSupport.h"
#include "OptionsUi.h"

#include <QStandardItemModel>

#include <cctype>
#include <functional>
#include <tuple>
#include <vector>

namespace {

using F = TOutputFormat;

struct FormatStoreRow
{
    const char *what;
    const char *stored; // value lines of the SETTINGS section; nullptr: no store file at all
    const char *error; // the box shown while the dialog is made, "" for none
    F shown;
    const char *written; // the line OK writes
};

const FormatStoreRow kFormatRows[] = {
    // A new user gets MP4: no file, or a file without settings.
    { "no store", nullptr, "", F::MP4, "\"Format\"=\"MP4\"" },
    { "empty section", "", "", F::MP4, "\"Format\"=\"MP4\"" },
    { "only a comment", "; kept by hand", "", F::MP4, "\"Format\"=\"MP4\"" },
    // Settings an earlier version saved, without a format, keep FLV.
    { "missing", "\"Width\"=dword:00000280", "", F::FLV, "\"Format\"=\"FLV\"" },
    { "missing, a setting under another name", "\"Couleur\"=\"bleu\"", "", F::FLV,
      "\"Format\"=\"FLV\"" },
    { "FLV", "\"Format\"=\"FLV\"", "", F::FLV, "\"Format\"=\"FLV\"" },
    { "MP4", "\"Format\"=\"MP4\"", "", F::MP4, "\"Format\"=\"MP4\"" },
    { "WEBM", "\"Format\"=\"WEBM\"", "", F::WEBM, "\"Format\"=\"WEBM\"" },
    { "lower case", "\"Format\"=\"webm\"", "", F::WEBM, "\"Format\"=\"WEBM\"" },
    { "nonsense", "\"Format\"=\"AVI\"", "", F::FLV, "\"Format\"=\"FLV\"" },
    { "the label", "\"Format\"=\"MP4 (H.264 + AAC)\"", "", F::FLV, "\"Format\"=\"FLV\"" },
    { "empty", "\"Format\"=\"\"", "", F::FLV, "\"Format\"=\"FLV\"" },
    { "a number", "\"Format\"=dword:00000001", "Type de données incorrect pour 'Format'", F::FLV,
      "\"Format\"=\"FLV\"" },
};

class FormatStoreTest : public OptionsTest, public ::testing::WithParamInterface<FormatStoreRow>
{
};

TEST_P(FormatStoreTest, ShowsTheStoredFormatAndOkWritesItsText)
{
    const FormatStoreRow &row = GetParam();
    const QByteArray stored = row.stored ? QByteArray(row.stored) : QByteArray();
    const bool widthStored = stored.contains("Width") || stored.contains("Format");
    if (row.stored)
        Seed(stored.contains("Format") ? "\"Width\"=dword:00000280\n" + stored : stored);

    TfrmOptions dialog;
    EXPECT_EQ(m_boxes.Take(),
              *row.error ? QStringList { QString::fromUtf8(row.error) } : QStringList());
    EXPECT_EQ(dialog.ConversionSettings().Format, row.shown);
    EXPECT_EQ(OptionsUi(dialog).cbxFormat->currentText(), FormatLabel(row.shown));
    // The format never disturbs the other settings.
    EXPECT_EQ(OptionsUi(dialog).spWidth->value(), widthStored ? 640 : 900);

    dialog.show();
    OptionsUi(dialog).btnOk->click();
    EXPECT_FALSE(dialog.isVisible());
    const QByteArray bytes = StoreBytes();
    EXPECT_TRUE(bytes.contains(QByteArray("\n") + row.written + "\n")) << bytes.constData();
    EXPECT_EQ(ShownBy(TfrmOptions()).format, row.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatStoreTest, ::testing::ValuesIn(kFormatRows),
                         [](const ::testing::TestParamInfo<FormatStoreRow> &info) {
                             std::string name = info.param.what;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The format of a store that names none: MP4 for a new user, FLV for older settings.
TEST(DefaultFormat, NewUserGetsMp4OlderSettingsKeepFlv)
{
    const std::pair<bool, F> rows[] = { { false, F::MP4 }, { true, F::FLV } };
    for (const auto &[stored, format] : rows)
        EXPECT_EQ(DefaultFormatFor(stored), format) << stored;
    EXPECT_EQ(DefaultFormatFor(true), TConversionSettings().Format);
}

// Défaut selects MP4, as a new user gets; Annuler puts the stored format back; the title-bar
// close and Esc keep the choice for the run without storing it; OK stores it.
TEST_F(OptionsTest, FormatFollowsTheButtonsLikeTheOtherSettings)
{
    Seed("\"Format\"=\"WEBM\"");
    const QByteArray stored = StoreBytes();
    TfrmOptions dialog;
    const std::tuple<const char *, std::function<void()>, F, bool> steps[] = {
        { "Défaut", [&] { OptionsUi(dialog).btnDefault->click(); }, F::MP4, false },
        { "Annuler", [&] { OptionsUi(dialog).btnCancel->click(); }, F::WEBM, false },
        { "FLV chosen, title-bar close",
          [&] {
              OptionsUi(dialog).cbxFormat->setCurrentIndex(0);
              dialog.close();
          },
          F::FLV, false },
        { "Esc", [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }, F::FLV, false },
        { "Défaut then Annuler",
          [&] {
              OptionsUi(dialog).btnDefault->click();
              OptionsUi(dialog).btnCancel->click();
          },
          F::WEBM, false },
        { "FLV chosen, OK",
          [&] {
              OptionsUi(dialog).cbxFormat->setCurrentIndex(0);
              OptionsUi(dialog).btnOk->click();
          },
          F::FLV, true },
    };
    for (const auto &[what, step, format, saved] : steps) {
        dialog.show();
        step();
        EXPECT_EQ(dialog.ConversionSettings().Format, format) << what;
        if (saved)
            EXPECT_TRUE(StoreBytes().contains("\n\"Format\"=\"FLV\"\n")) << what;
        else
            EXPECT_EQ(StoreBytes(), stored) << what;
    }
}

QString Listing(const QStringList &encoders)
{
    QString listing = "Encoders:\n V..... = Video\n A..... = Audio\n ------\n";
    for (const QString &encoder : encoders)
        listing += " V....D " + encoder + "  some encoder\n";
    return listing;
}

const QStringList kEverything = { "flv", "libmp3lame", "libx264", "aac", "libvpx-vp9", "libopus" };

struct OfferRow
{
    const char *what;
    QStringList listed; // what the encoder lists
    bool enabled[3]; // FLV, MP4, WebM
    const char *hint[3];
};

TEST_F(OptionsTest, FormatsWhoseEncoderIsMissingAreShownDisabledWithAHint)
{
    const char *hint = "Encodeur absent du programme de conversion : ";
    const OfferRow rows[] = {
        { "all there", kEverything, { true, true, true }, { "", "", "" } },
        { "no libx264",
          { "flv", "libmp3lame", "libx264rgb", "aac", "libvpx-vp9", "libopus" },
          { true, false, true },
          { "", "libx264", "" } },
        { "no VP9, no Opus",
          { "flv", "libmp3lame", "libx264", "aac", "libvpx" },
          { true, true, false },
          { "", "", "libvpx-vp9" } },
        { "minimal",
          { "flv", "adpcm_swf" },
          { true, false, false },
          { "", "libx264", "libvpx-vp9" } },
        { "nothing listed", {}, { true, true, true }, { "", "", "" } },
    };
    for (const OfferRow &row : rows) {
        SCOPED_TRACE(row.what);
        TfrmOptions dialog;
        int asked = 0;
        const QString listing = row.listed.isEmpty() ? QString() : Listing(row.listed);
        dialog.EncoderListing = [&](const TListingAnswer &answer) {
            ++asked;
            answer(listing);
        };
        EXPECT_EQ(asked, 0); // nothing runs the encoder before the dialog is wanted
        for (int shown = 0; shown < 2; ++shown) {
            dialog.show();
            OptionsUi(dialog).btnCancel->click();
        }
        EXPECT_EQ(asked, 1); // once per run
        auto *model = qobject_cast<QStandardItemModel *>(OptionsUi(dialog).cbxFormat->model());
        ASSERT_NE(model, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(model->item(i)->isEnabled(), row.enabled[i]) << i;
            // A format that can be written says where it plays.
            const QString expected = *row.hint[i]
                ? hint + QString(row.hint[i])
                : FormatHint(TOutputFormat(OptionsUi(dialog).cbxFormat->itemData(i).toInt()));
            EXPECT_EQ(OptionsUi(dialog).cbxFormat->itemData(i, Qt::ToolTipRole).toString(),
                      expected)
                << i;
        }
    }
}

// The keyboard steps over a format that cannot be written; one chosen before stays chosen.
TEST_F(OptionsTest, ADisabledFormatIsSkippedButAStoredOneStays)
{
    Seed("\"Format\"=\"MP4\"");
    TfrmOptions dialog;
    dialog.EncoderListing = [](const TListingAnswer &answer) {
        answer(Listing({ "flv", "libmp3lame", "aac", "libvpx-vp9", "libopus" }));
    };
    dialog.show();
    EXPECT_EQ(dialog.ConversionSettings().Format, F::MP4); // the encoder will say why it fails
    OptionsUi(dialog).cbxFormat->setFocus();
    const std::pair<Qt::Key, F> keys[]
        = { { Qt::Key_Down, F::WEBM }, { Qt::Key_Up, F::FLV }, { Qt::Key_Down, F::WEBM } };
    for (const auto &[key, format] : keys) {
        QTest::keyClick(OptionsUi(dialog).cbxFormat, key);
        EXPECT_EQ(dialog.ConversionSettings().Format, format);
    }
}

// The encoder answers beside the dialog: every format is offered until the answer comes,
// whether the dialog still shows then or not, and an answer to a dialog that is gone is lost.
TEST_F(OptionsTest, ALateAnswerDisablesTheMissingFormatsWhenItComes)
{
    const QString listing = Listing({ "flv", "libmp3lame", "aac", "libvpx-vp9", "libopus" });
    for (const bool closedFirst : { false, true }) {
        SCOPED_TRACE(closedFirst ? "closed first" : "still shown");
        TfrmOptions dialog;
        TListingAnswer later;
        dialog.EncoderListing = [&](const TListingAnswer &answer) { later = answer; };
        EXPECT_FALSE(dialog.AwaitsEncoderListing());
        dialog.show();
        ASSERT_TRUE(later);
        EXPECT_TRUE(dialog.AwaitsEncoderListing());
        auto *model = qobject_cast<QStandardItemModel *>(OptionsUi(dialog).cbxFormat->model());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(model->item(i)->isEnabled()) << i;
        if (closedFirst)
            OptionsUi(dialog).btnCancel->click();
        later(listing);
        EXPECT_FALSE(dialog.AwaitsEncoderListing());
        const int mp4 = OptionsUi(dialog).cbxFormat->findData(int(F::MP4));
        EXPECT_FALSE(model->item(mp4)->isEnabled());
        EXPECT_EQ(OptionsUi(dialog).cbxFormat->itemData(mp4, Qt::ToolTipRole).toString(),
                  "Encodeur absent du programme de conversion : libx264");
    }
    TListingAnswer orphan;
    {
        TfrmOptions gone;
        gone.EncoderListing = [&](const TListingAnswer &answer) { orphan = answer; };
        gone.show();
    }
    ASSERT_TRUE(orphan);
    orphan(listing); // must not reach the destroyed dialog
}

TEST_F(OptionsTest, NoListingOffersEveryFormatAndAFailedOneIsShown)
{
    TfrmOptions plain; // no function set: every format is offered
    plain.show();
    auto *model = qobject_cast<QStandardItemModel *>(OptionsUi(plain).cbxFormat->model());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(model->item(i)->isEnabled()) << i;

    TfrmOptions failing;
    failing.EncoderListing = [](const TListingAnswer &) { throw ERunTimeError("pipe read error"); };
    failing.show();
    EXPECT_EQ(m_boxes.Take(), QStringList { "pipe read error" });
    EXPECT_FALSE(failing.AwaitsEncoderListing());
    model = qobject_cast<QStandardItemModel *>(OptionsUi(failing).cbxFormat->model());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(model->item(i)->isEnabled()) << i;
}

struct ChangeRow
{
    const char *what;
    const char *stored;
    std::function<void(TfrmOptions &)> act; // with the dialog shown; ends by closing it
    std::vector<std::pair<F, F>> calls;
};

TEST_F(OptionsTest, TheMainWindowHearsOfAChangedFormat)
{
    const ChangeRow rows[] = {
        { "OK with a new format",
          "\"Format\"=\"FLV\"",
          [](TfrmOptions &d) {
              OptionsUi(d).cbxFormat->setCurrentIndex(1);
              OptionsUi(d).btnOk->click();
          },
          { { F::FLV, F::MP4 } } },
        { "OK with the same format",
          "\"Format\"=\"MP4\"",
          [](TfrmOptions &d) { OptionsUi(d).btnOk->click(); },
          {} },
        { "changed back before OK",
          "\"Format\"=\"MP4\"",
          [](TfrmOptions &d) {
              OptionsUi(d).cbxFormat->setCurrentIndex(2);
              OptionsUi(d).cbxFormat->setCurrentIndex(1);
              OptionsUi(d).btnOk->click();
          },
          {} },
        { "Annuler drops the change",
          "\"Format\"=\"MP4\"",
          [](TfrmOptions &d) {
              OptionsUi(d).cbxFormat->setCurrentIndex(2);
              OptionsUi(d).btnCancel->click();
          },
          {} },
        { "Défaut then OK",
          "\"Format\"=\"WEBM\"",
          [](TfrmOptions &d) {
              OptionsUi(d).btnDefault->click();
              OptionsUi(d).btnOk->click();
          },
          { { F::WEBM, F::MP4 } } },
        // The close keeps the choice in use for the run, so the output follows it too.
        { "title-bar close",
          "\"Format\"=\"FLV\"",
          [](TfrmOptions &d) {
              OptionsUi(d).cbxFormat->setCurrentIndex(2);
              d.close();
          },
          { { F::FLV, F::WEBM } } },
        { "close, then Annuler puts the stored one back",
          "\"Format\"=\"FLV\"",
          [](TfrmOptions &d) {
              OptionsUi(d).cbxFormat->setCurrentIndex(2);
              d.close();
              d.show();
              OptionsUi(d).btnCancel->click();
          },
          { { F::FLV, F::WEBM }, { F::WEBM, F::FLV } } },
    };
    for (const ChangeRow &row : rows) {
        SCOPED_TRACE(row.what);
        Seed(row.stored);
        TfrmOptions dialog;
        std::vector<std::pair<F, F>> calls;
        dialog.FormatChanged = [&](F from, F to) {
            EXPECT_FALSE(dialog.isVisible()); // told once the dialog has gone
            calls.emplace_back(from, to);
        };
        dialog.show();
        row.act(dialog);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(calls, row.calls);
    }
}

} // namespace
