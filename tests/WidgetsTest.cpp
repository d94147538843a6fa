// SPDX-License-Identifier: MIT

// The layer over Qt's widgets: each class behaves as the window's handlers
// expect, where plain Qt would not.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "support/GuiTest.h"
#include "Tandemomain/Widgets.h"

namespace {

TEST(TComboBox, SettingTheSelectionFromCodeKeepsOrIgnoresAndNeverRaisesChange)
{
    TComboBox List;
    QSignalSpy Changes(&List, &TComboBox::Change);
    List.AddItem("a");
    EXPECT_EQ(List.ItemIndex(), -1) << "appending must not select";
    List.AddItem("b");
    List.AddItem("c");

    struct Step {
        int Set;
        int Expected;
    };
    const Step Steps[] = {{1, 1}, {3, 1}, {-2, 1}, {100, 1}, {-1, -1}, {5, -1}, {2, 2}, {0, 0}};
    for (const Step& S : Steps) {
        List.SetItemIndex(S.Set);
        EXPECT_EQ(List.ItemIndex(), S.Expected) << "after setting " << S.Set;
    }
    List.Clear();
    EXPECT_EQ(List.ItemIndex(), -1);
    List.SetItemIndex(0);
    EXPECT_EQ(List.ItemIndex(), -1);
    EXPECT_EQ(Changes.count(), 0);
}

TEST(TComboBox, AUserPickByKeyboardOrMouseRaisesChangeOnce)
{
    QWidget Window;
    auto* List = new TComboBox(&Window);
    List->AddItem("first");
    List->AddItem("second");
    List->SetItemIndex(0);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QSignalSpy Changes(List, &TComboBox::Change);

    List->setFocus();
    QTest::keyClick(List, Qt::Key_Down);
    EXPECT_EQ(List->ItemIndex(), 1);
    EXPECT_EQ(Changes.count(), 1);
    EXPECT_EQ(Changes.at(0).at(0).value<QObject*>(), List);

    List->showPopup();
    QAbstractItemView* View = List->view();
    ASSERT_TRUE(WaitFor([&] { return View->isVisible(); }));
    const QRect First = View->visualRect(View->model()->index(0, 0));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, First.center());
    EXPECT_EQ(List->ItemIndex(), 0);
    EXPECT_EQ(Changes.count(), 2);
}

// While the window is busy its lists are locked: a pick from the keyboard
// or the popup is taken back and raises nothing, while code still sets the
// selection; unlocked, picks work again.
TEST(TComboBox, ALockedListTakesBackAUserPickButNotCode)
{
    QWidget Window;
    auto* List = new TComboBox(&Window);
    List->AddItem("first");
    List->AddItem("second");
    List->AddItem("third");
    List->SetItemIndex(0);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QSignalSpy Changes(List, &TComboBox::Change);

    List->SetLocked(true);
    List->setFocus();
    QTest::keyClick(List, Qt::Key_Down);
    EXPECT_EQ(List->ItemIndex(), 0);
    List->showPopup();
    QAbstractItemView* View = List->view();
    ASSERT_TRUE(WaitFor([&] { return View->isVisible(); }));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {},
                      View->visualRect(View->model()->index(2, 0)).center());
    EXPECT_EQ(List->ItemIndex(), 0);
    EXPECT_EQ(Changes.count(), 0);

    List->SetItemIndex(1);
    QTest::keyClick(List, Qt::Key_Down);
    EXPECT_EQ(List->ItemIndex(), 1) << "the list goes back to what code set";

    List->SetLocked(false);
    QTest::keyClick(List, Qt::Key_Down);
    EXPECT_EQ(List->ItemIndex(), 2);
    EXPECT_EQ(Changes.count(), 1);
}

TEST(TTimer, StartsOnePeriodLaterStopsWithOneStopEventAndIgnoresRepeats)
{
    TTimer Timer;
    Timer.SetInterval(400);
    QSignalSpy Ticks(&Timer, &TTimer::Tick);
    QSignalSpy Stops(&Timer, &TTimer::StopTimer);

    EXPECT_FALSE(Timer.Enabled());
    Timer.SetEnabled(false);
    EXPECT_EQ(Stops.count(), 0) << "a stopped timer raises no stop event";

    // A late wake-up on a loaded machine only makes the tick later, never
    // earlier: the lower bound holds however busy the machine is.
    QElapsedTimer Clock;
    Clock.start();
    Timer.SetEnabled(true);
    EXPECT_EQ(Ticks.count(), 0) << "no tick at once";
    ASSERT_TRUE(Ticks.wait(5000));
    EXPECT_GE(Clock.elapsed(), 360);

    // Switching it on again neither restarts the period nor raises anything:
    // switched on every 50 ms, a timer that restarted would never tick again.
    QTimer Again;
    Again.setInterval(50);
    QObject::connect(&Again, &QTimer::timeout, [&] { Timer.SetEnabled(true); });
    Again.start();
    EXPECT_TRUE(Ticks.wait(5000)) << "switching it on again restarted the period";
    Again.stop();
    EXPECT_EQ(Stops.count(), 0);

    Timer.SetEnabled(false);
    EXPECT_EQ(Stops.count(), 1) << "the stop event comes within the switch";
    EXPECT_EQ(Stops.at(0).at(0).value<QObject*>(), &Timer);
    const int TicksAtStop = Ticks.count();
    Timer.SetEnabled(false);
    EXPECT_EQ(Stops.count(), 1);
    // No tick after the stop: a timer of the same period started now has
    // ticked twice, so the stopped one's next ticks were due.
    TTimer Witness;
    Witness.SetInterval(400);
    QSignalSpy WitnessTicks(&Witness, &TTimer::Tick);
    Witness.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return WitnessTicks.count() >= 2; }, 5000));
    EXPECT_EQ(Ticks.count(), TicksAtStop) << "no tick after the stop";
}

