#pragma once

// The inputs people have, each made small and short, with the settings it is converted with and
// what the output must be: the picture's size as shown, its rate, its sound channels. Shared by
// the encode tests here and by the browser's.

#include "Clip.h"
#include "UConversionSettings.h"
#include "UInputProperties.h"

#include <QSize>

#include <vector>

struct Shape
{
    const char *name;
    const char *file; // the clip's file name: its extension chooses the container
    ClipOptions clip;
    QSize box; // the settings' width and height
    QSize shown; // the output's picture, square pixels, upright
    TRatio rate; // the output's frame rate
    int channels; // the output's sound channels in MP4 and WebM
    bool interlaced = false; // the input's picture is made of fields
    bool hdr = false;
};

inline std::vector<Shape> Shapes()
{
    const auto clip = [](QSize size, auto &&change) {
        ClipOptions options;
        options.seconds = QStringLiteral("1");
        options.size = size;
        options.soundChannels = 2;
        change(options);
        return options;
    };
    const auto plain = [](ClipOptions &) {};
    const QSize box(320, 180);
    return {
        // A phone video, landscape pixels turned upright by the container.
        { "rotated_phone",
          "phone.mp4",
          clip(QSize(640, 360),
               [](ClipOptions &o) { o.rotation = 90, o.frameRateRatio = "30000/1001"; }),
          box,
          QSize(180, 320),
          { 30000, 1001 },
          2 },
        { "portrait",
          "portrait.mp4",
          clip(QSize(360, 640), plain),
          box,
          QSize(180, 320),
          { 25, 1 },
          2 },
        { "small_4_3",
          "small.mp4",
          clip(QSize(160, 120), plain),
          box,
          QSize(160, 120),
          { 25, 1 },
          2 },
        // A DVD: 720 x 576 shown 16:9, fields top first, AC-3 5.1; a box as large as the
        // picture, so that what is left of the fields would show.
        { "dvd_16_9_interlaced",
          "dvd.mpg",
          clip(QSize(720, 576),
               [](ClipOptions &o) {
                   o.videoCodec = "mpeg2video", o.soundCodec = "ac3", o.soundRate = 48000,
                   o.soundChannels = 6, o.pixelShape = "64/45",
                   o.interlacing = ClipInterlacing::StatedTopFirst;
               }),
          QSize(1024, 576),
          QSize(1024, 576),
          { 25, 1 },
          2,
          true },
        // Woven fields with no field order stated.
        { "interlaced_unstated",
          "old.avi",
          clip(QSize(640, 480),
               [](ClipOptions &o) {
                   o.videoCodec = "mpeg4", o.interlacing = ClipInterlacing::Unstated;
               }),
          QSize(640, 480),
          QSize(640, 480),
          { 25, 1 },
          2,
          true },
        { "hdr_hlg",
          "hlg.mp4",
          clip(QSize(640, 360), [](ClipOptions &o) { o.hdr = ClipHdr::Hlg; }),
          box,
          QSize(320, 180),
          { 25, 1 },
          2,
          false,
          true },
        { "hdr_pq",
          "pq.mkv",
          clip(QSize(640, 360), [](ClipOptions &o) { o.hdr = ClipHdr::Pq; }),
          box,
          QSize(320, 180),
          { 25, 1 },
          2,
          false,
          true },
        { "rate_60",
          "sixty.mp4",
          clip(QSize(320, 180), [](ClipOptions &o) { o.frameRate = 60; }),
          box,
          QSize(320, 180),
          { 30, 1 },
          2 },
        { "rate_25",
          "europe.mp4",
          clip(QSize(320, 180), plain),
          box,
          QSize(320, 180),
          { 25, 1 },
          2 },
        { "sound_5_1",
          "surround.mp4",
          clip(QSize(320, 180), [](ClipOptions &o) { o.soundChannels = 6; }),
          box,
          QSize(320, 180),
          { 25, 1 },
          2 },
    };
}

// The settings a shape is converted with: the job's defaults but the box.
inline TConversionSettings ShapeSettings(const Shape &shape, TOutputFormat format)
{
    TConversionSettings settings;
    settings.Format = format;
    settings.Width = shape.box.width();
    settings.Height = shape.box.height();
    return settings;
}
