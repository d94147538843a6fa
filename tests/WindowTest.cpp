// SPDX-License-Identifier: MIT

// The real main window, headless: its frame, controls, texts, tab order and
// the bindings of its events.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "fakepa/FakePortAudio.h"
#include "support/GuiTest.h"
#include "Tandemomain/Tandemomain.h"
#include "Tandemomain/Widgets.h"
#include "support/WindowFixture.h"

namespace {

// One scripted host API with two devices, so that the window meets the same machine wherever the
// tests run.
FakePa::Script TwoDevices()
{
    return FakePa::OneHostApi("ALSA", {{"Mic", 0, 2, 0}, {"Speakers", 0, 0, 2}});
}

class MainWindow : public WindowFixture {
protected:
    // The script goes in before the window opens, so that whatever the form asks of PortAudio
    // while it opens is answered from these two devices.
    void SetUp() override
    {
        FakePa::Reset(TwoDevices());
        OpenWindow();
    }
    void TearDown() override
    {
        // The base class tears down first, so that any library call made on the way out still
        // meets the script the window was opened with.
        WindowFixture::TearDown();
        FakePa::Reset();
    }
};

TEST_F(MainWindow, OpensFixedSizedAtItsPlaceWithItsCaption)
{
    EXPECT_EQ(Form->windowTitle(), "Tandemo - test PortAudio I/O");
    EXPECT_EQ(Form->pos(), QPoint(467, 113));
    EXPECT_EQ(Form->size(), QSize(605, 292));
    // Minimum and maximum equal to the size itself are what keep the window from being resized.
    EXPECT_EQ(Form->minimumSize(), QSize(605, 292));
    EXPECT_EQ(Form->maximumSize(), QSize(605, 292));
    const Qt::WindowFlags Flags = Form->windowFlags();
    EXPECT_TRUE(Flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(Flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(Flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(Flags & Qt::WindowMaximizeButtonHint);
}

TEST_F(MainWindow, ControlsStandWhereTheDescriptionPutsThemAndOverlapNothing)
{
    struct Place {
        QWidget* Control;
        QRect Rect;
    };
    // Each rectangle is x, y, width, height inside the form. The memo ends at 232 + 368 = 600 and
    // 8 + 279 = 287, five pixels short of the 605 by 292 window on both sides, and Button1 ends at
    // the same height, 262 + 25 = 287.
    const Place Table[] = {
        {Form->Button1, {8, 262, 216, 25}},     {Form->Memo1, {232, 8, 368, 279}},
        {Form->Button2, {8, 232, 216, 25}},     {Form->ComboBox1, {8, 23, 216, 21}},
        {Form->ComboBox2, {8, 68, 216, 21}},    {Form->ComboBox3, {8, 112, 216, 21}},
        {Form->StaticText1, {72, 196, 91, 28}}, {Form->ComboBox4, {8, 160, 216, 21}},
    };
    for (const Place& P : Table)
        EXPECT_EQ(P.Control->geometry(), P.Rect) << P.Control->objectName().toStdString();

    // Labels stand at their place and are as large as their text.
    const std::pair<QLabel*, QPoint> Labels[] = {{Form->Label1, {16, 8}},
                                                 {Form->Label6, {16, 51}},
                                                 {Form->Label7, {16, 96}},
                                                 {Form->Label8, {16, 144}}};
    for (const auto& [Label, At] : Labels) {
        EXPECT_EQ(Label->pos(), At);
        // The size depends on the font in use, so it is compared with the size hint and not with
        // fixed numbers.
        EXPECT_EQ(Label->size(), Label->sizeHint());
        EXPECT_EQ(Label->focusPolicy(), Qt::NoFocus);
    }

    QList<QWidget*> All;
    for (const Place& P : Table)
        All << P.Control;
    for (const auto& [Label, At] : Labels)
        All << Label;
    for (QWidget* A : All) {
        EXPECT_TRUE(Form->rect().contains(A->geometry())) << A->objectName().toStdString();
        for (QWidget* B : All) {
            // A widget intersects itself, so it is left out; every other pair is compared, labels
            // included.
            if (A != B) {
                EXPECT_FALSE(A->geometry().intersects(B->geometry()))
                    << A->objectName().toStdString() << " overlaps "
                    << B->objectName().toStdString();
            }
        }
    }
}

// Windows' fonts are taller than the room the description leaves above each
// list; with any font the labels keep clear of the lists below them.
TEST(MainWindowFonts, LabelsStayClearOfTheirListsWithATallFont)
{
    FakePa::Reset(TwoDevices());
    const QFont Original = QApplication::font();
    for (const int Pixels : {12, 16, 24}) {
        QFont Tall = Original;
        Tall.setPixelSize(Pixels);
        QApplication::setFont(Tall);
        // Built after the font is set and destroyed at the end of each pass, so every pass lays
        // out a new form with its own font.
        TForm1 Form;
        const std::pair<QLabel*, QWidget*> LabelAbove[] = {{Form.Label1, Form.ComboBox1},
                                                           {Form.Label6, Form.ComboBox2},
                                                           {Form.Label7, Form.ComboBox3},
                                                           {Form.Label8, Form.ComboBox4}};
        for (const auto& [Label, Below] : LabelAbove) {
            const std::string Name = Label->objectName().toStdString();
            // QRect's bottom is the last row inside, top + height - 1. A label at y 8 that is 15
            // high ends at row 22 and just passes above a list at 23; one row more fails.
            EXPECT_LE(Label->geometry().bottom(), Below->y() - 1) << Name << " at " << Pixels;
            EXPECT_EQ(Label->size(), Label->sizeHint()) << Name << " at " << Pixels;
            // An empty label would pass the checks above without showing that any text fits.
            EXPECT_FALSE(Label->text().isEmpty());
        }
    }
    // The font belongs to the whole application, so later tests would inherit the last one. The
    // loop uses only EXPECT checks, which do not return early, so a failed one still gets here.
    QApplication::setFont(Original);
    FakePa::Reset();
}

TEST_F(MainWindow, ControlsCarryTheirTextsAndSettings)
{
    EXPECT_EQ(Form->Label1->text(), "Audio Interface (API)");
    EXPECT_EQ(Form->Label6->text(), "Input");
    EXPECT_EQ(Form->Label7->text(), "Output");
    EXPECT_EQ(Form->Label8->text(), "SampleRate");
    EXPECT_EQ(Form->Button1->text(), "Close");
    EXPECT_EQ(Form->Button2->text(), "Test");
    for (QPushButton* Button : {Form->Button1, Form->Button2}) {
        EXPECT_FALSE(Button->isDefault());
        EXPECT_FALSE(Button->autoDefault());
    }

    EXPECT_EQ(Form->StaticText1->text(), "0:00:00");
    EXPECT_EQ(Form->StaticText1->alignment(), Qt::AlignCenter);
    EXPECT_EQ(Form->StaticText1->frameShape(), QFrame::Box);
    // A label paints its palette's Window colour only when it fills its own background, so the
    // grey below needs this flag to show.
    EXPECT_TRUE(Form->StaticText1->autoFillBackground());
    EXPECT_EQ(Form->StaticText1->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_EQ(Form->StaticText1->font().pixelSize(), 19);
    EXPECT_EQ(Form->StaticText1->focusPolicy(), Qt::NoFocus);

    for (TComboBox* List : {Form->ComboBox1, Form->ComboBox2, Form->ComboBox3, Form->ComboBox4}) {
        EXPECT_FALSE(List->isEditable());
        EXPECT_EQ(List->ItemHeight(), 13);
    }
    EXPECT_EQ(Form->ComboBox4->count(), 1);
    EXPECT_EQ(Form->ComboBox4->ItemText(0), "Not available");
    EXPECT_EQ(Form->ComboBox4->ItemIndex(), 0);
    EXPECT_EQ(Form->ComboBox4->currentText(), "Not available");

    EXPECT_FALSE(Form->Timer1->Enabled());
    EXPECT_EQ(Form->Timer1->Interval(), 250);

    EXPECT_EQ(Form->SampleRate, 44100.0);
    EXPECT_EQ(InputSampleFormat, PaSampleFormat(paFloat32));
    EXPECT_EQ(OutputSampleFormat, PaSampleFormat(paFloat32));
    EXPECT_EQ(Form->Stream, nullptr);
    EXPECT_FALSE(Form->Setup.InputNonInterleaved);
    EXPECT_EQ(Form->Setup.InputChannels, 0);
}

TEST_F(MainWindow, TabMovesTheFocusInTheDescriptionsOrder)
{
    const QList<QWidget*> Order = {Form->Button1,   Form->Memo1,     Form->Button2,
                                   Form->ComboBox1, Form->ComboBox2, Form->ComboBox3,
                                   Form->ComboBox4};
    Form->activateWindow();
    Form->Button1->setFocus();
    // Focus arrives only once the window is active, which may take some event processing. Without
    // it focusWidget() could be null in the loop below.
    ASSERT_TRUE(WaitFor([&] { return Form->Button1->hasFocus(); }));
    // Runs one step past the last control: with seven controls, tab 7 gives 7 % 7 = 0 and must
    // come back to Button1. The step out of Memo1 also shows that the memo passes Tab on instead
    // of typing it.
    for (int I = 1; I <= Order.size(); ++I) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* Expected = Order[I % Order.size()];
        EXPECT_EQ(QApplication::focusWidget(), Expected)
            << "after " << I
            << " tabs: " << QApplication::focusWidget()->objectName().toStdString();
    }
}

TEST_F(MainWindow, PickingTheSampleRateEntryRunsTheOutputHandler)
{
    // A marker that must be gone afterwards: the comparison of all lines at the end fails if the
    // handler only appends.
    Form->Memo1->Append("typed by the user");
    // Counted as a difference, since opening the window may already have made this call.
    const int Before = FakePa::CallCount("Pa_GetVersionText");
    Form->ComboBox4->showPopup();
    QAbstractItemView* View = Form->ComboBox4->view();
    ASSERT_TRUE(WaitFor([&] { return View->isVisible(); }));
    // The list's only entry is already the current one, so this pick changes no selection and the
    // handler has to run all the same. The click goes to the viewport because visualRect is in its
    // coordinates.
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {},
                      View->visualRect(View->model()->index(0, 0)).center());
    EXPECT_EQ(FakePa::CallCount("Pa_GetVersionText"), Before + 1) << "one settings block";
    // 1246976 is the version 19.7.0 packed into one number: 19 * 65536 + 7 * 256 + 0.
    EXPECT_EQ(Form->Memo1->Lines(), SettingsBlock("PortAudio V19.7.0-stand-in", 1246976, 0, 0, 1));
}

TEST(MainWindowClose, TheCloseButtonAndTheCloseBoxEndTheWindow)
{
    FakePa::Reset(TwoDevices());
    for (const bool ByButton : {true, false}) {
        TForm1 Form;
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        // Taken once the window is up, so that only calls made by closing can change it.
        const int Calls = int(FakePa::Calls().size());
        if (ByButton)
            QTest::mouseClick(Form.windowHandle(), Qt::LeftButton, {},
                              Form.Button1->geometry().center());
        else
            Form.close();
        EXPECT_FALSE(Form.isVisible());
        EXPECT_EQ(int(FakePa::Calls().size()), Calls) << "closing calls no library function";
    }
}

TEST(MainWindowClose, TheCloseButtonTakesNoClickWhileAPromptIsShown)
{
    FakePa::Reset(TwoDevices());
    TForm1 Form;
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    BoxAnswerer Answerer;
    // Starts false, so the test also fails if the hook never runs.
    bool VisibleWhileShown = false;
    Answerer.WhileShown = [&](QMessageBox*) {
        // Through the window system, as a user's click arrives.
        QTest::mouseClick(Form.windowHandle(), Qt::LeftButton, {},
                          Form.Button1->geometry().center());
        // Lets a click that is still queued take effect before the visibility is read.
        QApplication::processEvents();
        VisibleWhileShown = Form.isVisible();
    };
    ShowMessage(&Form, "Please connect audio signal to input and listen for it on output !");
    EXPECT_TRUE(VisibleWhileShown);
    // Checked again after the prompt, in case the click was only held back and delivered once the
    // box had gone.
    EXPECT_TRUE(Form.isVisible());
}

} // namespace
