// SPDX-License-Identifier: MIT

// The window as assistive tools and keyboard users meet it: what Qt's
// accessibility layer reports for every control (the names, descriptions
// and label relations that AT-SPI and UI Automation pass on to a screen
// reader), and a whole Test run with the keyboard alone.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include "fakepa/FakePortAudio.h"
#include "support/GuiTest.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/Widgets.h"
#include "support/WindowFixture.h"

namespace {

// Two host APIs, the first the default. Device indices are library-wide:
// 0 and 1 belong to ALSA, 2 to 4 to JACK.
FakePa::Script TwoHostApis()
{
    FakePa::Script S;
    S.HostApis = {{"ALSA", std::nullopt}, {"JACK Audio Connection Kit", std::nullopt}};
    S.Devices = {{"hw:0", 0, 2, 2},
                 {"default", 0, 2, 2},
                 {"system", 1, 2, 2},
                 {"capture", 1, 2, 0},
                 {"playback", 1, 0, 2}};
    return S;
}

QAccessibleInterface* Accessible(QObject* Object)
{
    return QAccessible::queryAccessibleInterface(Object);
}

// The texts of the labels that Qt reports as labelling Control.
QStringList LabelledBy(QWidget* Control)
{
    QStringList Labels;
    for (const auto& [Label, Relation] : Accessible(Control)->relations(QAccessible::Label))
        Labels << Label->text(QAccessible::Name);
    return Labels;
}

class Accessibility : public WindowFixture {
protected:
    void SetUp() override
    {
        FakePa::Reset(TwoHostApis());
        OpenWindow();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        FakePa::Reset();
    }

    // Types Key (with Modifiers) as the window system delivers it: to the
    // window that has the keyboard, and there to its focused control.
    static void Type(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QWindow* Window = QGuiApplication::focusWindow();
        ASSERT_NE(Window, nullptr) << "no window has the keyboard";
        QTest::keyClick(Window, Key, Modifiers);
    }
    static QString Focused()
    {
        const QWidget* Widget = QApplication::focusWidget();
        return Widget != nullptr ? Widget->objectName() : QString("(none)");
    }
};

TEST_F(Accessibility, EveryControlCarriesItsRoleNameAndDescription)
{
    struct Row {
        QWidget* Control;
        QAccessible::Role Role;
        QString Name;
        QString Label; // the label that names a list, empty for the others
    };
    // The window is announced by its title when it comes up.
    EXPECT_EQ(Accessible(Form.get())->role(), QAccessible::Window);
    EXPECT_EQ(Accessible(Form.get())->text(QAccessible::Name), "Tandemo - test PortAudio I/O");

    const Row Rows[] = {
        {Form->Button1, QAccessible::Button, "Close", ""},
        {Form->Memo1, QAccessible::EditableText, "test log", ""},
        {Form->Button2, QAccessible::Button, "Test", ""},
        {Form->ComboBox1, QAccessible::ComboBox, "Audio Interface (API)", "Audio Interface (API)"},
        {Form->ComboBox2, QAccessible::ComboBox, "Input", "Input"},
        {Form->ComboBox3, QAccessible::ComboBox, "Output", "Output"},
        {Form->StaticText1, QAccessible::StaticText, "stream time", ""},
        {Form->ComboBox4, QAccessible::ComboBox, "SampleRate", "SampleRate"},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Control->objectName().toStdString());
        QAccessibleInterface* Interface = Accessible(R.Control);
        ASSERT_NE(Interface, nullptr);
        EXPECT_EQ(Interface->role(), R.Role);
        EXPECT_EQ(R.Control->accessibleName(), R.Name);
        EXPECT_FALSE(Interface->text(QAccessible::Description).isEmpty());
        if (R.Label.isEmpty()) {
            EXPECT_EQ(Interface->text(QAccessible::Name), R.Name);
            continue;
        }
        // A list is named by the label above it. Qt on Linux reports the
        // label as a relation and the picked entry as the list's name; on
        // Windows the name is the label's text.
        EXPECT_EQ(LabelledBy(R.Control), QStringList{R.Label});
        const auto* List = static_cast<TComboBox*>(R.Control);
        EXPECT_EQ(Interface->text(QAccessible::Value), List->currentText());
#ifdef Q_OS_UNIX
        EXPECT_EQ(Interface->text(QAccessible::Name), List->currentText());
#else
        EXPECT_EQ(Interface->text(QAccessible::Name), R.Label);
#endif
    }
    // Each label names the list below it, and is focus-less static text.
    const std::pair<QLabel*, TComboBox*> Buddies[] = {{Form->Label1, Form->ComboBox1},
                                                      {Form->Label6, Form->ComboBox2},
                                                      {Form->Label7, Form->ComboBox3},
                                                      {Form->Label8, Form->ComboBox4}};
    for (const auto& [Label, List] : Buddies) {
        EXPECT_EQ(Label->buddy(), List) << Label->objectName().toStdString();
        EXPECT_EQ(Accessible(Label)->role(), QAccessible::StaticText);
        EXPECT_EQ(Label->focusPolicy(), Qt::NoFocus);
    }
}

