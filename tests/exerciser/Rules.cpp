/*
 * Judges observations handed in by the caller: a message box's text, the stored settings, the rate
 * controls, and the output file after a job. The functions whose names end in Problem return an
 * empty string when their rule holds, and otherwise a sentence on the first breach they meet. They
 * touch neither windows nor files themselves; a file is read only through the prober callback
 * passed to OutputAfterJobProblem. Several verdicts depend on the exact French wording of the
 * program's reports, so a change of wording there must be made here too.
 */
#include "Rules.h"

#include "StoreFormat.h"
#include "UConversionSettings.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Openings of the program's French texts that hold no accented letter.
const char *const kFrenchOpenings[]
    = { "Format inconnu", "Impossible de", "Fichier de ",   "Echec",    "La conversion",
        "Absence",        "Largeur",       "Hauteur",       "La vidéo", "La destination",
        "Plus de place",  "Il reste",      "Une conversion" };

// One accented letter anywhere is taken as proof of French, which is why BoxTextProblem takes the
// paths out first: an accent in a folder's name would otherwise count.
bool HasFrenchLetter(const QString &text)
{
    static const QString letters = QStringLiteral("àâçéèêëîïôùûüœÀÂÇÉÈÊËÎÏÔÙÛÜŒ");
    for (const QChar c : text)
        if (letters.contains(c))
            return true;
    return false;
}

QString Removed(QString line, const QStringList &folders)
{
    // A path runs from its folder to the end of the line or to the next " : " or " ; ".
    for (const QString &folder : folders) {
        // The search restarts after each removal, so a line naming two files under one folder
        // loses both paths.
        for (qsizetype at = line.indexOf(folder); at >= 0; at = line.indexOf(folder)) {
            qsizetype end = line.size();
            // The nearest separator ends the path. With the folder "/w", "Impossible de lire
            // /w/a.mp4 : absent" keeps "Impossible de lire" and " : absent".
            for (const QString &after : { QStringLiteral(" : "), QStringLiteral(" ; ") })
                if (const qsizetype found = line.indexOf(after, at); found >= 0)
                    end = std::min(end, found);
            line.remove(at, end - at);
        }
    }
    return line;
}

} // namespace

QString BoxTextProblem(const QString &text, const QStringList &worldFolders)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("the box says nothing");
    // Only the first line is judged; later lines may hold text in another language, such as a
    // tool's output.
    const QString first = Removed(text.section(QLatin1Char('\n'), 0, 0), worldFolders).trimmed();
    if (first.isEmpty())
        return QStringLiteral("the first line is only a path");
    if (HasFrenchLetter(first))
        return {};
    for (const char *opening : kFrenchOpenings)
        if (first.startsWith(QString::fromUtf8(opening)))
            return {};
    return QStringLiteral("the first line is not French: \"%1\"").arg(first);
}

namespace {

// Compares in one direction: each value of the earlier key must still be there with the same kind
// and content, while values added since are not reported. The earlier key must not be null; a null
// later key means that it is gone.
QString CompareKey(const TStoreKey *was, const TStoreKey *now)
{
    if (!now)
        return QStringLiteral("the key [%1] is gone").arg(was->path);
    for (const TStoreValue &value : was->values) {
        // Comment entries inside a key are not compared.
        if (value.kind == TStoreValue::Kind::Comment)
            continue;
        const TStoreValue *kept = now->Find(value.name);
        if (!kept || kept->kind != value.kind || kept->text != value.text
            || kept->dword != value.dword || kept->bytes != value.bytes)
            return QStringLiteral("the value \"%1\" of [%2] changed").arg(value.name, was->path);
    }
    return {};
}

// A null key is treated like a missing value, so a store without the settings key is reported
// through the first value looked up.
QString CheckText(const TStoreKey *key, const char *name, const QString &want)
{
    const TStoreValue *value = key ? key->Find(QString::fromLatin1(name)) : nullptr;
    if (!value || value->kind != TStoreValue::Kind::Text || value->text != want)
        return QStringLiteral("%1 is not the saved text \"%2\"").arg(QLatin1String(name), want);
    return {};
}

QString CheckDword(const TStoreKey *key, const char *name, int want)
{
    const TStoreValue *value = key ? key->Find(QString::fromLatin1(name)) : nullptr;
    // The stored number is unsigned, so a negative setting is compared in its wrapped form: -1 as
    // 4294967295.
    if (!value || value->kind != TStoreValue::Kind::Dword || value->dword != quint32(want))
        return QStringLiteral("%1 is not the saved number %2").arg(QLatin1String(name)).arg(want);
    return {};
}

} // namespace

