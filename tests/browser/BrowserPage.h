#pragma once

// A real web browser (headless Chromium, driven through its DevTools protocol over a pipe) that
// plays a video file in a <video> element and tells what a visitor's browser would show of it.

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// What the browser made of one file.
struct TPlayed
{
    QString mediaType; // the type canPlayType was asked about, codecs included where known
    QString canPlayType; // the browser's answer: "", "maybe" or "probably"
    int videoWidth = 0; // the picture as the browser shows it, after any rotation
    int videoHeight = 0;
    double duration = -1; // seconds; below 0 when the browser gave none
    bool ended = false; // playback reached the end
    bool seeked = false; // after the end, a seek to the middle completed
    double seekedTo = -1; // where playback stood after that seek
    int errorCode = 0; // the MediaError code (4: the source is not supported), 0 when none
    QString errorMessage; // the browser's words on the error or on a refused play()
    bool timedOut = false; // the page gave up waiting before the end or the seek came
};

// A text track's cue as the page reads it (TextTrackCue's startTime, endTime and text).
struct TBrowserCue
{
    double start = 0;
    double end = 0;
    QString text;
};

// What the browser made of a video with a subtitle track beside it.
struct TTrackRead
{
    bool loaded = false; // the track element's load event came
    bool failed = false; // its error event came instead
    QString mode; // the text track's mode: "showing" for a default track of subtitles
    QList<TBrowserCue> cues; // in the order the track lists them
    double duration = -1; // the video's, seconds; below 0 when the browser gave none
    int errorCode = 0; // the video's MediaError code, 0 when none
    bool timedOut = false; // the page gave up waiting before the track and the video's length
};

// True when a browser was found when the build was configured.
bool BrowserAvailable();

// The media type a page would give the file: its container by its extension (video/mp4,
// video/webm, video/x-flv), with the codecs the real prober finds where the browser has names
// for them (avc1.PPCCLL, mp4a.40.2, vp9, opus...). Empty when the extension is none of these or
// the prober could not read the file.
QString BrowserMediaType(const QString &videoPath);

// One running headless browser with one page. Starting and each play are bounded; the
// destructor asks the browser to close, then SIGTERM and SIGKILL after a grace end its whole
// process group, and its temporary profile is removed.
class TBrowserPage
{
public:
    TBrowserPage();
    ~TBrowserPage();
    TBrowserPage(const TBrowserPage &) = delete;
    TBrowserPage &operator=(const TBrowserPage &) = delete;

    // Starts the browser and attaches to its page. False with *problem set when it could not.
    bool Start(QString *problem);
    // Before Start: a page read from a file may read other files as a site's page reads what it
    // serves (a text track is fetched under the page's origin, which a file page has not).
    void LetPagesReadFiles();

    // Loads the file into a <video> element, plays it (fast) to its end, seeks to the middle
    // and reports what the page saw; the page waits at most pageTimeout, and gives what it has
    // then. None, with *problem set, when the browser itself failed (died, did not answer).
    std::optional<TPlayed> Play(const QString &videoPath, QString *problem,
                                std::chrono::milliseconds pageTimeout = std::chrono::seconds(30));

    // A page with <video><track default kind="subtitles"></video> for the file and the WebVTT
    // file beside it: waits for the track to load (or fail) and the video's length, then reads
    // the track's cues. Needs LetPagesReadFiles. None, with *problem set, when the browser
    // itself failed.
    std::optional<TTrackRead>
    ReadTrack(const QString &videoPath, const QString &trackPath, QString *problem,
              std::chrono::milliseconds pageTimeout = std::chrono::seconds(30));

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

// Starts a browser, plays one file in it and stops it.
std::optional<TPlayed> PlayInBrowser(const QString &videoPath, QString *problem);
