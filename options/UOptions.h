#pragma once

#include "UConversionSettings.h"
#include "UEncoderListing.h"
#include "UFormats.h"
#include "ui_UOptions.h"

#include <QDialog>

#include <functional>

// The options dialog: shows and edits the conversion settings and keeps them in the settings
// store, section SETTINGS. Made once at start-up; its controls hold the settings that every
// conversion of the run uses.
class TfrmOptions : public QDialog, private Ui::TfrmOptions
{
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget *parent = nullptr);

    // Asks for what the encoder prints for "-hide_banner -encoders", answered now or later.
    // Asked once, when the dialog is first shown; until the answer, and when it is empty, every
    // format is offered. A format whose encoder the answer lacks is then shown disabled, with a
    // hint naming the encoder. Not set: every format is offered.
    std::function<void(TListingAnswer answer)> EncoderListing;
    // True from the question until its answer has come.
    bool AwaitsEncoderListing() const { return m_encodersAsked && !m_encodersAnswered; }
    // Called when the dialog closes with another format in use than when it opened (after OK,
    // and after Annuler or the title-bar close that left a changed choice or reloaded the
    // stored one), so that the output path can follow.
    std::function<void(TOutputFormat from, TOutputFormat to)> FormatChanged;

    // The settings as the controls hold them now.
    TConversionSettings ConversionSettings() const;

    // Store to controls; stops at the first value the store cannot give (the error is raised).
    void LoadSettings();
    // Controls to store.
    void SaveSettings();

    // Event handlers.
    void FormCreate();
    void btnOkClick();
    void btnCancelClick();
    void btnDefaultClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SelectFormat(TOutputFormat format);
    void AskAvailableFormats();
    void OfferAvailableFormats(const QString &listing);
    void SelectQuality(TQualityLevel level);
    void ShowRateMode(TRateMode mode);
    void FollowRateMode();
    void ShowMaxSize(int mo);
    // The size box's value: what it holds when that is a size, else the last size kept.
    int MaxSize() const;

    bool m_encodersAsked = false;
    bool m_encodersAnswered = false;
    // The format in use when the dialog was last shown.
    TOutputFormat m_formatShown = TOutputFormat::FLV;
    // The size last loaded, shown by a button or left in the box by the user: what a text that
    // is no size ("0", empty) stands for.
    int m_lastMaxSize = kDefaultMaxSizeMo;
};

// The format for a store that names none. A new user, with no setting stored at all, gets MP4;
// settings an earlier version saved without a format keep FLV (TConversionSettings().Format),
// as those versions converted to FLV.
TOutputFormat DefaultFormatFor(bool settingsStored);

// The dialog of the run, set by the start-up block.
extern TfrmOptions *frmOptions;
