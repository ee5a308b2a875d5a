#pragma once

#include <QString>

#include <functional>

class QObject;

using TListingAnswer = std::function<void(const QString &listing)>;

// Asks "<convertExe> -hide_banner -encoders" beside the event loop, so that a window waiting
// for the answer still paints and answers. answer gets what the encoder printed, or an empty
// text when it could not run, did not end well or took longer than timeoutMs (it is then
// killed). It is called once, always after this call has returned; never when owner has been
// destroyed first (the run ends with it, and its child is killed).
void AskEncoderListing(const QString &convertExe, QObject *owner, TListingAnswer answer,
                       int timeoutMs = 10000);