QString StoreProblem(const QByteArray &now, const QByteArray &original, const QString &programKey,
                     const std::optional<TSavedSettings> &saved)
{
    QString reason;
    // The whole store must parse before anything else is asked of it, because the later checks
    // look keys up in this tree.
    const std::optional<TStoreTree> tree = ParseStoreText(now, &reason);
    if (!tree)
        return QStringLiteral("the store no longer parses: ") + reason;
    // An original that does not parse gives nothing to compare with, and this part is then passed
    // over.
    if (const std::optional<TStoreTree> was = ParseStoreText(original)) {
        for (const TStoreKey &key : was->keys) {
            // The program may rewrite its own keys; those outside its prefix must survive.
            if (key.path.startsWith(programKey, Qt::CaseInsensitive))
                continue;
            if (const QString problem = CompareKey(&key, tree->Find(key.path)); !problem.isEmpty())
                return problem;
        }
        // Only the presence of each opening comment is checked, not its place or order.
        for (const QString &comment : was->preamble)
            if (!tree->preamble.contains(comment))
                return QStringLiteral("the comment \"%1\" is gone").arg(comment);
    }
    // With no settings accepted by OK there is nothing to expect, and the program's own values go
    // unchecked.
    if (saved) {
        const TStoreKey *settings = tree->Find(programKey + QStringLiteral("\\SETTINGS"));
        // All these checks run before the loop starts, and the first one that found a problem, in
        // this order, is reported. The size limit is a number in the saved settings but a text in
        // the store.
        for (const QString &problem :
             { CheckText(settings, "FrameRate", saved->frameRate),
               CheckText(settings, "SoundRate", saved->soundRate),
               CheckText(settings, "BitRate", saved->bitRate),
               CheckText(settings, "Format", saved->format),
               CheckDword(settings, "Width", saved->width),
               CheckDword(settings, "Height", saved->height),
               CheckDword(settings, "ExactSize", saved->exactSize),
               CheckText(settings, "RateMode", saved->rateMode),
               CheckText(settings, "MaxSizeMB", QString::number(saved->maxSizeMB)) })
            if (!problem.isEmpty())
                return QStringLiteral("after OK: ") + problem;
        // OK must not store what the next start would replace by a default.
        if (!RateModeFromStoreText(saved->rateMode))
            return QStringLiteral("after OK: RateMode \"%1\" names no mode").arg(saved->rateMode);
        // The number goes through the same text form as in the store, so this asks whether the
        // stored text would be accepted as a size.
        if (!MaxSizeFromText(QString::number(saved->maxSizeMB)))
            return QStringLiteral("after OK: MaxSizeMB %1 is no size").arg(saved->maxSizeMB);
        // The constant quality's level, when the store holds one, is a level it reads back.
        if (const TStoreValue *level
            = settings ? settings->Find(QStringLiteral("Quality")) : nullptr;
            level && (level->kind != TStoreValue::Kind::Text || !QualityFromStoreText(level->text)))
            return QStringLiteral("after OK: Quality \"%1\" names no level").arg(level->text);
    }
    return {};
}

// Expects exactly one checked mode, and each list enabled only together with its own mode.
QString RateChoiceProblem(const TRateChoice &choice)
{
    const int checked
        = int(choice.bitRateChecked) + int(choice.maxSizeChecked) + int(choice.qualityChecked);
    if (checked != 1)
        return checked ? QStringLiteral("%1 rate modes are checked").arg(checked)
                       : QStringLiteral("no rate mode is checked");
    const auto state = [](bool enabled) {
        return enabled ? QStringLiteral("enabled") : QStringLiteral("disabled");
    };
    // Exactly one mode is checked from here on, so the message below can name "quality" once the
    // other two are ruled out.
    if (choice.bitRateListEnabled != choice.bitRateChecked
        || choice.sizeListEnabled != choice.maxSizeChecked
        || choice.qualityListEnabled != choice.qualityChecked)
        return QStringLiteral("in %1 mode the bit-rate list is %2, the size list %3 and the level "
                              "list %4")
            .arg(choice.bitRateChecked       ? QStringLiteral("bit-rate")
                     : choice.maxSizeChecked ? QStringLiteral("size")
                                             : QStringLiteral("quality"),
                 state(choice.bitRateListEnabled), state(choice.sizeListEnabled),
                 state(choice.qualityListEnabled));
    // A text still being typed may be no size yet; it is judged only once the box has been left.
    if (choice.sizeBoxLeft && !MaxSizeFromText(choice.sizeText))
        return QStringLiteral("the size box was left holding \"%1\", which is no size")
            .arg(choice.sizeText);
    return {};
}

// With the multiline option ^ and $ match at each line, and the dot does not cross a line break,
// so the sentence must fill one line of the report by itself.
bool ReportKeepsPartialVideo(const QString &errorText)
{
    static const QRegularExpression kept(QStringLiteral("^La vidéo partielle .*est gardée\\.$"),
                                         QRegularExpression::MultilineOption);
    return kept.match(errorText).hasMatch();
}