TEST(TTimer, TicksGoOnWhileAModalBoxIsShownAndDestructionIsSilent)
{
    auto* Timer = new TTimer;
    Timer->SetInterval(20);
    int Ticks = 0;
    int Stops = 0;
    QObject::connect(Timer, &TTimer::Tick, [&] { ++Ticks; });
    QObject::connect(Timer, &TTimer::StopTimer, [&] { ++Stops; });
    Timer->SetEnabled(true);

    BoxAnswerer Answerer;
    Answerer.MayDismiss = [&](const SeenBox&, QMessageBox*) { return Ticks >= 5; };
    ShowMessage(nullptr, "tick");
    EXPECT_GE(Ticks, 5);

    delete Timer; // still running
    EXPECT_EQ(Stops, 0);
}

TEST(TMemo, AppendsLinesAndClears)
{
    TMemo Memo;
    EXPECT_TRUE(Memo.Lines().isEmpty());
    Memo.Append("");
    EXPECT_EQ(Memo.Lines(), QStringList{""}) << "an empty text is an empty line";
    Memo.Append("one");
    Memo.Append("\ttwo");
    Memo.Append("");
    EXPECT_EQ(Memo.Lines(), (QStringList{"", "one", "\ttwo", ""}));
    Memo.Clear();
    EXPECT_TRUE(Memo.Lines().isEmpty());
    Memo.Append("after");
    EXPECT_EQ(Memo.Lines(), QStringList{"after"});

    // What the user typed stays; appended lines go after it.
    Memo.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&Memo, "typed ");
    Memo.Append("next");
    EXPECT_EQ(Memo.Lines(), (QStringList{"typed after", "next"}));
}

TEST(TMemo, WrapsScrollsOnlyVerticallyLetsTabMoveFocusAndFollowsTheNewestLine)
{
    QWidget Window;
    auto* Layout = new QVBoxLayout(&Window);
    auto* Memo = new TMemo;
    auto* Next = new QPushButton("next");
    Layout->addWidget(Memo);
    Layout->addWidget(Next);
    Window.resize(300, 200);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));

    EXPECT_EQ(Memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_FALSE(Memo->isReadOnly());

    Memo->Append("short");
    EXPECT_FALSE(Memo->verticalScrollBar()->isVisible());
    for (int I = 0; I < 100; ++I)
        Memo->Append(QString("line %1 ").arg(I) + QString(80, 'x'));
    QApplication::processEvents();
    EXPECT_TRUE(Memo->verticalScrollBar()->isVisible());
    EXPECT_EQ(Memo->verticalScrollBar()->value(), Memo->verticalScrollBar()->maximum());

    // The user scrolls up; the next line brings the view back down.
    Memo->verticalScrollBar()->setValue(0);
    Memo->Append("newest");
    QApplication::processEvents();
    EXPECT_EQ(Memo->verticalScrollBar()->value(), Memo->verticalScrollBar()->maximum());

    Memo->setFocus();
    QTest::keyClick(Memo, Qt::Key_Tab);
    EXPECT_TRUE(Next->hasFocus());
    EXPECT_FALSE(Memo->toPlainText().contains('\t'));
}

TEST(ShowMessage, IsAnApplicationModalInformationBoxWithOneOkAndTheProgramTitle)
{
    QWidget Window;
    Window.show();
    BoxAnswerer Answerer;
    ShowMessage(&Window, "go on ?");
    ASSERT_EQ(Answerer.Boxes.size(), 1u);
    const SeenBox& Box = Answerer.Boxes[0];
    EXPECT_EQ(Box.Text, "go on ?");
    EXPECT_EQ(Box.Title, QApplication::applicationName());
    EXPECT_EQ(Box.Title, "widgets_tests");
    EXPECT_EQ(Box.Icon, QMessageBox::Information);
    EXPECT_EQ(Box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(Box.ApplicationModal);
    EXPECT_EQ(Box.Owner, &Window) << "the window manager places it over its owner";
}

// The answerer itself: a box that is still up when its wait runs out is
// dismissed so that the test can end, recorded as such, and fails the test.
TEST(BoxAnswerer, ABoxThatOutlivesTheWaitFailsTheTest)
{
    BoxAnswerer Answerer;
    Answerer.MaxWaitMs = 200;
    Answerer.MayDismiss = [](const SeenBox&, QMessageBox*) { return false; };
    EXPECT_NONFATAL_FAILURE(ShowMessage(nullptr, "never answered"), "was still up after 200 ms");
    ASSERT_EQ(Answerer.Boxes.size(), 1u);
    EXPECT_TRUE(Answerer.Boxes[0].TimedOut);
}

} // namespace
