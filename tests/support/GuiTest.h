// SPDX-License-Identifier: MIT

#pragma once

// Helpers for tests that drive the real window headless: answering the
// program's modal message boxes and reading the log.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <ostream>
#include <vector>

// What a dismissed message box showed.
struct SeenBox {
    QString Text;
    QString Title;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    bool ApplicationModal = false;  // no other window takes input meanwhile
    const QWidget* Owner = nullptr; // the window it belongs to
    QString ClockAtOpen;            // the clock caption when the box appeared
    QString ClockAtClose;           // and when the test dismissed it
    bool ClosedByKey = false;       // an answer key closed it, not a click
    bool TimedOut = false;          // still up when MaxWaitMs ran out
};

// Watches for the program's modal message boxes while it is active and
// presses OK on each, recording what it showed. A box stays up until
// MayDismiss says so, so a test can let a stream run while "go on ?" is
// shown; one still up after MaxWaitMs is dismissed all the same, recorded as
// timed out, and fails the test.
class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();

    std::vector<SeenBox> Boxes;
    std::function<bool(const SeenBox& Box, QMessageBox* Shown)> MayDismiss;
    std::function<QString()> ReadClock;
    // Runs once, on the next box, just before it is dismissed.
    std::function<void(QMessageBox* Shown)> WhileShown;
    int MaxWaitMs = 5000;
    // When not empty, the boxes are answered from the keyboard, as a user
    // without a mouse does: box n gets AnswerKeys[n % size], sent through
    // the box's window to the control that has the focus there. A box the
    // key leaves up is closed with a click instead, and says so.
    QList<Qt::Key> AnswerKeys;

    QStringList Texts() const;
    // How many of the boxes seen so far showed Text.
    std::size_t Shown(const QString& Text) const;

private:
    void Poll();
    QTimer Poller;
    QMessageBox* Current = nullptr;
    qint64 OpenedAt = 0;
};

// Runs the event loop until Condition holds or TimeoutMs passes.
bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs = 5000);

// What a Test press writes to the log.
extern const QString RuleLine47;
extern const QString ConnectPrompt;
extern const QStringList CompletionLines;
// The five lines after the press's own initialisation.
QStringList TestHeader(int InputDevice, int OutputDevice);
// A configuration's number line and its five parameter lines.
QStringList ConfigurationBlock(int Number, bool InputNonInterleaved, bool OutputNonInterleaved);
// All four configurations, each with its rule line; Refused adds the line
// that a format refusal writes.
// Each block followed by the line of what was measured, unless Refused.
QStringList AllConfigurations(bool Refused = false);
// The measured line of a configuration that ran, as Masked leaves it.
extern const QString MeasuredMark;
// Lines with each measured line cut to its label: its figures (callbacks,
// seconds, levels, latencies) differ from run to run and are checked where
// they are made.
QStringList Masked(const QStringList& Lines);
// The completion lines of a Test whose input heard only silence.
extern const QStringList SilentCompletionLines;
// The error block for a code and its text.
QStringList ErrorBlock(int Code, const QString& Text);

// The eight lines the log holds after the settings block is written.
QStringList SettingsBlock(const QString& VersionText, int Version, int HostApi, int InputDevice,
                          int OutputDevice);

// Lets test failures show texts as text.
inline void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}
