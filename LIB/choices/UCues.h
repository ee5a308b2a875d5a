#pragma once

#include <QByteArray>
#include <QString>

// The cues of subtitles written apart from their video, cut for a part of it. The encoder's own
// cut (a seek) drops a cue already on screen when the part starts; these keep it from the
// part's start.

// The cues of a WebVTT file for a part of its video: the cues shown between start and end
// (seconds; end below 0: to the end) kept, each from where it is first on screen in the part to
// where it leaves it, and timed from the part's start. Blocks before the first cue (the header,
// styles, notes) are kept as they are; lines end with "\n". A text that is no WebVTT (no
// "WEBVTT" first) gives an empty array.
QByteArray CutWebVtt(const QByteArray &vtt, double start, double end);

// The same for the events of an ASS file: each "Dialogue:" line shown in the part kept, from
// where it is first on screen in the part (times to the hundredth, as ASS writes them); every
// other line as it is.
QByteArray CutAssEvents(const QByteArray &ass, double start, double end);

// The file at path, written by the encoder as WebVTT (ass false) or ASS, cut so in place.
// Returns the French text of what failed, empty when done.
QString CutCueFile(const QString &path, bool ass, double start, double end);
