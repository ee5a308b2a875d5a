#pragma once

// Short clips made by the real encoder from its generated sources (lavfi), and what the real
// prober reads in a file.

#include <QSize>
#include <QString>

#include <chrono>

struct ClipOptions
{
    QString seconds = QStringLiteral("2");
    QSize size { 320, 240 };
    int frameRate = 25;
    int soundRate = 44100; // 0: no sound stream
    QString format; // empty: the encoder chooses by the file name's extension
    // Longest the encoder may take; then it is stopped and the clip counts as not made.
    std::chrono::milliseconds timeout = std::chrono::seconds(120);
};

// Writes a clip (a test picture and a 440 Hz tone) to path, replacing any file there. True when
// the encoder ended well within the timeout.
bool MakeClip(const QString &path, const ClipOptions &options = {});

// The prober's compact report (-of compact=p=0) of the entries asked for (for example
// "stream=codec_name,width,height"), or an empty text when it failed or took longer than a
// minute. With countFrames, every packet is decoded (the file is read to its end) and
// nb_read_frames may be asked for.
QString ProbeStreams(const QString &path, const QString &entries, bool countFrames = false);

// Reads path to its end with the real prober (every packet of every stream decoded, as
// -count_frames does). Empty when the prober ended well and printed nothing on its error output;
// else how it ended and what it printed there.
QString ProbeReadProblem(const QString &path);
