#include "UEncodePlan.h"

#include "UEncoderArgs.h"
#include "UEncoderLine.h"
#include "UPathRules.h"
#include "UProbe.h"
#include "UProgress.h"
#include "URatePlan.h"
#include "USizeBudget.h"
#include "UTrackNames.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// The subtitle track, written on its own as codec ("webvtt", "ass") to file: all of it, which
// the job then cuts to the part (CutCueFile). A seek would drop the cue on screen when the part
// starts, and the encoder's own cut after reading does too.
TEncodeStep SideStep(const TEncodePlan &plan, const QString &codec, const QString &file)
{
    const TEncodeSpec &spec = plan.spec;
    TEncodeStep step;
    step.args = QStringList {
        spec.convertExe,          QStringLiteral("-nostdin"),
        QStringLiteral("-i"),     EncoderPathArgument(spec.input),
        QStringLiteral("-map"),   QStringLiteral("0:%1").arg(spec.choices.subtitleStream),
        QStringLiteral("-c:s"),   codec,
        QStringLiteral("-f"),     codec,
        EncoderPathArgument(file)
    };
    step.label = QStringLiteral("sous-titres");
    step.writesFile = false;
    step.sideStep = true;
    if (plan.edit.start > 0 || plan.edit.end >= 0) {
        step.cutsCues = file;
        step.cuesAreAss = codec == QLatin1String("ass");
    }
    return step;
}

// The steps of one try: both passes for the first, the last pass only for the others; the
// first try writes the subtitles first.
QList<TEncodeStep> TrySteps(const TEncodePlan &plan)
{
    const TEncodeSpec &spec = plan.spec;
    QList<TEncodeStep> steps;
    if (plan.properties && plan.tryNumber == 1) {
        if (!plan.subtitleFile.isEmpty())
            steps << SideStep(plan, QStringLiteral("webvtt"), plan.subtitleFile);
        if (!plan.subtitleWork.isEmpty())
            steps << SideStep(plan, QStringLiteral("ass"), plan.subtitleWork);
    }
    if (!plan.properties) {
        // Nothing is known of the input: the settings go to the encoder as they are written.
        TEncodeStep only;
        only.args = BuildEncoderArgs(spec.convertExe, spec.input, spec.output, spec.settings);
        steps << only;
        return steps;
    }
    // A smaller box of the ladder replaces the settings' one.
    TConversionSettings settings = spec.settings;
    if (plan.boxWidth > 0 && plan.boxHeight > 0) {
        settings.Width = plan.boxWidth;
        settings.Height = plan.boxHeight;
    }
    if (plan.maxBytes <= 0) {
        TEncoderRun run;
        // The settings' rate as they write it, unless the plan lowered it to the source's.
        run.videoKbps = plan.videoKbps != SettingsVideoKbps(settings) ? plan.videoKbps : 0;
        run.quality = plan.quality;
        run.edit = plan.edit;
        TEncodeStep only;
        only.args = BuildEncoderArgs(spec.convertExe, spec.input, spec.output, settings,
                                     *plan.properties, run);
        steps << only;
        return steps;
    }
    const int first = plan.passes > 1 && plan.tryNumber == 1 ? 1 : plan.passes;
    for (int pass = first; pass <= plan.passes; ++pass) {
        TEncoderRun run;
        run.videoKbps = plan.videoKbps;
        run.pass = plan.passes > 1 ? pass : 0;
        run.passLog = plan.passes > 1 ? spec.passLog : QString();
        run.toSize = true;
        run.soundKbps = plan.soundKbps;
        run.edit = plan.edit;
        TEncodeStep step;
        step.args = BuildEncoderArgs(spec.convertExe, spec.input, spec.output, settings,
                                     *plan.properties, run);
        step.label = EncoderRunLabel(plan.tryNumber, run.pass, plan.passes);
        step.part = pass - 1;
        step.parts = plan.passes;
        step.writesFile = run.pass != 1;
        steps << step;
    }
    return steps;
}

TNextStep End(bool keepFile, const QString &error = QString())
{
    TNextStep next;
    next.kind = TNextStep::Kind::End;
    next.keepFile = keepFile;
    next.error = error;
    return next;
}

} // namespace

