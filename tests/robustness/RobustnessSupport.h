#pragma once

// Helpers of the robustness tests: an ordinary user's rights when the tests run as root, the
// stand-in encoder's settings, short clips, file digests and a fixture that holds the two
// windows a conversion needs.

#include "BoxWatcher.h"
#include "Clip.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "Skin.h"
#include "StandIns.h"
#include "UMain.h"
#include "UOptions.h"
#include "WindowTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <initializer_list>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

inline bool RunningUnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// While it lives, the process checks file rights as an ordinary user does, also when the tests
// run as root (whose rights would open any file): real and effective ids become the unprivileged
// 65534 while the saved ones stay root's, so Leave() and the destructor can take root's rights
// back. Does nothing when the tests already run as an ordinary user.
class OrdinaryUser
{
public:
    OrdinaryUser()
    {
        if (geteuid() != 0)
            return;
        m_root = true;
        m_groups.resize(std::max(0, getgroups(0, nullptr)));
        if (getgroups(int(m_groups.size()), m_groups.data()) < 0)
            m_failure = "cannot read the supplementary groups";
        Enter();
    }
    ~OrdinaryUser() { Leave(); }
    OrdinaryUser(const OrdinaryUser &) = delete;
    OrdinaryUser &operator=(const OrdinaryUser &) = delete;

    // Empty when rights are checked as for an ordinary user.
    std::string Failure() const { return m_failure; }
    // Root's rights for a moment (a mount), until Enter().
    void Leave()
    {
        if (!m_inside)
            return;
        m_inside = false;
        if (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0
            || setgroups(m_groups.size(), m_groups.data()) != 0)
            std::abort(); // later tests would run with the wrong rights
    }
    void Enter()
    {
        if (!m_root || m_inside || !m_failure.empty())
            return;
        m_inside = true;
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, 0) != 0
            || setresuid(kNobody, kNobody, 0) != 0) {
            m_failure = "this root cannot take an ordinary user's rights (no CAP_SETUID/SETGID)";
            Leave();
        }
    }
    static constexpr uid_t kNobody = 65534;

private:
    std::vector<gid_t> m_groups;
    std::string m_failure;
    bool m_root = false;
    bool m_inside = false;
};

// The stand-in encoder's behaviour for the next conversions (see tests/fakes/fakeencoder).
struct FakeBehaviour
{
    FakeBehaviour(QByteArray lines = {}, QByteArray exitCode = "0", QByteArray delayMs = "0",
                  QByteArray repeat = "1", bool hang = false, QByteArray argsFile = {})
        : lines(lines)
        , exitCode(exitCode)
        , delayMs(delayMs)
        , repeat(repeat)
        , hang(hang)
        , argsFile(argsFile)
    { }
    QByteArray lines; // separated by '|'; a written \r or \n ends one
    QByteArray exitCode;
    QByteArray delayMs; // before each line
    QByteArray repeat; // times the lines are printed
    bool hang; // sleep until killed after the lines
    QByteArray argsFile; // receives the arguments
};

inline void SetFakeBehaviour(const FakeBehaviour &b)
{
    ResetFakeEncoder(); // what a test asked beyond these fields ends with it
    qputenv("FAKE_ENCODER_LINES", b.lines);
    qputenv("FAKE_ENCODER_EXIT", b.exitCode);
    qputenv("FAKE_ENCODER_DELAY_MS", b.delayMs);
    qputenv("FAKE_ENCODER_REPEAT", b.repeat);
    if (b.hang)
        qputenv("FAKE_ENCODER_HANG", "1");
    else
        qunsetenv("FAKE_ENCODER_HANG");
    if (b.argsFile.isEmpty())
        qunsetenv("FAKE_ENCODER_ARGS");
    else
        qputenv("FAKE_ENCODER_ARGS", b.argsFile);
}

// A short small clip with picture and sound: enough for the encoder to run, quick to convert.
inline ClipOptions SmallClip(const QString &seconds = QStringLiteral("0.5"))
{
    ClipOptions options;
    options.seconds = seconds;
    options.size = QSize(160, 120);
    return options;
}

inline QByteArray FileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

inline void PutFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The main window and the options dialog, created in the start-up order, with what a test
// needs to drive a conversion as the user does.
class Windows
{
public:
    Windows()
    {
        form = std::make_unique<TfrmMain>();
        options = std::make_unique<TfrmOptions>();
        form->Links.ConversionSettings = [this] { return options->ConversionSettings(); };
    }
    ~Windows()
    {
        form.reset();
        options.reset();
    }

    // The next conversions run the stand-in encoder and prober instead of the embedded ones,
    // which are then left where they are.
    void UseFakeEncoder() { ASSERT_TRUE(UseStandIns(form->Tools)); }
    // The main window's controls, reached by their names.
    TMainUi Ui() const { return MainUi(*form); }
    // Types both paths and clicks the convert button as the user does; true once the job has
    // reported its end (a box it shows is answered by the caller's BoxWatcher), false when no
    // job started (the checks refused it, or the tools could not be written) or when the job
    // did not report within kJobReportMs.
    bool Convert(const QString &input, const QString &output)
    {
        const TMainUi ui = Ui();
        ui.edtInput->clear(); // the button is enabled again only by an edit
        ui.edtInput->setText(input);
        ui.edtOutput->setText(output);
        return ClickConvertAndWait(*form);
    }
    bool Running() const { return form->Converting(); }
    // The idle window a finished job leaves; the failed check names the control.
    std::string IdleFaceFailure() const
    {
        const TMainUi ui = Ui();
        if (ui.btnConvert->text() != QStringLiteral("Convertir maintenant")
            || ButtonImage(ui.btnConvert) != 0)
            return "the convert button keeps its running face";
        if (Running() || form->Queue.Job().IsActive())
            return "the job still counts as converting";
        if (ui.btnConvert->isEnabled())
            return "the convert button stays enabled";
        for (QWidget *w : std::initializer_list<QWidget *> { ui.edtInput, ui.btnInput, ui.edtOutput,
                                                             ui.btnOutput, ui.btnOptions }) {
            if (!w->isEnabled())
                return w->objectName().toStdString() + " stays disabled";
        }
        return {};
    }

    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<TfrmOptions> options;
};

// A test with the two windows of a run and a private environment; afterwards no encoder and no
// zombie may be left.
class WindowJobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        windows = std::make_unique<Windows>();
    }
    void TearDown() override
    {
        windows.reset();
        SetFakeBehaviour({});
        EXPECT_EQ(CountZombieChildren(), 0);
        EXPECT_EQ(CountProcessesNamed(QStringLiteral("KWConvert.exe")), 0);
    }

    QTemporaryDir dir;
    PrivateEnvironment env;
    std::unique_ptr<Windows> windows;
};
