// SPDX-License-Identifier: MIT

// The window's figures under a locale that writes a decimal comma, which
// QApplication takes from the environment (ctest runs this program with
// LC_ALL=de_DE.UTF-8): the log still reads "2.0 s" and "5.8 / 11.6 ms".

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fakepa/FakePortAudio.h"
#include "support/GuiTest.h"
#include "support/WindowFixture.h"
#include "Tandemomain/Widgets.h"

namespace {

// Whether the C library formats with a decimal comma in this process, as it
// does once QApplication has set the locale from LC_ALL=de_DE.UTF-8.
bool CommaLocale()
{
    char Text[16];
    std::snprintf(Text, sizeof Text, "%.1f", 2.0);
    return std::string(Text) == "2,0";
}

class WindowLocale : public WindowFixture {
protected:
    void TearDown() override
    {
        WindowFixture::TearDown();
        FakePa::Reset();
    }
};

TEST_F(WindowLocale, FiguresKeepTheirPointUnderADecimalComma)
{
    if (!CommaLocale()) {
        const std::string Why = std::string("the locale is ") +
                                std::setlocale(LC_NUMERIC, nullptr) +
                                ", which writes no decimal comma: run with LC_ALL=de_DE.UTF-8 "
                                "(script/bootstrap test makes it)";
        if (const char* Ci = std::getenv("CI"); Ci != nullptr && std::string(Ci) == "true")
            FAIL() << Why;
        GTEST_SKIP() << Why;
    }
    FakePa::Reset(
        FakePa::OneHostApi("JACK Audio Connection Kit", {{"silent", 0, 0, 0},
                                                         {"capture", 0, 2, 0, 0.0029, 0.5},
                                                         {"playback", 0, 0, 2, 0.5, 0.0058}}));
    OpenWindow();
    AnswerGoOnOnceTheClockMoved();
    PressTest();

    // " measured:\t2.0 s\t… callbacks\t0 glitches\tinput -6.0 / silence
    // dBFS\tlatency 2.9 / 5.8 ms": every figure with a point.
    static const QRegularExpression Figures(
        "^ measured:\\t\\d+\\.\\d s\\t\\d+ callbacks\\t\\d+ glitches\\tinput "
        "(silence|-?\\d+\\.\\d) / (silence|-?\\d+\\.\\d) dBFS\\tlatency \\d+\\.\\d / \\d+\\.\\d "
        "ms$");
    int Measured = 0;
    for (const QString& Line : Form->Memo1->Lines())
        if (Line.startsWith(MeasuredMark + "\t")) {
            ++Measured;
            EXPECT_TRUE(Figures.match(Line).hasMatch()) << Line.toStdString();
        }
    EXPECT_EQ(Measured, 4) << Form->Memo1->Lines().join('\n').toStdString();
}

} // namespace
