// The fuzz targets' rules as ordinary tests: every committed input, and each input that once
// broke a rule, must pass them in every build, with or without a fuzzer.
#include "EncoderLineCheck.h"
#include "PathCheck.h"
#include "ProbeJsonCheck.h"
#include "StoreCheck.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Check = std::string (*)(const QByteArray &);

struct Target
{
    const char *name; // folder under the corpus
    Check check;
};

const Target kTargets[] = {
    { "encoder_line", FuzzCheck::CheckEncoderLineInput },
    { "store", FuzzCheck::CheckStoreInput },
    { "paths", FuzzCheck::CheckPathInput },
    { "probe_json", FuzzCheck::CheckProbeJson },
};

class Corpus : public testing::TestWithParam<Target>
{
};

struct Finding
{
    const char *what;
    Check check;
    QByteArray input;
};

// Inputs that broke a rule once.
const Finding kFindings[] = {
    // Upper-casing "ß" gives "SS": positions in the upper-cased text no longer match the line,
    // and the unit ended up inside the number text.
    { "sharp s before the unit", FuzzCheck::CheckEncoderLineInput,
      "size=\xc3\x9f"
      "1kB" },
    { "ligature before the unit", FuzzCheck::CheckEncoderLineInput, "size= \xef\xac\x80 kB" },
    { "sharp s in the number", FuzzCheck::CheckEncoderLineInput, "frame=1 size=12\xc3\x9fkB" },
    { "n preceded by apostrophe", FuzzCheck::CheckEncoderLineInput,
      "size=\xc5\x89"
      "1kB" },
    // Found by fuzz_encoder_line: the input path itself holds "size=" and such a letter.
    { "input path with a size field", FuzzCheck::CheckEncoderLineInput,
      QByteArray::fromHex("0073697a653d2020202021212121212121212121212121212121212100006190c589e9ba"
                          "2121212121212121212121012121212121212121212121202001004b42") },
    // Found by fuzz_encoder_line: a dotless i upper-cases to "I" in Unicode, yet "k\u0131B" is no
    // unit the encoder prints; the size has no unit.
    { "dotless i in the unit", FuzzCheck::CheckEncoderLineInput,
      "frame=    1 q=0.0 size=  12k\xc4\xb1"
      "B time=00:00:00.04" },
};

} // namespace

TEST_P(Corpus, EveryCommittedInputKeepsTheRules)
{
    const QDir folder(QStringLiteral(FUZZ_CORPUS "/") + GetParam().name);
    const QStringList files = folder.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << folder.path().toStdString();
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(GetParam().check(file.readAll()), "") << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Corpus, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target> &info) {
                             return std::string(info.param.name);
                         });

TEST(FuzzFindings, InputsThatOnceBrokeARuleKeepIt)
{
    for (const Finding &f : kFindings)
        EXPECT_EQ(f.check(f.input), "") << f.what;
}