TEST_F(Accessibility, TheClockReadsItsCaptionUnderItsName)
{
    QAccessibleInterface* Clock = Accessible(Form->StaticText1);
    QAccessibleTextInterface* Text = Clock->textInterface();
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Text->text(0, Text->characterCount()), "0:00:00");
    EXPECT_EQ(Clock->text(QAccessible::Value), "0:00:00");
    EXPECT_TRUE(Clock->state().readOnly);
    EXPECT_FALSE(Clock->state().focusable);

    // A tick with a stream time shows it, and assistive tools read the new
    // caption; the name stays what the clock is.
    Form->StaticText1->SetCaption("0:01:05");
    EXPECT_EQ(Form->StaticText1->text(), "0:01:05");
    EXPECT_EQ(Text->text(0, Text->characterCount()), "0:01:05");
    EXPECT_EQ(Text->characterCount(), 7);
    EXPECT_EQ(Clock->text(QAccessible::Name), "stream time");
}

TEST_F(Accessibility, ReturnPressesOnlyTheButtonThatHasTheFocus)
{
    // On a list or in the log, Return presses no button: neither is the
    // window's default.
    const int Initialisations = FakePa::CallCount("Pa_Initialize");
    for (QWidget* Control : std::initializer_list<QWidget*>{Form->ComboBox1, Form->Memo1}) {
        Control->setFocus();
        ASSERT_TRUE(WaitFor([&] { return Control->hasFocus(); }));
        ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Return));
        EXPECT_TRUE(Form->isVisible());
        EXPECT_TRUE(Answerer->Boxes.empty()) << Control->objectName().toStdString();
    }
    EXPECT_EQ(FakePa::CallCount("Pa_Initialize"), Initialisations);

    // On Close, Return and the keypad's Enter press it.
    for (const Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter}) {
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Form->Button1->setFocus();
        ASSERT_TRUE(WaitFor([&] { return Form->Button1->hasFocus(); }));
        ASSERT_NO_FATAL_FAILURE(Type(Key));
        EXPECT_FALSE(Form->isVisible()) << Key;
    }
}

TEST_F(Accessibility, AWholeTestRunsFromTheKeyboardAlone)
{
    // Each "go on ?" stays up until its stream has moved the clock; the
    // boxes are answered with Return and Space in turn.
    AnswerGoOnOnceTheClockMoved();
    Answerer->AnswerKeys = {Qt::Key_Return, Qt::Key_Space};

    // The focus starts where the tab order starts.
    ASSERT_TRUE(WaitFor([] { return QApplication::focusWidget() != nullptr; }));
    EXPECT_EQ(Focused(), "Button1");
    const auto Tab = [](int Times, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        for (int I = 0; I < Times; ++I)
            ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Tab, Modifiers));
    };

    // The host API: the list opened with Alt+Down, the entry picked with
    // Down and Return.
    ASSERT_NO_FATAL_FAILURE(Tab(3));
    ASSERT_EQ(Focused(), "ComboBox1");
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Down, Qt::AltModifier));
    QAbstractItemView* Popup = Form->ComboBox1->view();
    ASSERT_TRUE(WaitFor([&] { return Popup->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Down));
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Return));
    ASSERT_TRUE(WaitFor([&] { return !Popup->isVisible(); }));
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), 1);
    EXPECT_EQ(Items(Form->ComboBox2), QStringList({"2 = system", "3 = capture"}));

    // The input: opened with F4, moved with End, picked with Return. The
    // output: picked with Down on the closed list.
    ASSERT_NO_FATAL_FAILURE(Tab(1));
    ASSERT_EQ(Focused(), "ComboBox2");
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_F4));
    Popup = Form->ComboBox2->view();
    ASSERT_TRUE(WaitFor([&] { return Popup->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_End));
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Return));
    ASSERT_TRUE(WaitFor([&] { return !Popup->isVisible(); }));
    EXPECT_EQ(Form->InputDevice, 3);
    ASSERT_NO_FATAL_FAILURE(Tab(1));
    ASSERT_EQ(Focused(), "ComboBox3");
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Down));
    EXPECT_EQ(Form->OutputDevice, 4);
    EXPECT_TRUE(Answerer->Boxes.empty()) << Answerer->Texts().join('\n').toStdString();

    // Back to Test, pressed with Return; the connect prompt and the four
    // "go on ?" prompts answered with keys.
    ASSERT_NO_FATAL_FAILURE(Tab(3, Qt::ShiftModifier));
    ASSERT_EQ(Focused(), "Button2");
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Return));

    EXPECT_EQ(Answerer->Texts(),
              QStringList({ConnectPrompt, "go on ?", "go on ?", "go on ?", "go on ?"}));
    for (const SeenBox& Box : Answerer->Boxes)
        EXPECT_TRUE(Box.ClosedByKey) << Box.Text.toStdString();
    EXPECT_EQ(Masked(Form->Memo1->Lines()),
              SettingsBlock("PortAudio V19.7.0-stand-in", 1246976, 1, 3, 4) + TestHeader(3, 4) +
                  AllConfigurations() + CompletionLines);
    const std::vector<FakePa::Stream> Streams = FakePa::Streams();
    ASSERT_EQ(Streams.size(), 4u);
    for (const FakePa::Stream& Stream : Streams) {
        EXPECT_EQ(Stream.Input.device, 3);
        EXPECT_EQ(Stream.Output.device, 4);
        EXPECT_GT(Stream.Callbacks, 0u);
        EXPECT_TRUE(Stream.Closed);
    }
    // The window keeps its focus on Test, for the next run.
    EXPECT_EQ(Form->focusWidget(), Form->Button2);
}

} // namespace
