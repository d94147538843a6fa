// SPDX-License-Identifier: MIT

#include "EndToEnd.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QTest>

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

QString Ending(const QStringList& Log)
{
    if (Log.size() >= 2 && Log.mid(Log.size() - 2) == CompletionLines)
        return "completion line";
    if (Log.size() < 4)
        return {};
    const QStringList Tail = Log.mid(Log.size() - 4);
    const QString Prefix = "     Error number:\t";
    if (!Tail[2].startsWith(Prefix))
        return {};
    bool Number = false;
    const int Code = Tail[2].mid(Prefix.size()).toInt(&Number);
    if (!Number || Tail != LibraryErrorBlock(Code))
        return {};
    return "error block " + QString::number(Code) + " (" +
           QString::fromUtf8(Pa_GetErrorText(Code)) + ")";
}

void EndToEnd::TearDown()
{
    Answerer.reset();
    Form.reset();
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
    Environment = std::make_unique<TJackEnvironment>(Server->Name());
}

void EndToEnd::OpenWindow()
{
    Form = std::make_unique<TForm1>();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Answerer = std::make_unique<BoxAnswerer>();
    Answerer->ReadClock = [this] { return Form->StaticText1->text(); };

    ASSERT_EQ(Pa_Initialize(), paNoError);
    Jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    System = Jack >= 0 ? Pa_HostApiDeviceIndexToDeviceIndex(Jack, 0) : paNoDevice;
    Pa_Terminate();
    ASSERT_GE(Jack, 0) << "the library does not list the JACK host API";
    ASSERT_GE(System, 0);

    Choose(Form->ComboBox1, "JACK Audio Connection Kit");
    const QString Entry = QString::number(System) + " = system";
    Choose(Form->ComboBox2, Entry);
    Choose(Form->ComboBox3, Entry);
    ASSERT_EQ(Form->ComboBox1->ItemIndex(), Jack);
    ASSERT_EQ(Form->InputDevice, System);
    ASSERT_EQ(Form->OutputDevice, System);
    ASSERT_TRUE(Answerer->Boxes.empty()) << Answerer->Texts().join('\n').toStdString();
}

void EndToEnd::Choose(TComboBox* List, const QString& Text)
{
    const int Row = List->findText(Text);
    ASSERT_GE(Row, 0) << Text.toStdString() << " is not in " << List->objectName().toStdString();
    List->showPopup();
    QAbstractItemView* View = List->view();
    ASSERT_TRUE(WaitFor([&] { return View->isVisible(); }));
    const QRect Place = View->visualRect(View->model()->index(Row, 0));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Place.center());
    ASSERT_TRUE(WaitFor([&] { return !View->isVisible(); }));
    ASSERT_EQ(List->ItemIndex(), Row);
}

void EndToEnd::PressTest()
{
    QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {}, Form->Button2->geometry().center());
}

QStringList EndToEnd::ExpectedStart() const
{
    return SettingsBlock(QString::fromUtf8(Pa_GetVersionText()), Pa_GetVersion(), Jack, System,
                         System) +
           TestHeader(System, System);
}