TEncodePlan PlanEncode(const TEncodeSpec &spec, const std::optional<TInputProperties> &properties)
{
    TEncodePlan plan;
    plan.spec = spec;
    plan.properties = properties;
    if (!spec.probeExe.isEmpty())
        plan.checkArgs = ProbeDurationArgs(spec.probeExe, spec.output);
    plan.memoryBytes = EncoderMemoryBound(spec.settings.Format, spec.machineMemoryBytes);
    if (!properties) {
        plan.videoKbps = SettingsVideoKbps(spec.settings);
        plan.steps = TrySteps(plan);
        return plan;
    }
    // Said before the encoder starts: it would take a cover for the video, or make a video of
    // a photo's single picture.
    if (!properties->hasVideo) {
        plan.refusal = QStringLiteral("Ce fichier ne contient pas de vidéo.");
        return plan;
    }
    if (properties->stillPicture) {
        plan.refusal = QStringLiteral("Ce fichier est une image, pas une vidéo.");
        return plan;
    }
    if (const QString problem = ChoicesProblem(spec.choices, *properties); !problem.isEmpty()) {
        plan.refusal = problem;
        return plan;
    }
    const TVideoChoices &choices = spec.choices;
    const TInputProperties input = ChosenInput(*properties, choices);
    plan.properties = input;
    plan.edit.start = std::max(0.0, choices.start);
    plan.edit.end = choices.end;
    plan.edit.crop = choices.crop;
    plan.edit.noSound = choices.noSound;
    if (choices.subtitles == TSubtitleUse::Beside)
        plan.subtitleFile = spec.subtitleOutput;
    if (choices.subtitles == TSubtitleUse::Burnt) {
        const bool text
            = std::any_of(properties->subtitleTrackList.begin(),
                          properties->subtitleTrackList.end(), [&](const TSubtitleTrack &track) {
                              return track.stream == choices.subtitleStream && track.text;
                          });
        // Text is drawn from a file of its own, which lives beside the pass log and goes with
        // it; a sample, which has no log, draws none.
        if (!text)
            plan.edit.burnPictureStream = choices.subtitleStream;
        else if (!spec.passLog.isEmpty())
            plan.subtitleWork = spec.passLog + QStringLiteral("-subtitles.ass");
        plan.edit.burnTextFile = plan.subtitleWork;
    }
    const TRatePlan rate = PlanRate(spec.settings, input);
    plan.maxBytes = rate.maxBytes;
    plan.expectedBytes = rate.expectedBytes;
    plan.smallestMo = rate.smallestMo;
    if (!rate.refusal.isEmpty()) {
        plan.refusal = rate.refusal;
        return plan;
    }
    plan.videoKbps = rate.videoKbps;
    plan.passes = rate.passes;
    plan.quality = rate.quality;
    plan.soundKbps = rate.soundKbps;
    plan.boxWidth = rate.boxWidth;
    plan.boxHeight = rate.boxHeight;
    plan.note = PlanNote(*properties, rate, choices);
    plan.steps = TrySteps(plan);
    return plan;
}

QString LeftOutText(const TInputProperties &properties, const TVideoChoices &choices)
{
    QStringList parts;
    // A track the user chose, or no sound, leaves out nothing they did not ask to.
    if (properties.soundTracks > 1 && !choices.noSound && choices.soundStream < 0) {
        QString sound = QStringLiteral("%1 pistes son, 1 gardée").arg(properties.soundTracks);
        if (const QString language = LanguageName(properties.soundLanguage); !language.isEmpty())
            sound += QStringLiteral(" (%1)").arg(language);
        parts << sound;
    }
    if (properties.subtitleTracks > 0 && choices.subtitles == TSubtitleUse::None)
        parts << QStringLiteral("sous-titres non gardés");
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral(" ; ")) + QLatin1Char('.');
}

QString PlanNote(const TInputProperties &properties, const TRatePlan &rate,
                 const TVideoChoices &choices)
{
    const QString leftOut = LeftOutText(properties, choices);
    QString picture = SmallerPictureText(rate);
    if (picture.isEmpty()) {
        // The note is a sentence of its own after the end's.
        QString note = leftOut;
        if (!note.isEmpty())
            note[0] = note[0].toUpper();
        return note;
    }
    picture[0] = picture[0].toUpper();
    return leftOut.isEmpty() ? picture + QLatin1Char('.')
                             : picture + QStringLiteral(" ; ") + leftOut;
}

TEncodePlan PlanTry(const TEncodePlan &plan, qint64 videoKbps)
{
    TEncodePlan next = plan;
    ++next.tryNumber;
    next.videoKbps = videoKbps;
    next.steps = TrySteps(next);
    return next;
}

QString StalledText()
{
    return QStringLiteral("La conversion n'avançait plus : elle a été arrêtée. La vidéo source est "
                          "peut-être abîmée.");
}

