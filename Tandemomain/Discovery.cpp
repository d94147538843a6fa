// SPDX-License-Identifier: MIT

// Start-up and the device pickers: listing the host APIs, filling the input
// and output device lists, and turning the picked entries into device indices.

#include <QString>

#include "Tandemomain/DeviceEntry.h"
#include "Tandemomain/LogText.h"
#include "run/StreamRun.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/Widgets.h"

using namespace tandemo;

void TForm1::FormCreate(QObject* /*Sender*/)
{
    StreamClock.Clear();
    SampleRate = 44100.0;
    InputSampleFormat = paFloat32;
    OutputSampleFormat = paFloat32;
    LogSettings();

    // The library stays initialised for the whole run: the standing
    // initialisation, and this one against the termination at the end.
    (void)Standing.Take();
    const PaError Error = InitialiseLibrary(Library).Code;
    if (Error != paNoError) {
        Memo1->Append(QStringLiteral("init PortAudio DLL: \t") +
                      LibraryText(Pa_GetErrorText(Error)));
        return;
    }

    // The host API report; the settings blocks below clear it from the log
    // before the window is shown.
    const PaHostApiIndex Count = Ask([] { return Pa_GetHostApiCount(); }, paTimedOut);
    Memo1->Append(QStringLiteral("Host API count (OK if positive): \t") + QString::number(Count));
    Memo1->Append(QString());
    for (PaHostApiIndex Index = 0; Index < Count; ++Index) {
        const PaHostApiInfo* Info = HostApiInfo(Index);
        const QString Name = LibraryText(Info != nullptr ? Info->name : nullptr);
        const int Devices = Info != nullptr ? Info->deviceCount : 0;
        Memo1->Append(QStringLiteral("  Found host API ") + QString::number(Index) +
                      QStringLiteral(" which is \t") + Name + QStringLiteral(" (devices: ") +
                      QString::number(Devices) + QStringLiteral(")"));
        // Every index gets an entry, so that an entry's position stays its
        // host API index.
        ComboBox1->AddItem(Name);
    }

    SelectHostApi(Ask([] { return Pa_GetDefaultHostApi(); }, paTimedOut));
    ComboBox2Change(nullptr);
    ComboBox3Change(nullptr);

    const PaError Terminated = TerminateLibrary(Library).Code;
    if (Terminated != paNoError)
        Memo1->Append(QStringLiteral("terminate PortAudio DLL: \t") +
                      LibraryText(Pa_GetErrorText(Terminated)));
}

void TForm1::SelectHostApi(PaHostApiIndex Index)
{
    ComboBox1->SetItemIndex(Index);
    ComboBox2->Clear();
    ComboBox3->Clear();

    // No selection, or one the library does not know: nothing to list.
    const PaHostApiInfo* HostApi = HostApiInfo(ComboBox1->ItemIndex());
    if (HostApi == nullptr || HostApi->deviceCount <= 0)
        return;

    for (int I = 0; I < HostApi->deviceCount; ++I) {
        const PaHostApiIndex Api = ComboBox1->ItemIndex();
        const PaDeviceIndex Device =
            Ask([Api, I] { return Pa_HostApiDeviceIndexToDeviceIndex(Api, I); }, paTimedOut);
        const PaDeviceInfo* Info =
            Ask([Device] { return Pa_GetDeviceInfo(Device); }, (const PaDeviceInfo*)nullptr);
        if (Info == nullptr)
            continue;
        const QString Entry = QString::fromStdString(DeviceEntryText(Device, Info->name));
        if (Info->maxInputChannels > 0)
            ComboBox2->AddItem(Entry);
        if (Info->maxOutputChannels > 0)
            ComboBox3->AddItem(Entry);
    }

    ComboBox2->SetItemIndex(0);
    ComboBox2Change(nullptr);
    ComboBox3->SetItemIndex(0);
    ComboBox3Change(nullptr);
}

void TForm1::ComboBox1Change(QObject* /*Sender*/)
{
    // No Test starts and no other list changes while this one's box is up.
    const TWindowBusy Showing(*this);
    LogSettings();
    if (!InitialiseLibrary(Library, [this] { KeepWindowAlive(); }).Gave(paNoError))
        return;

    const PaHostApiInfo* HostApi = HostApiInfo(ComboBox1->ItemIndex());
    if (HostApi != nullptr && HostApi->deviceCount < 1)
        ShowMessage(this, QStringLiteral("Sorry,  ") + LibraryText(HostApi->name) +
                              QStringLiteral("  exists - but has no devices"));
    else if (HostApi != nullptr)
        SelectHostApi(ComboBox1->ItemIndex());

    if (!TerminateLibrary(Library, [this] { KeepWindowAlive(); }).Gave(paNoError))
        ShowMessage(this, QStringLiteral("Error while Pa_Terminate()"));
}

void TForm1::ComboBox2Change(QObject* /*Sender*/)
{
    TakeDevice(ComboBox2, InputDevice);
}

void TForm1::ComboBox3Change(QObject* /*Sender*/)
{
    TakeDevice(ComboBox3, OutputDevice);
}

void TForm1::TakeDevice(const TComboBox* List, PaDeviceIndex& Device)
{
    if (List->ItemIndex() >= 0) {
        const auto Index = DeviceIndexOfEntry(List->ItemText(List->ItemIndex()).toStdString());
        if (Index)
            Device = *Index;
    }
    LogSettings();
}

const PaHostApiInfo* TForm1::HostApiInfo(PaHostApiIndex Index)
{
    return Ask([Index] { return Pa_GetHostApiInfo(Index); }, (const PaHostApiInfo*)nullptr);
}
