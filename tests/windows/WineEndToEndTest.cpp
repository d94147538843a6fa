// SPDX-License-Identifier: MIT

// The real window on the real PortAudio library under Wine, whose audio goes
// through ALSA's jack plugin to a private JACK server (tests/windows/with-jack
// sets that up): the whole Test on each host API that lists Wine's devices,
// to the completion line, with the exact log.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <iostream>

#include "support/GuiTest.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/Widgets.h"
#include "support/WindowFixture.h"

namespace {

struct THostApiCase {
    const char* HostApi;
    const char* Name; // for the test's name
};

// The host APIs through which Wine's "default" devices are reached.
const THostApiCase Cases[] = {
    {"MME", "MME"},
    {"Windows DirectSound", "DirectSound"},
    {"Windows WASAPI", "WASAPI"},
};

class WineHostApi : public WindowFixture, public testing::WithParamInterface<THostApiCase> {
protected:
    void SetUp() override { OpenWindow(); }
    void TearDown() override
    {
        WindowFixture::TearDown();
        while (Pa_Terminate() == paNoError) {
        }
    }

    // Picks the entry of List whose text is Text, or ends with " = " Text,
    // with the mouse as a user does.
    void ChooseListed(TComboBox* List, const QString& Text, bool Device)
    {
        const int Row =
            Device ? List->findText(" = " + Text, Qt::MatchEndsWith) : List->findText(Text);
        ASSERT_GE(Row, 0) << Text.toStdString() << " is not in "
                          << List->objectName().toStdString();
        if (List->ItemIndex() == Row)
            return;
        ChooseRow(List, Row);
    }
};

TEST_P(WineHostApi, TheWholeTestRunsToItsCompletionLine)
{
    const THostApiCase& Case = GetParam();
    ChooseListed(Form->ComboBox1, Case.HostApi, false);
    ASSERT_TRUE(Answerer->Boxes.empty()) << Answerer->Texts().join('\n').toStdString();
    ChooseListed(Form->ComboBox2, "In: default", true);
    ChooseListed(Form->ComboBox3, "Out: default", true);
    const QStringList Start =
        SettingsBlock(QString::fromUtf8(Pa_GetVersionText()), Pa_GetVersion(),
                      Form->ComboBox1->ItemIndex(), Form->InputDevice, Form->OutputDevice) +
        TestHeader(Form->InputDevice, Form->OutputDevice);

    // Each "go on ?" stays up until the stream's clock has moved, at most
    // a few seconds.
    Answerer->MaxWaitMs = 6000;
    Answerer->MayDismiss = [this](const SeenBox& Box, QMessageBox*) {
        return Box.Text == ConnectPrompt || Form->StaticText1->text() != "0:00:00";
    };
    QElapsedTimer Took;
    Took.start();
    PressTest();
    ASSERT_TRUE(WaitFor(
        [&] {
            const QStringList Log = Form->Memo1->Lines();
            return (!Log.isEmpty() && Log.back() == CompletionLines.back()) ||
                   Log.join('\n').contains("Error number");
        },
        60000))
        << Form->Memo1->Lines().join('\n').toStdString();

    int ClockMoved = 0;
    for (const SeenBox& Box : Answerer->Boxes)
        ClockMoved += Box.Text != ConnectPrompt && Box.ClockAtClose != "0:00:00";
    std::cout << "[ wine ] " << Case.HostApi << ": " << Answerer->Boxes.size() - 1
              << " configurations, the clock moved in " << ClockMoved << ", the Test took "
              << Took.elapsed() << " ms\n";
    // The loop probe feeds the server's capture ports all along: no
    // configuration heard only silence, and none lost audio.
    // Wine's audio runs on a dummy JACK server here, whose xrun flags come
    // and go with the machine's load.
    EXPECT_EQ(Masked(WithoutWarning(Form->Memo1->Lines())),
              Start + AllConfigurations() + CompletionLines);
    EXPECT_EQ(Answerer->Boxes.size(), 5u) << Answerer->Texts().join('\n').toStdString();
    EXPECT_EQ(ClockMoved, 4);
    EXPECT_EQ(Form->StaticText1->text(), "0:00:00");
}

INSTANTIATE_TEST_SUITE_P(HostApis, WineHostApi, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<THostApiCase>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
