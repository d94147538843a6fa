// SPDX-License-Identifier: MIT

#include "WindowFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

QStringList Items(const TComboBox* List)
{
    QStringList Result;
    for (int I = 0; I < List->count(); ++I)
        Result << List->ItemText(I);
    return Result;
}

void WindowFixture::TearDown()
{
    Answerer.reset();
    Form.reset();
}

void WindowFixture::MakeWindow()
{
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
    QTest::keyClick(List, Qt::Key_Home);
    for (int I = 0; I < Index; ++I)
        QTest::keyClick(List, Qt::Key_Down);
    ASSERT_EQ(List->ItemIndex(), Index);
}

void WindowFixture::PressTest()
{
    QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {}, Form->Button2->geometry().center());
}