qint64 EncoderMemoryBound(TOutputFormat format, qint64 machineBytes)
{
    // Three times the peak resident memory of a 4K job on 15 threads, measured with FFmpeg 5.1
    // from a 3840x2160 H.264 input at 8 Mbit/s: FLV 0.55 GB, x264 veryfast 2.7 GB, VP9
    // realtime 1.5 GB, SVT-AV1 preset 9 5.1 GB.
    constexpr qint64 kGiB = qint64(1) << 30;
    qint64 bound = 8 * kGiB;
    switch (format) {
    case TOutputFormat::FLV:
        bound = 2 * kGiB;
        break;
    case TOutputFormat::MP4:
        bound = 8 * kGiB;
        break;
    case TOutputFormat::WEBM:
        bound = 5 * kGiB;
        break;
    case TOutputFormat::AV1:
        bound = 15 * kGiB;
        break;
    }
    return machineBytes > 0 ? std::min(bound, machineBytes / 4 * 3) : bound;
}

QString NoSpaceNeedText(const TEncodePlan &plan)
{
    if (plan.expectedBytes <= 0)
        return NoSpaceText();
    return QStringLiteral("Plus de place sur le disque : il faut environ %1 dans %2.")
        .arg(SizeText(plan.expectedBytes), QFileInfo(plan.spec.output).path());
}

QString UnreadableOutputText()
{
    return QStringLiteral("La conversion a échoué : la vidéo écrite ne se lit pas. Elle n'a pas "
                          "été gardée.");
}

QString OverMemoryText(qint64 bytes)
{
    const double gigabytes = double(bytes) / double(qint64(1) << 30);
    return QStringLiteral("La conversion a été arrêtée : le programme de conversion occupait plus "
                          "de %1 Go de mémoire. La vidéo source est peut-être abîmée, ou l'image "
                          "trop grande pour cette machine.")
        .arg(QLocale(QLocale::French).toString(gigabytes, 'f', gigabytes < 10 ? 1 : 0));
}

QString DamagedSourceText(double seconds, double inputSeconds)
{
    return QStringLiteral("Terminé, mais la vidéo source semble abîmée : %1 convertie sur %2.")
        .arg(FormatTimeLeft(seconds), FormatTimeLeft(inputSeconds));
}

bool ClearlyShort(double seconds, double inputSeconds)
{
    return seconds >= 0 && inputSeconds > 0 && seconds < inputSeconds * 0.9
        && seconds < inputSeconds - 1;
}

namespace {

double InputSeconds(const TEncodePlan &plan)
{
    return plan.properties ? plan.properties->duration : -1;
}

} // namespace

TNextStep NextStep(const TEncodePlan &plan, const TStepResult &result)
{
    const bool exited = result.run.kind == TRunOutcome::Kind::Exited;
    if (result.fileOpens && result.stopped)
        return End(*result.fileOpens && result.fileBytes >= 0
                   && (plan.maxBytes <= 0 || result.fileBytes <= plan.maxBytes));
    if (result.fileOpens) {
        // The check of a finished file: the encoder said it was whole.
        if (!*result.fileOpens)
            return End(false, UnreadableOutputText());
        TNextStep end = End(true);
        if (result.fileSeconds && ClearlyShort(*result.fileSeconds, InputSeconds(plan)))
            end.damage = DamagedSourceText(*result.fileSeconds, InputSeconds(plan));
        return end;
    }
    if (result.stopped) {
        // A stopped encoder that ended on its own has finished its file; whether it opens is the
        // prober's word. One that had to be killed left a file without its end.
        if (exited && result.fileBytes >= 0 && !plan.checkArgs.isEmpty()) {
            TNextStep check;
            check.kind = TNextStep::Kind::Check;
            return check;
        }
        return End(false);
    }
    if (result.stalled)
        return End(false, StalledText());
    if (result.overMemory)
        return End(false, OverMemoryText(plan.memoryBytes));
    if (!result.writeError.isEmpty())
        return End(false, result.diskFull ? NoSpaceNeedText(plan) : result.writeError);
    if (!exited || result.run.code != 0)
        return End(false);
    if (result.step + 1 < plan.steps.size()) {
        TNextStep run;
        run.kind = TNextStep::Kind::Run;
        run.step = result.step + 1;
        return run;
    }
    // Within the size, or no file, which the outcome rule reports.
    if (plan.maxBytes <= 0 || result.fileBytes <= plan.maxBytes) {
        if (result.fileBytes >= 0 && !plan.checkArgs.isEmpty() && InputSeconds(plan) > 0) {
            TNextStep check;
            check.kind = TNextStep::Kind::Check;
            return check;
        }
        return End(true);
    }
    const qint64 lowered = LoweredVideoRate(plan.videoKbps, result.fileBytes, plan.maxBytes);
    if (lowered == 0 || plan.tryNumber >= kMaxSizeTries)
        return End(false, SizeNotHeldText(plan.spec.settings.MaxSizeMB, result.fileBytes));
    TNextStep retry;
    retry.kind = TNextStep::Kind::Retry;
    retry.videoKbps = lowered;
    return retry;
}