// Two cases: a job that ended well, or whose report says the partial video was kept, must leave a
// readable file; any other job must leave the path as it was. readProblem is called only when a
// file is there.
QString OutputAfterJobProblem(const TOutputAfterJob &end,
                              const std::function<QString()> &readProblem)
{
    // A folder the exerciser removed took the earlier file with it.
    const QByteArray *before = end.before && !end.folderRemoved ? &*end.before : nullptr;
    // Unchanged means the same bytes as before, or still no file where there was none. If the
    // folder was removed, no file counts as unchanged.
    const bool unchanged = before ? end.after && *end.after == *before : !end.after;
    const bool newFileAllowed = end.errorText.isEmpty() || ReportKeepsPartialVideo(end.errorText);
    if (newFileAllowed) {
        // The removed folder took the output with it, so its absence says nothing against the job.
        if (!end.after && end.folderRemoved)
            return {};
        if (!end.after)
            return end.errorText.isEmpty()
                ? QStringLiteral("the job ended well and left no file at its output")
                : QStringLiteral("the report says the partial video was kept and there is no "
                                 "file at the output");
        const QString problem = readProblem();
        if (problem.isEmpty())
            return {};
        return QStringLiteral("the file at the output cannot be read to its end (%1; %2)")
            .arg(problem,
                 unchanged ? QStringLiteral("the earlier file, unchanged")
                           : QStringLiteral("a file the job left"));
    }
    if (unchanged)
        return {};
    // Reached only when there was an earlier file: with none before, no file now has already
    // passed as unchanged.
    if (!end.after)
        return QStringLiteral("the job did not end well and the earlier file at its output is "
                              "gone");
    const QString problem = readProblem();
    return QStringLiteral("the job did not end well and its output is no longer the earlier "
                          "%1 (now %2 bytes, which the prober %3)")
        .arg(before ? QStringLiteral("file of %1 bytes").arg(before->size())
                    : QStringLiteral("absence of a file"))
        .arg(end.after->size())
        .arg(problem.isEmpty() ? QStringLiteral("reads to its end")
                               : QStringLiteral("cannot read: ") + problem);
}

// Allows a tenth of the input's length plus 0.1 s: for a 10 s input the limit is 8.9 s, so 8.8 s
// is cut short and 8.95 s is not. A negative length or an input length of zero or less gives
// false, so DiskFullEndProblem tests for a negative output length first.
bool CutShort(double seconds, double inputSeconds)
{
    return seconds >= 0 && inputSeconds > 0 && seconds < inputSeconds * 0.9 - 0.1;
}

// A job on a full disk may still end well, but then its file must have a known length and not be
// cut short. If it failed, its report must be one of the accepted texts.
QString DiskFullEndProblem(const TDiskFullEnd &end)
{
    if (end.errorText.isEmpty()) {
        if (end.outputSeconds < 0)
            return QStringLiteral("the job ended well on a full disk and the prober gives no "
                                  "length for its file");
        if (CutShort(end.outputSeconds, end.inputSeconds))
            return QStringLiteral("the job ended well on a full disk and its file lasts %1 s of "
                                  "the input's %2 s")
                .arg(end.outputSeconds, 0, 'f', 2)
                .arg(end.inputSeconds, 0, 'f', 2);
        return {};
    }
    // A stop or another disturbance can give a different report, so the wording is checked only
    // when the disk alone was the cause.
    if (end.stopped || !end.onlyTheDisk)
        return {};
    const QString text = end.errorText.trimmed();
    static const QString unknownLength
        = QStringLiteral("Plus de place sur le disque : la conversion n'a pas pu écrire la vidéo.");
    static const QString unreadable = QStringLiteral(
        "La conversion a échoué : la vidéo écrite ne se lit pas. Elle n'a pas été gardée.");
    // Accepts amounts such as "12,5 Mo" or "800 o"; the captured part is the folder, without the
    // final full stop.
    static const QRegularExpression need(
        QStringLiteral("^Plus de place sur le disque : il faut environ [0-9][0-9 ,]* [kMG]?o dans "
                       "(.+)\\.$"));
    if (text == unknownLength || text == unreadable)
        return {};
    // The sentence alone is not enough: the folder it names must be exactly the one the job wrote
    // in.
    if (const QRegularExpressionMatch match = need.match(text); match.hasMatch()) {
        if (match.captured(1) == end.outputFolder)
            return {};
        return QStringLiteral("the full disk is said of \"%1\", and the job wrote in \"%2\"")
            .arg(match.captured(1), end.outputFolder);
    }
    // Line breaks become " | " so that the whole report fits on one line of the message.
    return QStringLiteral("a job that nothing but a full disk disturbed ended with \"%1\", which "
                          "does not say that the disk is full")
        .arg(QString(text).replace(QLatin1Char('\n'), QStringLiteral(" | ")));
}
