/*
 * Feeds hand-made job ends to JobOutcomeText and compares the whole text it returns. Small
 * builders make the run's result, a table row adds what else is known about the end, and the test
 * copies both into a TJobEnd. The test starts no process and creates no file, so the paths and the
 * existence of the output are plain values.
 */
#include "DTools.h"
#include "UJobOutcome.h"

#include <gtest/gtest.h>

// The outcome rule of a job, without a window: every way a job can end and the text it shows.

namespace {

// The number's meaning depends on the kind: here it is the exit code, which the failure text
// quotes, as in "(code 234)".
TRunOutcome Exited(int code)
{
    return { TRunOutcome::Kind::Exited, code };
}
// Here the number is the signal, which the expected texts never quote.
TRunOutcome Signaled(int signal)
{
    return { TRunOutcome::Kind::Signaled, signal };
}
TRunOutcome NotStarted(int error)
{
    return { TRunOutcome::Kind::NotStarted, error };
}

// Filled by position. The last two fields have defaults, so rows without a kept partial video can
// stop at the expected text.
struct OutcomeCase
{
    const char *name;
    bool stopped;
    TRunOutcome run;
    // When set, it replaces the general first line after a failed exit or a stop, but an unstopped
    // clean exit ignores it.
    const char *recordedError;
    // Added as a second line to a failure that has no recorded error; after a stop it is not
    // shown.
    const char *lastLine;
    // After a clean exit, false turns success into a failure. After a stop with nothing kept, true
    // means an earlier file is still there.
    bool outputExists;
    const char *expected; // UTF-8; "" is success
    bool partialKept = false;
    // Below zero means unknown, and the text then leaves the length out. 4.4 shows as 0:04, and
    // 3665 as 1:01:05.
    double partialSeconds = -1;
};

class JobOutcome : public testing::TestWithParam<OutcomeCase>
{
};

TEST_P(JobOutcome, GivesTheErrorTextOfTheEnd)
{
    const OutcomeCase &c = GetParam();
    TJobEnd end;
    end.stopped = c.stopped;
    end.run = c.run;
    end.recordedError = QString::fromUtf8(c.recordedError);
    end.lastEncoderLine = QString::fromUtf8(c.lastLine);
    end.outputExists = c.outputExists;
    // The same paths serve every row because the expected texts quote them literally.
    end.convertExe = QStringLiteral("/run/user/1/KWConvert.exe");
    end.output = QStringLiteral("/out/film.flv");
    end.partialKept = c.partialKept;
    end.partialSeconds = c.partialSeconds;
    // Both sides are compared as UTF-8 bytes, so accents and line breaks must match exactly.
    EXPECT_EQ(JobOutcomeText(end).toStdString(), std::string(c.expected));
}

const OutcomeCase kCases[] = {
    { "CleanExit", false, Exited(0), "", "video:1kB", true, "" },
    // Error lines of a run that ended well were only warnings.
    { "CleanExitAfterErrorLine", false, Exited(0), "Format inconnu !", "x", true, "" },
    { "CleanExitWithoutOutput", false, Exited(0), "", "", false,
      "La conversion a échoué : fichier de sortie absent : /out/film.flv" },
    // After a stop, a second line says what became of the partial video.
    { "StoppedByUser", true, Signaled(9), "", "frame=1", false,
      "Arrêt par utilisateur\nAucune vidéo n'a été gardée." },
    { "StoppedEarlierFileIntact", true, Signaled(9), "", "frame=1", true,
      "Arrêt par utilisateur\nLa vidéo partielle n'a pas été gardée ; le fichier existant est "
      "intact." },
    { "StoppedPartialKept", true, Exited(255), "", "", true,
      "Arrêt par utilisateur\nLa vidéo partielle (0:04) est gardée.", true, 4.4 },
    { "StoppedPartialKeptLengthUnknown", true, Exited(255), "", "", true,
      "Arrêt par utilisateur\nLa vidéo partielle est gardée.", true, -1 },
    { "StoppedPartialKeptOverAnHour", true, Exited(255), "", "", true,
      "Arrêt par utilisateur\nLa vidéo partielle (1:01:05) est gardée.", true, 3665 },
    { "StoppedAfterErrorLine", true, Signaled(9), "Codec non supporté", "", false,
      "Codec non supporté\nAucune vidéo n'a été gardée." },
    // A stop that came too late to matter is still the user's stop.
    { "StoppedAfterCleanExit", true, Exited(0), "", "", true,
      "Arrêt par utilisateur\nLa vidéo partielle (0:20) est gardée.", true, 20 },
    { "FailureWithRecordedText", false, Exited(1), "Format inconnu !", "in: Invalid data", false,
      "Format inconnu !" },
    { "FailureWithLastLine", false, Exited(1), "", "Conversion failed!", false,
      "La conversion a échoué (code 1).\nConversion failed!" },
    { "FailureWithoutAnyLine", false, Exited(234), "", "", false,
      "La conversion a échoué (code 234)." },
    { "KilledFromOutside", false, Signaled(15), "", "frame=10", false,
      "La conversion a échoué : le programme de conversion a été arrêté.\nframe=10" },
    { "NotStarted", false, NotStarted(2), "", "", false,
      "Impossible de lancer le programme de conversion /run/user/1/KWConvert.exe" },
};

INSTANTIATE_TEST_SUITE_P(Ends, JobOutcome, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OutcomeCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
