// SPDX-License-Identifier: MIT

#pragma once

// The fixture of the tests that run the real window and the real PortAudio
// library on a private JACK server: it starts the server, opens the window
// and picks the JACK host API and the server's device as a user does, and
// presses Test. Also what these tests expect of the log.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <QString>
#include <QStringList>

#include <memory>

#include "support/GuiTest.h"
#include "jack/JackServer.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/Widgets.h"
#include "support/WindowFixture.h"

extern const QString GoOn;

// "NOT interleaved" or "interleaved", as the log and the test output say it.
QString LayoutName(bool NonInterleaved);
// The error block with the library's own text for the code.
QStringList LibraryErrorBlock(int Code);
// How a sequence ended: the completion line (after a warning line or
// none), or an error block whose code and text are the library's own. Empty
// when the log ends otherwise.
QString Ending(const QStringList& Log);
// The warning line a completed sequence wrote before its completion line
// ("** Configuration 1 failed: … **"); empty when it wrote none.
QString WarningBeforeCompletion(const QStringList& Log);

class EndToEnd : public WindowFixture {
protected:
    void TearDown() override;

    void StartServer(int Channels);
    // Opens the window and picks the JACK host API and the server's device in
    // each list from the lists' popups, as a user does.
    void OpenWindow();
    // The settings block for the server's device and a press's header lines.
    QStringList ExpectedStart() const;

    TScratchDir Scratch;
    std::unique_ptr<TJackServer> Server;
    std::unique_ptr<TJackEnvironment> Environment;
    jack_client_t* Control = nullptr; // the test's own client, opened on first use
    PaHostApiIndex Jack = -1;
    PaDeviceIndex System = paNoDevice;
};
