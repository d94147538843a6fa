// SPDX-License-Identifier: MIT

// The whole Test on a real JACK server with the real PortAudio library: the
// window picks the JACK host API and the server's device through its lists,
// Test is pressed, and while each configuration's "go on ?" box is up the
// test's own clients feed a known sequence of sample patterns into the
// stream and record what it sends back. Also a server whose ports are too
// few for any configuration.

#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <iostream>

#include "Tandemomain/ClockCaption.h"
#include "jack/EndToEnd.h"
#include "jack/LoopRun.h"

using namespace tandemo;

namespace {

TEST_F(EndToEnd, EverySampleComesBackBitForBitInAllFourLayouts)
{
    StartServer(2);
    OpenWindow();

    std::vector<TLoopRun> Runs;
    const QString StreamStart = QString::fromStdString(ClockCaption(0.0).value_or(""));
    Answerer->MaxWaitMs = 10000;
    Answerer->MayDismiss = [&](const SeenBox& Box, QMessageBox*) {
        if (Box.Text != GoOn)
            return true;
        // One run per "go on ?" box, begun when the box appears.
        if (Runs.size() < Answerer->Shown(GoOn)) {
            Runs.emplace_back();
            BeginLoop(Runs.back(), Control);
        }
        TLoopRun& Run = Runs.back();
        if (Run.Finished)
            return true;
        const bool Recorded = !Run.Problem.empty() || Run.Recorder->Full();
        // The clock shows the stream's time in whole seconds: keep the box up
        // until the new stream's clock has started and moved on once.
        const QString Caption = Form->StaticText1->text();
        Run.ClockStarted = Run.ClockStarted || Caption == StreamStart;
        Run.ClockAdvanced = Run.ClockStarted && Caption != StreamStart;
        if (Recorded && (Run.ClockAdvanced || MonotonicSeconds() - Run.ShownAt > 8.0)) {
            EndLoop(Run);
            return true;
        }
        return false;
    };
    const double Pressed = MonotonicSeconds();
    PressTest();
    const double Took = MonotonicSeconds() - Pressed;

    EXPECT_EQ(Answerer->Texts(), (QStringList{ConnectPrompt, GoOn, GoOn, GoOn, GoOn}));
    ASSERT_EQ(Runs.size(), 4u);
    QStringList Measured;
    for (const QString& Line : Form->Memo1->Lines())
        if (Line.startsWith(MeasuredMark + "\t"))
            Measured << Line;
    int Number = 0;
    for (const bool InNon : {false, true})
        for (const bool OutNon : {false, true}) {
            TLoopRun& Run = Runs[std::size_t(Number)];
            long Delay = 0;
            const bool Exact = CheckLoop(Run, Number, Delay);
            std::cout << "[ loop ] configuration " << Number << " (input "
                      << LayoutName(InNon).toStdString() << ", output "
                      << LayoutName(OutNon).toStdString()
                      << "): " << (Exact ? "bit-exact, " : "NOT bit-exact, ") << "delay " << Delay
                      << " frames; " << Run.Skips << " late periods of the dummy backend; the log"
                      << Measured.value(Number).toStdString() << '\n';
            std::cout << "[ loop ]   stream ports at start: ";
            for (const std::string& Line : Run.AutoConnections)
                std::cout << Line << "; ";
            std::cout << '\n';
            ++Number;
        }
    std::cout << "[ loop ] " << RecordLength << " frames of sequence per configuration, "
              << "with the special patterns " << SpecialPatternsText();
    std::cout << "; the Test press took " << Took << " s\n";

    // The clock moved while each stream ran and reads 0:00:00 afterwards.
    const std::vector<SeenBox>& Boxes = Answerer->Boxes;
    for (std::size_t I = 0; I < Runs.size() && I + 1 < Boxes.size(); ++I)
        EXPECT_TRUE(Runs[I].ClockAdvanced)
            << "configuration " << I << ": the clock read "
            << Boxes[I + 1].ClockAtOpen.toStdString() << " when go on came up and "
            << Boxes[I + 1].ClockAtClose.toStdString() << " when it went";
    EXPECT_EQ(Form->StaticText1->text(), "0:00:00");
    EXPECT_FALSE(Form->Timer1->Enabled());
    // The test's sequence came in on every configuration, so no silence;
    // the loop above checked every frame, while the library's xrun flags
    // come and go with the machine's load.
    const QStringList Log = Form->Memo1->Lines();
    EXPECT_FALSE(Log.join('\n').contains("Only silence")) << Log.join('\n').toStdString();
    EXPECT_EQ(Masked(WithoutWarning(Log)), ExpectedStart() + AllConfigurations() + CompletionLines)
        << Form->Memo1->Lines().join('\n').toStdString();
}

TEST_F(EndToEnd, AServerWithOneChannelEachWayRefusesEveryConfiguration)
{
    StartServer(1);
    OpenWindow();
    PressTest();
    EXPECT_EQ(Form->Memo1->Lines(), ExpectedStart() + AllConfigurations(true) + CompletionLines);
    EXPECT_EQ(Answerer->Texts(), QStringList{ConnectPrompt}) << "no stream ran, so no go on";
    EXPECT_FALSE(Form->Timer1->Enabled());
}

} // namespace
