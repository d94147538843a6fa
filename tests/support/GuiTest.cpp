// SPDX-License-Identifier: MIT

#include "support/GuiTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

// Dismisses modal message boxes from a timer and builds the log lines that tests compare with. The
// timer ticks every 5 ms in whichever event loop is running, the nested one of a modal box
// included, so a box can be recorded, held and closed while the code that opened it still waits.
// Between ticks Current and OpenedAt remember the box being handled, and its record is the last
// one in Boxes. The text functions share no such state: they compose or filter string lists,
// AllConfigurations by way of ConfigurationBlock.
BoxAnswerer::BoxAnswerer()
{
    Poller.setInterval(5);
    QObject::connect(&Poller, &QTimer::timeout, [this] { Poll(); });
    Poller.start();
}

BoxAnswerer::~BoxAnswerer() = default;

QStringList BoxAnswerer::Texts() const
{
    QStringList Result;
    for (const SeenBox& Box : Boxes)
        Result << Box.Text;
    return Result;
}

// Compares the whole text, not a part of it. A box counts from the tick that recorded it, so one
// that is still up is included.
std::size_t BoxAnswerer::Shown(const QString& Text) const
{
    return std::size_t(std::count_if(Boxes.begin(), Boxes.end(),
                                     [&](const SeenBox& Box) { return Box.Text == Text; }));
}

void BoxAnswerer::Poll()
{
    // The cast leaves every modal widget that is not a message box alone.
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (Box == nullptr || !Box->isVisible())
        return;
    // A box is recorded on the first tick that sees it; later ticks for the same pointer only ask
    // again whether it may go.
    if (Box != Current) {
        Current = Box;
        OpenedAt = QDateTime::currentMSecsSinceEpoch();
        SeenBox Seen;
        Seen.Text = Box->text();
        Seen.Title = Box->windowTitle();
        Seen.Icon = Box->icon();
        Seen.Buttons = Box->standardButtons();
        Seen.ApplicationModal = Box->windowModality() == Qt::ApplicationModal;
        Seen.Owner = Box->parentWidget();
        if (ReadClock)
            Seen.ClockAtOpen = ReadClock();
        Boxes.push_back(Seen);
    }
    SeenBox& Seen = Boxes.back();
    const bool TimedOut = QDateTime::currentMSecsSinceEpoch() - OpenedAt > MaxWaitMs;
    // Without a MayDismiss the box goes on the tick that found it. Past the limit its answer no
    // longer matters.
    if (!TimedOut && MayDismiss && !MayDismiss(Seen, Box))
        return;
    if (TimedOut) {
        // What the test waited for never came: the box goes so that the
        // test can end, and the test fails.
        Seen.TimedOut = true;
        ADD_FAILURE() << "the message box \"" << Seen.Text.toStdString() << "\" was still up after "
                      << MaxWaitMs << " ms";
    }
    if (WhileShown) {
        // Emptied before the call, so that an action which runs the event loop, and with it Poll,
        // is not started a second time.
        const auto Action = std::exchange(WhileShown, nullptr);
        Action(Box);
    }
    if (ReadClock)
        Seen.ClockAtClose = ReadClock();
    // Forgotten before the answer is sent, so that a later box at the same address is recorded as
    // a new one.
    Current = nullptr;
    if (!AnswerKeys.isEmpty()) {
        // This box's index is the size less one, as it is already recorded. With two keys, the
        // third box has index 2 and gets key 2 % 2 = 0, the first again.
        QTest::keyClick(Box->windowHandle(),
                        AnswerKeys[qsizetype(Boxes.size() - 1) % AnswerKeys.size()]);
        Seen.ClosedByKey = !Box->isVisible();
        if (Seen.ClosedByKey)
            return;
    }
    // A box without an OK button is rejected instead, so it closes too.
    if (QAbstractButton* Ok = Box->button(QMessageBox::Ok))
        QTest::mouseClick(Ok, Qt::LeftButton);
    else
        Box->reject();
}

bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs)
{
    QElapsedTimer Clock;
    Clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0, and one that comes true during the last wait still counts.
    while (!Condition()) {
        if (Clock.elapsed() > TimeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

QStringList SettingsBlock(const QString& VersionText, int Version, int HostApi, int InputDevice,
                          int OutputDevice)
{
    const QString Rule(47, '-');
    return {"PA version text:\t" + VersionText,
            "PA version int:\t" + QString::number(Version),
            Rule,
            "  Host API: \t" + QString::number(HostApi),
            "  Input Device: \t" + QString::number(InputDevice),
            "  Output Device: \t" + QString::number(OutputDevice),
            Rule,
            ""};
}

const QString RuleLine47(47, '-');
const QString ConnectPrompt = "Please connect audio signal to input and listen for it on output !";
const QStringList CompletionLines = {"", "** Full duplex sound test complete. **"};
const QStringList SilentCompletionLines = {
    "", "** Only silence came in on configurations 0, 1, 2, 3 **",
    "** Full duplex sound test complete. **"};
const QString MeasuredMark = " measured:";

// Drops the starred configuration lines and the silence line. A block's own "Configuration 0" line
// has no stars and stays, as does the starred completion line.
QStringList WithoutWarning(const QStringList& Lines)
{
    QStringList Result;
    for (const QString& Line : Lines)
        if (!(Line.startsWith("** Configuration ") && Line.endsWith(" **")) &&
            !Line.startsWith("** Only silence came in "))
            Result << Line;
    return Result;
}

QStringList Masked(const QStringList& Lines)
{
    QStringList Result;
    // Only a mark followed by a tab is cut, so a line that is masked already passes unchanged.
    for (const QString& Line : Lines)
        Result << (Line.startsWith(MeasuredMark + "\t") ? MeasuredMark : Line);
    return Result;
}

QStringList TestHeader(int InputDevice, int OutputDevice)
{
    return {"API / Inputs and Outputs:", " Input  Device = " + QString::number(InputDevice),
            " Output Device = " + QString::number(OutputDevice), RuleLine47, ""};
}

QStringList ConfigurationBlock(int Number, bool InputNonInterleaved, bool OutputNonInterleaved)
{
    const auto Layout = [](bool NonInterleaved) {
        return NonInterleaved ? QString("NOT interleaved") : QString("interleaved");
    };
    return {"Configuration " + QString::number(Number),
            " input:\t\t" + Layout(InputNonInterleaved),
            " output:\t\t" + Layout(OutputNonInterleaved),
            " input channels:\t2",
            " output channels:\t2",
            "framesPerCallback:\t64"};
}

QStringList AllConfigurations(bool Refused)
{
    QStringList Lines;
    int Number = 0;
    // The output layout changes fastest: 0 is interleaved on both sides, 1 has only the output not
    // interleaved, 2 only the input, 3 both. Each configuration adds 6 + 1 + 1 = 8 lines, 32 in
    // all.
    for (const bool InputNonInterleaved : {false, true}) {
        for (const bool OutputNonInterleaved : {false, true}) {
            Lines << ConfigurationBlock(Number++, InputNonInterleaved, OutputNonInterleaved);
            if (Refused)
                Lines << "requested format is not supported";
            else
                Lines << MeasuredMark;
            Lines << RuleLine47;
        }
    }
    return Lines;
}

QStringList ErrorBlock(int Code, const QString& Text)
{
    return {"", "** An error occured while using the portaudio stream **",
            "     Error number:\t" + QString::number(Code), "     Error message:\t" + Text};
}
