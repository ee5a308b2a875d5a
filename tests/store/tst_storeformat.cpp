#include "StoreFormat.h"

#include <gtest/gtest.h>

namespace {

struct IntegerCase
{
    const char *text;
    std::optional<qint32> expected;
};

class TextToIntegerTest : public ::testing::TestWithParam<IntegerCase>
{
};

TEST_P(TextToIntegerTest, Converts)
{
    const IntegerCase &c = GetParam();
    EXPECT_EQ(TextToInteger(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// Hexadecimal text spells a 32-bit pattern, so "$FFFFFFFF" is -1 and a sign applies after.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToIntegerTest,
    ::testing::Values(
        IntegerCase { "720", 720 }, IntegerCase { "$2D0", 720 }, IntegerCase { "0x2d0", 720 },
        IntegerCase { "0X2D0", 720 }, IntegerCase { "X2D0", 720 }, IntegerCase { "x2d0", 720 },
        IntegerCase { " +720", 720 }, IntegerCase { "   -720", -720 }, IntegerCase { "-$10", -16 },
        IntegerCase { "00720", 720 }, IntegerCase { "0", 0 }, IntegerCase { "-0", 0 },
        IntegerCase { "-2147483648", INT_MIN }, IntegerCase { "2147483647", INT_MAX },
        IntegerCase { "$FFFFFFFF", -1 }, IntegerCase { "$80000000", INT_MIN },
        IntegerCase { "-$FFFFFFFF", 1 }, IntegerCase { "2147483648", std::nullopt },
        IntegerCase { "-2147483649", std::nullopt }, IntegerCase { "99999999999", std::nullopt },
        IntegerCase { "$100000000", std::nullopt }, IntegerCase { "720 ", std::nullopt },
        IntegerCase { "", std::nullopt }, IntegerCase { " ", std::nullopt },
        IntegerCase { "-", std::nullopt }, IntegerCase { "+", std::nullopt },
        IntegerCase { "$", std::nullopt }, IntegerCase { "0x", std::nullopt },
        IntegerCase { "+-1", std::nullopt }, IntegerCase { "7.5", std::nullopt },
        IntegerCase { "29,97", std::nullopt }, IntegerCase { "\t720", std::nullopt },
        IntegerCase { "12a", std::nullopt }, IntegerCase { "$2G", std::nullopt },
        IntegerCase { "00x1", std::nullopt },
        IntegerCase { "\xd9\xa3", std::nullopt } /* Arabic-Indic three */));

const char kSample[] = "REGEDIT4\n"
                       "; kept as written\n"
                       "\n"
                       "[HKEY_CURRENT_USER\\Software\\movarin]\n"
                       "@=\"default\"\n"
                       "\n"
                       "[HKEY_CURRENT_USER\\Software\\movarin\\SETTINGS]\n"
                       "\"FrameRate\"=\"30\"\n"
                       "\"Width\"=dword:000002d0\n"
                       "; a note among values\n"
                       "\"Path\"=\"C:\\\\Vidéos\\\\\\\"x\\\"\\r\\nfin\"\n"
                       "\"Blob\"=hex:00,01,ff\n"
                       "\"Multi\"=hex(7):41,00,00\n"
                       "\"Empty\"=hex:\n"
                       "\n";

TEST(StoreFormat, ReadsEveryKindAndWritesItBackUnchanged)
{
    const auto tree = ParseStoreText(QByteArray(kSample));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->keys.size(), 2);
    const TStoreKey &settings = tree->keys[1];
    EXPECT_EQ(tree->keys[0].Find(QString())->text, "default");
    EXPECT_EQ(settings.Find("framerate")->text, "30");
    EXPECT_EQ(settings.Find("Width")->kind, TStoreValue::Kind::Dword);
    EXPECT_EQ(settings.Find("Width")->dword, 720u);
    EXPECT_EQ(settings.Find("Path")->text, "C:\\Vidéos\\\"x\"\r\nfin");
    EXPECT_EQ(settings.Find("Blob")->bytes, QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(settings.Find("Multi")->type, 7u);
    EXPECT_TRUE(settings.Find("Empty")->bytes.isEmpty());
    EXPECT_EQ(FormatStoreText(*tree), QByteArray(kSample));
}

TEST(StoreFormat, JoinsContinuedHexAndAcceptsWindowsLineEnds)
{
    const QByteArray text = "\xEF\xBB\xBFREGEDIT4\r\n\r\n[K]\r\n\"B\"=hex:01,02,\\\r\n  03\r\n"
                            "\"D\"=hex(4):d0,02,00,00\r\n";
    const auto tree = ParseStoreText(text);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->Find("k")->Find("B")->bytes, QByteArray("\x01\x02\x03"));
    // Type 4 with four bytes is how a 32-bit integer looks when spelt in hexadecimal.
    EXPECT_EQ(tree->Find("K")->Find("D")->kind, TStoreValue::Kind::Dword);
    EXPECT_EQ(tree->Find("K")->Find("D")->dword, 720u);
}

TEST(StoreFormat, BlankFileIsAnEmptyStore)
{
    for (const QByteArray &text : { QByteArray(), QByteArray(" \n\n") }) {
        const auto tree = ParseStoreText(text);
        ASSERT_TRUE(tree);
        EXPECT_TRUE(tree->keys.isEmpty());
    }
}

class UnparseableTest : public ::testing::TestWithParam<const char *>
{
};

TEST_P(UnparseableTest, IsRefused)
{
    QString reason;
    EXPECT_FALSE(ParseStoreText(QByteArray(GetParam()), &reason)) << GetParam();
    EXPECT_FALSE(reason.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnparseableTest,
    ::testing::Values("garbage\n", "Windows Registry Editor Version 5.00\n\n[K]\n",
                      "REGEDIT4\n\"A\"=\"outside a key\"\n", "REGEDIT4\n[-K]\n",
                      "REGEDIT4\n[K]\n\"A\"=-\n", "REGEDIT4\n[]\n", "REGEDIT4\n[K\n",
                      "REGEDIT4\n[K]\n\"A\"=\"tab \\t escape\"\n",
                      "REGEDIT4\n[K]\n\"A\"=\"unterminated\n",
                      "REGEDIT4\n[K]\n\"A\"=\"x\" trailing\n", "REGEDIT4\n[K]\nA=\"x\"\n",
                      "REGEDIT4\n[K]\n\"A\"=dword:123456789\n", "REGEDIT4\n[K]\n\"A\"=dword:\n",
                      "REGEDIT4\n[K]\n\"A\"=dword:12g4\n", "REGEDIT4\n[K]\n\"A\"=hex:1,2,300\n",
                      "REGEDIT4\n[K]\n\"A\"=hex(z):01\n", "REGEDIT4\n[K]\n\"A\"=hex:01,\\\n",
                      "REGEDIT4\n[K]\n\"A\"=hex:01,\n", "REGEDIT4\n[K]\n\"A\"=\"1\"\n\"a\"=\"2\"\n",
                      "REGEDIT4\n[K]\n\"A\"=str\n", "REGEDIT4\n[K]\n\"A\"=\"\xff\xfe\"\n"));

} // namespace
