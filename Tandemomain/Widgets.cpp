// SPDX-License-Identifier: MIT

#include "Tandemomain/Widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>

#include "Tandemomain/Accessible.h"

TComboBox::TComboBox(QWidget* Parent) : QComboBox(Parent)
{
    connect(this, &QComboBox::activated, this, [this] {
        if (Locked) {
            const QSignalBlocker Quiet(this);
            setCurrentIndex(Kept);
            return;
        }
        emit Change(this);
    });
}

void TComboBox::SetItemIndex(int Index)
{
    if (Index < -1 || Index >= count())
        return;
    setCurrentIndex(Index);
    Kept = currentIndex();
}

void TComboBox::AddItem(const QString& Text)
{
    const int Selected = currentIndex();
    addItem(Text);
    if (currentIndex() != Selected)
        setCurrentIndex(Selected);
    Kept = currentIndex();
}

TButton::TButton(QWidget* Parent) : QPushButton(Parent) {}

// Qt's push button takes Return only as a dialog's default button. Here the
// focused button takes it, so a keyboard user presses Test as on a native
// Windows button; Return elsewhere in the window still presses nothing.
void TButton::keyPressEvent(QKeyEvent* Event)
{
    const bool Return = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers Modifiers = Event->modifiers() & ~Qt::KeypadModifier;
    if (Return && Modifiers == Qt::NoModifier && !Event->isAutoRepeat()) {
        Event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(Event);
}

TStaticText::TStaticText(QWidget* Parent) : QLabel(Parent)
{
    InstallAccessibleInterfaces();
}

void TStaticText::SetCaption(const QString& Text)
{
    const QString Old = text();
    if (Old == Text)
        return;
    setText(Text);
    // The label tells assistive tools of a new caption only when it is its
    // accessible name too.
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent Event(this, 0, Old, Text);
        QAccessible::updateAccessibility(&Event);
    }
}

TTimer::TTimer(QObject* Parent) : QObject(Parent)
{
    connect(&Clock, &QTimer::timeout, this, [this] { emit Tick(this); });
}

// Tearing the timer down stops it silently: the stop event would reach a
// window that is already half gone.
TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool Value)
{
    if (Value == Running)
        return;
    Running = Value;
    if (Value) {
        Clock.start();
    } else {
        Clock.stop();
        emit StopTimer(this);
    }
}

TMemo::TMemo(QWidget* Parent) : QPlainTextEdit(Parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // What the user types or deletes decides by itself whether the box holds
    // a line: emptied by hand, it holds none.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!Appending)
            HoldsNoLine = document()->isEmpty();
    });
    // The scroll bar shows itself only once the event loop runs; the lines
    // then wrap at the narrower width and the end of the text moves down.
    QScrollBar* Bar = verticalScrollBar();
    connect(Bar, &QScrollBar::rangeChanged, this, [this] {
        if (FollowsEnd)
            ShowEnd();
    });
    connect(Bar, &QScrollBar::valueChanged, this, [this](int Value) {
        if (!Scrolling && Value != verticalScrollBar()->maximum())
            FollowsEnd = false;
    });
}

void TMemo::Clear()
{
    clear();
    HoldsNoLine = true;
}

void TMemo::Append(const QString& Text)
{
    QTextCursor Cursor(document());
    Cursor.movePosition(QTextCursor::End);
    Appending = true;
    if (!HoldsNoLine)
        Cursor.insertBlock();
    Cursor.insertText(Text);
    Appending = false;
    HoldsNoLine = false;
    setTextCursor(Cursor);
    ensureCursorVisible();
    FollowsEnd = true;
    ShowEnd();
}

void TMemo::ShowEnd()
{
    Scrolling = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    Scrolling = false;
}

QStringList TMemo::Lines() const
{
    if (HoldsNoLine)
        return {};
    return toPlainText().split(QChar('\n'));
}

void ShowMessage(QWidget* Owner, const QString& Text)
{
    QMessageBox Box(QMessageBox::Information, QApplication::applicationName(), Text,
                    QMessageBox::Ok, Owner);
    Box.setWindowModality(Qt::ApplicationModal);
    Box.exec();
}
