#pragma once

// Clips for the video's own choices, made by the real encoder: pictures that carry their number
// and a beep and a flash that mark one time; several sound tracks told apart by their tone; text
// subtitles in two languages; Blu-ray picture subtitles (PGS, written here: the encoder cannot
// make pictures from text); a picture between black bars. And the reads that tell what an output
// kept of them.

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

// The timed clip: 640 × 360 at 25 images/s, H.264 with a key picture every 2 s (so that a part
// starting between them must be decoded from the key before), PCM sound in Matroska (AAC in MP4,
// as a camera writes it, its coder's delay in the file's edit list). Every
// picture carries its number (from 0) in eight bits of kTimedStripHeight at its foot; the picture
// at kMarkSeconds is white above the strip, and a 1 kHz beep of 0.1 s starts at the same time;
// the sound is silent elsewhere.
constexpr int kTimedRate = 25;
constexpr double kMarkSeconds = 3.0;
constexpr int kTimedStripHeight = 40;
inline QSize TimedClipSize()
{
    return { 640, 360 };
}
bool MakeTimedClip(const QString &path, int seconds = 8);

// The number each picture of path carries, in the order decoded: -1 for a picture whose strip
// does not read as one. Empty when path could not be decoded.
QList<int> PictureNumbers(const QString &path);

// Where the beep and the flash are in path, in seconds from its start; below 0 where none is.
struct TMarks
{
    double beep = -1; // the first end of silence
    double flash = -1; // the first picture, above the strip, nearly white
};
TMarks FindMarks(const QString &path);

// One sound track of a clip: a tone of frequency on channels, with its tags (empty: none).
struct TToneTrack
{
    int frequency = 440;
    int channels = 2;
    QString language;
    QString title;
};
// French stereo 440 Hz "Commentaires", English mono 1000 Hz, an untagged 5.1 at 2500 Hz, in this
// order.
QList<TToneTrack> ToneTracks();
// A 4 s 320 × 240 clip with these sound tracks, none of them marked as the default (Matroska
// keeps that; MP4's writer marks the first of each kind); its format by its extension.
bool MakeToneTracksClip(const QString &path, const QList<TToneTrack> &tracks = ToneTracks());
// The mean level, in dB, of path's sound in a narrow band around frequency; below -200 when it
// has no sound or could not be read.
double ToneLevel(const QString &path, int frequency);
// Of tones, the one path's sound carries: louder than each other one by 20 dB; 0 when none is.
int ToneHeard(const QString &path, const QList<int> &tones);

// A subtitle cue.
struct TCue
{
    double start = 0;
    double end = 0;
    QString text;
    friend bool operator==(const TCue &, const TCue &) = default;
};
// The French track's three cues and the English track's one.
QList<TCue> FrenchCues();
QList<TCue> EnglishCues();
// A clip of seconds (8 by default) at 320 × 240 without sound and with two text subtitle tracks,
// French then English (or English first), tagged with their languages: SubRip in Matroska, MP4's
// timed text in MP4 (by the extension).
bool MakeTextSubtitlesClip(const QString &path, int seconds = 8, bool englishFirst = false);
// The cues of a WebVTT file; none, with *problem set, when it is no valid WebVTT.
QList<TCue> ReadWebVtt(const QString &path, QString *problem);

// One display of a picture subtitle: a white rectangle shown from start to end.
struct TPictureShow
{
    double start = 0;
    double end = 0;
    QRect rect;
};
// An HDMV PGS stream (a ".sup" file's bytes) on a canvas of size: for each show an epoch that
// draws its rectangle, then one that clears it.
QByteArray PgsStream(const QSize &canvas, const QList<TPictureShow> &shows);
// The picture subtitle clip's shows: a rectangle low right from 2 s to 4 s, one high left from
// 5 s to 6 s.
QList<TPictureShow> PictureShows();
// An 8 s 640 × 360 dark grey clip without sound whose one subtitle track is PictureShows() as
// PGS (Matroska).
bool MakePictureSubtitlesClip(const QString &path);

// A 4 s 640 × 360 clip whose moving picture is LetterboxedPicture(), black bars above and below.
// Turned (rotation 90, as a phone's portrait video: MP4 only), its coded picture has the bars
// left and right, and they are above and below the picture as shown, 360 × 640.
QRect LetterboxedPicture(int rotation = 0); // in the picture as shown
bool MakeLetterboxedClip(const QString &path, int rotation = 0);
// The picture the encoder's crop detection finds in path (its whole picture when it has no
// bars); an empty rectangle when it could not tell.
QRect DetectedPicture(const QString &path);

// One decoded picture in grey levels, scaled to a size.
struct TGreyPicture
{
    QSize size;
    QByteArray pixels; // size.width() per row
    bool IsValid() const
    {
        return !size.isEmpty() && pixels.size() == size.width() * size.height();
    }
    // The mean grey level in rect (clipped to the picture); -1 when nothing is left of it.
    double MeanIn(const QRect &rect) const;
};
// The first picture of path at or after seconds, scaled to size; invalid when there is none.
TGreyPicture GreyPictureAt(const QString &path, double seconds, const QSize &size);
// The mean absolute difference of two pictures of one size in rect; -1 when they cannot be
// compared.
double MeanDifference(const TGreyPicture &a, const TGreyPicture &b, const QRect &rect);
