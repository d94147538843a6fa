// SPDX-License-Identifier: MIT

#include "jack/EndToEnd.h"

// What the run's JACK clients leave in the shared folders goes at its end.
testing::Environment* const Leftovers = testing::AddGlobalTestEnvironment(new TJackLeftovers);

const QString GoOn = "go on ?";

QString LayoutName(bool NonInterleaved)
{
    return NonInterleaved ? "NOT interleaved" : "interleaved";
}

QStringList LibraryErrorBlock(int Code)
{
    return ::ErrorBlock(Code, QString::fromUtf8(Pa_GetErrorText(Code)));
}

QString WarningBeforeCompletion(const QStringList& Log)
{
    // The size test comes first because the later tests index back from the end. A log that ends
    // in both completion lines has no warning; otherwise a candidate must stand between a blank
    // line and the last completion line.
    if (Log.size() < 3 || Log.mid(Log.size() - 2) == CompletionLines ||
        Log.back() != CompletionLines.back() || Log[Log.size() - 3] != "")
        return {};
    const QString Warning = Log[Log.size() - 2];
    return Warning.startsWith("** ") && Warning.endsWith(" **") ? Warning : QString();
}

QString Ending(const QStringList& Log)
{
    if (Log.size() >= 2 && Log.mid(Log.size() - 2) == CompletionLines)
        return "completion line";
    if (!WarningBeforeCompletion(Log).isEmpty())
        return "completion line";
    if (Log.size() < 4)
        return {};
    const QStringList Tail = Log.mid(Log.size() - 4);
    const QString Prefix = "     Error number:\t";
    if (!Tail[2].startsWith(Prefix))
        return {};
    bool Number = false;
    // toInt gives 0 for text that is no number, so Number tells that apart from a real code 0. The
    // whole block is then rebuilt from the code and compared, so a wrong text or heading gives an
    // empty result too.
    const int Code = Tail[2].mid(Prefix.size()).toInt(&Number);
    if (!Number || Tail != LibraryErrorBlock(Code))
        return {};
    return "error block " + QString::number(Code) + " (" +
           QString::fromUtf8(Pa_GetErrorText(Code)) + ")";
}

void EndToEnd::TearDown()
{
    WindowFixture::TearDown();
    if (Control != nullptr)
        jack_client_close(Control);
    Control = nullptr;
    // The window leaves the library initialised; it lets go of the
    // server here, before the server stops.
    while (Pa_Terminate() == paNoError) {
    }
}

void EndToEnd::StartServer(int Channels)
{
    Server = std::make_unique<TJackServer>(Scratch, Channels);
    ASSERT_TRUE(Server->Start()) << Server->Failure();
    // Set only once the server has started, and declared after Server, so it is destroyed before
    // it.
    Environment = std::make_unique<TJackEnvironment>(Server->Name());
}

void EndToEnd::OpenWindow()
{
    ASSERT_NO_FATAL_FAILURE(WindowFixture::OpenWindow());

    // PortAudio counts initialisations, so this one is paired with the Pa_Terminate below, ahead
    // of the assertions, and a failed lookup leaves no extra count.
    ASSERT_EQ(Pa_Initialize(), paNoError);
    Jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    // A negative Jack is an error code, not an index to look devices up with.
    System = Jack >= 0 ? Pa_HostApiDeviceIndexToDeviceIndex(Jack, 0) : paNoDevice;
    Pa_Terminate();
    ASSERT_GE(Jack, 0) << "the library does not list the JACK host API";
    ASSERT_GE(System, 0);

    ChooseDuplex("JACK Audio Connection Kit", Jack, System, "system");
}

QStringList EndToEnd::ExpectedStart() const
{
    // Jack and System are set by OpenWindow, so call this after it; one device serves as input and
    // output.
    return SettingsBlock(QString::fromUtf8(Pa_GetVersionText()), Pa_GetVersion(), Jack, System,
                         System) +
           TestHeader(System, System);
}
