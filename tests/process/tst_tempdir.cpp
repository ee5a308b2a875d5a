// The user's private folder for the tool files, under changing environments.

#include "DTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Someone else: used to build folders that belong to another user (needs root).
constexpr uid_t OtherUser = 65534;

mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

bool makeDir(const QString &path, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    return ::mkdir(p.constData(), mode) == 0 && ::chmod(p.constData(), mode) == 0;
}

class TempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        savedTmp = qgetenv("TMPDIR");
        hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        systemTemp = root.filePath(QStringLiteral("system-temp"));
        ASSERT_TRUE(makeDir(systemTemp, 01777));
        qputenv("TMPDIR", QFile::encodeName(systemTemp));
        fallback = systemTemp + QStringLiteral("/movarin-") + QString::number(::geteuid());
    }

    void TearDown() override
    {
        restore("XDG_RUNTIME_DIR", hadRuntime, savedRuntime);
        restore("TMPDIR", hadTmp, savedTmp);
    }

    static void restore(const char *name, bool had, const QByteArray &value)
    {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QTemporaryDir root;
    QString systemTemp;
    QString fallback;
    QByteArray savedRuntime, savedTmp;
    bool hadRuntime = false, hadTmp = false;
};

struct TRuntimeCase
{
    const char *name;
    bool accepted;
    bool needsRoot;
    // Prepares the folder in base and gives the value of XDG_RUNTIME_DIR (null: unset).
    std::function<QString(const QString &base)> prepare;
};

class RuntimeDir : public TempDir, public ::testing::WithParamInterface<TRuntimeCase>
{
};

TEST_P(RuntimeDir, UsedOnlyWhenPrivateToTheUser)
{
    const TRuntimeCase &c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString value = c.prepare(root.path());
    if (value.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value));

    const QString result = GetTempDir();

    if (c.accepted) {
        EXPECT_EQ(result, root.filePath(QStringLiteral("run")) + QLatin1Char('/'));
    } else {
        EXPECT_EQ(result, fallback + QLatin1Char('/'));
        EXPECT_EQ(modeOf(fallback) & 07777, 0700u);
    }
}

QString privateRun(const QString &base)
{
    const QString run = base + QStringLiteral("/run");
    makeDir(run, 0700);
    return run;
}

QString runWithMode(const QString &base, mode_t mode)
{
    const QString run = base + QStringLiteral("/run");
    makeDir(run, mode);
    return run;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuntimeDir,
    ::testing::Values(
        TRuntimeCase { "Private", true, false, privateRun },
        TRuntimeCase { "PrivateWithSlash", true, false,
                       [](const QString &b) { return privateRun(b) + QStringLiteral("/"); } },
        TRuntimeCase { "Symlink", false, false,
                       [](const QString &b) {
                           const QString link = b + QStringLiteral("/link");
                           QFile::link(privateRun(b), link);
                           return link;
                       } },
        TRuntimeCase { "OpenToOthers", false, false,
                       [](const QString &b) { return runWithMode(b, 0755); } },
        TRuntimeCase { "OpenToGroup", false, false,
                       [](const QString &b) { return runWithMode(b, 0710); } },
        TRuntimeCase { "NotExactly0700", false, false,
                       [](const QString &b) { return runWithMode(b, 0500); } },
        TRuntimeCase { "PlainFile", false, false,
                       [](const QString &b) {
                           const QString file = b + QStringLiteral("/file");
                           QFile f(file);
                           f.open(QIODevice::WriteOnly);
                           f.close();
                           ::chmod(QFile::encodeName(file).constData(), 0700);
                           return file;
                       } },
        TRuntimeCase { "Missing", false, false,
                       [](const QString &b) { return b + QStringLiteral("/missing"); } },
        TRuntimeCase { "Relative", false, false,
                       [](const QString &b) {
                           privateRun(b);
                           QDir::setCurrent(b);
                           return QStringLiteral("run");
                       } },
        TRuntimeCase { "Empty", false, false, [](const QString &) { return QStringLiteral(""); } },
        TRuntimeCase { "Unset", false, false, [](const QString &) { return QString(); } },
        TRuntimeCase {
            "OtherUser", false, true,
            [](const QString &b) {
                const QString run = privateRun(b);
                EXPECT_EQ(::chown(QFile::encodeName(run).constData(), OtherUser, OtherUser), 0);
                return run;
            } }),
    [](const ::testing::TestParamInfo<TRuntimeCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(TempDir, FallbackIsCreatedPrivateWhateverTheUmask)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const mode_t previous = ::umask(0277);
    const QString result = GetTempDir();
    ::umask(previous);
    EXPECT_EQ(result, fallback + QLatin1Char('/'));
    EXPECT_TRUE(S_ISDIR(modeOf(fallback)));
    EXPECT_EQ(modeOf(fallback) & 07777, 0700u);
    // A second call takes the folder that is already there.
    EXPECT_EQ(GetTempDir(), result);
}

TEST_F(TempDir, UnsafeFallbackIsRefusedAndLeftAlone)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const struct
    {
        const char *name;
        bool needsRoot;
        std::function<void(const QString &fallback, const QString &base)> prepare;
    } cases[] = {
        { "OpenToOthers", false, [](const QString &f, const QString &) { makeDir(f, 0755); } },
        { "OpenToGroup", false, [](const QString &f, const QString &) { makeDir(f, 0770); } },
        { "Symlink", false,
          [](const QString &f, const QString &b) {
              const QString target = b + QStringLiteral("/target");
              makeDir(target, 0700);
              QFile::link(target, f);
          } },
        { "PlainFile", false,
          [](const QString &f, const QString &) {
              QFile file(f);
              file.open(QIODevice::WriteOnly);
              file.close();
              ::chmod(QFile::encodeName(f).constData(), 0700);
          } },
        { "OtherUser", true,
          [](const QString &f, const QString &) {
              makeDir(f, 0700);
              EXPECT_EQ(::chown(QFile::encodeName(f).constData(), OtherUser, OtherUser), 0);
          } },
    };
    for (const auto &c : cases) {
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        qputenv("TMPDIR", QFile::encodeName(base.path()));
        const QString f = base.path() + QStringLiteral("/movarin-") + QString::number(::geteuid());
        c.prepare(f, base.path());
        const mode_t before = modeOf(f);
        try {
            GetTempDir();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ERunTimeError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Dossier temporaire non sûr : ") + f)
                << c.name;
        }
        EXPECT_EQ(modeOf(f), before) << c.name;
    }
}

TEST_F(TempDir, FallbackThatCannotBeCreatedIsAnError)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString missing = root.filePath(QStringLiteral("no-such-temp"));
    qputenv("TMPDIR", QFile::encodeName(missing));
    try {
        GetTempDir();
        ADD_FAILURE() << "a folder was returned";
    } catch (const ERunTimeError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Impossible de créer le dossier temporaire : ") + missing
                      + QStringLiteral("/movarin-") + QString::number(::geteuid()));
    }
}

} // namespace
