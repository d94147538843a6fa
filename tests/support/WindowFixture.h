// SPDX-License-Identifier: MIT

#pragma once

// The real main window under test, driven as a user drives it: lists picked
// with the keyboard, the Test button clicked through the window system, the
// program's message boxes answered.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "support/GuiTest.h"
#include "Tandemomain/Tandemomain.h"

// The entries of a drop-down list, in order.
QStringList Items(const TComboBox* List);

class WindowFixture : public testing::Test {
protected:
    // Drops the answerer, then the window.
    void TearDown() override;

    // Builds the window, which runs its start-up against the audio library
    // as the test has left it. The window is not shown yet.
    void MakeWindow();
    // Builds the window, shows it, and answers its message boxes from then
    // on, noting the clock caption as each box opens and closes.
    void OpenWindow();
    // Picks entry Index of List as a user does, with the keyboard; shows the
    // window first if it is not shown.
    void Pick(TComboBox* List, int Index);
    // Picks the entry Text of List as a user does, from the list's popup with
    // the mouse.
    void Choose(TComboBox* List, const QString& Text);
    // Picks the host API HostApi (entry Api of its list) and the device
    // Device named Name in both device lists, as Choose does, and checks that
    // the window took them without a message box.
    void ChooseDuplex(const QString& HostApi, PaHostApiIndex Api, PaDeviceIndex Device,
                      const QString& Name);
    // Clicks the Test button as a user's click arrives; returns when the
    // press's handler has returned.
    void PressTest();
    // Keeps each "go on ?" up until the clock caption has moved on, so that
    // the stream has run, and then calls AtDismiss, if given, just before the
    // box goes. Other boxes go at once.
    void AnswerGoOnOnceTheClockMoved(std::function<void()> AtDismiss = {});

    std::unique_ptr<TForm1> Form;
    std::unique_ptr<BoxAnswerer> Answerer;

private:
    void Show();
};

// A table's row name as a test name: "the first start fails" becomes
// "TheFirstStartFails".
std::string TestName(const std::string& RowName);
// Names each instance of a parameterised test after its row's Name.
template <class Row> std::string RowName(const testing::TestParamInfo<Row>& Info)
{
    return TestName(Info.param.Name);
}

// Picks entry Row of List from the list's popup with the mouse, as a user does.
void ChooseRow(TComboBox* List, int Row);
