// SPDX-License-Identifier: MIT

#include "support/WindowFixture.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "library/LibraryThread.h"

#include <cctype>

// Drives the real form the way a user would, through key presses, popup clicks and a click on the
// native window. OpenWindow has to run before the helpers that use Answerer, and each helper
// asserts that the window reached the state asked for.
QStringList Items(const TComboBox* List)
{
    QStringList Result;
    for (int I = 0; I < List->count(); ++I)
        Result << List->ItemText(I);
    return Result;
}

// Keeps only letters and digits, and starts a new capital after any other character except an
// apostrophe: "the device's 2nd start" becomes "TheDevices2ndStart".
std::string TestName(const std::string& RowName)
{
    std::string Result;
    bool WordStart = true;
    for (const char C : RowName) {
        if (C == '\'')
            continue; // "device's" stays one word
        const bool Alnum = std::isalnum(static_cast<unsigned char>(C)) != 0;
        if (Alnum)
            Result += WordStart ? char(std::toupper(static_cast<unsigned char>(C))) : C;
        WordStart = !Alnum;
    }
    return Result;
}

void WindowFixture::TearDown()
{
    // The answerer's callbacks read Form, so it has to go first.
    Answerer.reset();
    Form.reset();
}

void WindowFixture::MakeWindow()
{
    // The library's one thread outlives every window: a call an earlier
    // test held returns once that test let it go, and the next window's
    // start-up must not find it still busy.
    ASSERT_TRUE(QTest::qWaitFor([] { return !tandemo::AudioLibrary().Busy(); }, 20000))
        << "a library call of an earlier test never returned";
    Form = std::make_unique<TForm1>();
}

void WindowFixture::Show()
{
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
}

void WindowFixture::OpenWindow()
{
    MakeWindow();
    Show();
    Answerer = std::make_unique<BoxAnswerer>();
    Answerer->ReadClock = [this] { return Form->StaticText1->text(); };
}

void WindowFixture::Pick(TComboBox* List, int Index)
{
    if (!Form->isVisible())
        Show();
    List->setFocus();
    // Home makes the count start at the first entry whatever was selected before: Index 2 is Home,
    // Down, Down.
    QTest::keyClick(List, Qt::Key_Home);
    for (int I = 0; I < Index; ++I)
        QTest::keyClick(List, Qt::Key_Down);
    ASSERT_EQ(List->ItemIndex(), Index);
}

void WindowFixture::Choose(TComboBox* List, const QString& Text)
{
    const int Row = List->findText(Text);
    ASSERT_GE(Row, 0) << Text.toStdString() << " is not in " << List->objectName().toStdString();
    ChooseRow(List, Row);
}

void WindowFixture::ChooseDuplex(const QString& HostApi, PaHostApiIndex Api, PaDeviceIndex Device,
                                 const QString& Name)
{
    // A fatal assertion only returns from the helper it fails in; the wrapper stops this function
    // as well. The API comes first because the device entries are then looked up by text, such as
    // "3 = Name".
    ASSERT_NO_FATAL_FAILURE(Choose(Form->ComboBox1, HostApi));
    const QString Entry = QString::number(Device) + " = " + Name;
    ASSERT_NO_FATAL_FAILURE(Choose(Form->ComboBox2, Entry));
    ASSERT_NO_FATAL_FAILURE(Choose(Form->ComboBox3, Entry));
    ASSERT_EQ(Form->ComboBox1->ItemIndex(), Api);
    ASSERT_EQ(Form->InputDevice, Device);
    ASSERT_EQ(Form->OutputDevice, Device);
    ASSERT_TRUE(Answerer->Boxes.empty()) << Answerer->Texts().join('\n').toStdString();
}

void ChooseRow(TComboBox* List, int Row)
{
    List->showPopup();
    QAbstractItemView* View = List->view();
    ASSERT_TRUE(WaitFor([&] { return View->isVisible(); }));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // view.
    const QRect Place = View->visualRect(View->model()->index(Row, 0));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Place.center());
    ASSERT_TRUE(WaitFor([&] { return !View->isVisible(); }));
    ASSERT_EQ(List->ItemIndex(), Row);
}

void WindowFixture::AnswerGoOnOnceTheClockMoved(std::function<void()> AtDismiss)
{
    // The callback outlives this call, so it owns AtDismiss by move. Returning false keeps the box
    // up.
    Answerer->MayDismiss = [this, AtDismiss = std::move(AtDismiss)](const SeenBox& Box,
                                                                    QMessageBox*) {
        if (Box.Text != "go on ?")
            return true;
        if (Form->StaticText1->text() == Box.ClockAtOpen)
            return false;
        // An empty std::function throws when called.
        if (AtDismiss)
            AtDismiss();
        return true;
    };
}

void WindowFixture::PressTest()
{
    // geometry() is relative to the button's parent, so the point fits only while that parent
    // fills the window from its origin. The form must have been shown, as windowHandle() is null
    // before the native window exists.
    QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {}, Form->Button2->geometry().center());
}
