// SPDX-License-Identifier: MIT

#pragma once

// A thin layer over Qt's widgets that gives the window the behaviour its
// handlers are written against:
// - a drop-down list whose change event fires only when the user picks an
//   entry, whose selection stays as it was when code asks for an index the
//   list does not hold, and which can be locked against the user's picks;
// - a timer with an Enabled switch and a stop event;
// - a log box that appends lines and follows the newest one;
// - a push button that Return and Enter press while it has the focus, as
//   Space does, without becoming the window's default button;
// - a static text whose caption a screen reader reads under the text's
//   accessible name;
// - a modal information box with one OK button and the application's title.

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>

class QKeyEvent;
class QWidget;

class TComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

public:
    explicit TComboBox(QWidget* Parent = nullptr);

    // Index of the selected entry, or -1 when nothing is selected.
    int ItemIndex() const { return currentIndex(); }
    // -1 clears the selection; an index the list does not hold leaves the
    // selection as it was. Never raises Change.
    void SetItemIndex(int Index);
    void Clear()
    {
        clear();
        Kept = -1;
    }
    // While locked, a pick of the user's (by mouse, keyboard, wheel or an
    // assistive tool's action) is taken back at once and raises no Change;
    // code still sets the selection.
    void SetLocked(bool Value)
    {
        Locked = Value;
        Kept = currentIndex();
    }
    // Appends an entry; the selection stays as it was (Qt would select the
    // first entry of an empty list).
    void AddItem(const QString& Text);
    QString ItemText(int Index) const { return itemText(Index); }

    int ItemHeight() const { return RecordedItemHeight; }
    void SetItemHeight(int Height) { RecordedItemHeight = Height; }

signals:
    // The user picked an entry with the mouse, the keyboard or the wheel.
    void Change(QObject* Sender);

private:
    int RecordedItemHeight = 0;
    bool Locked = false;
    // The selection a locked list goes back to.
    int Kept = -1;
};

class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(QWidget* Parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

// Its accessible name says what the caption is (as a label beside it would);
// the caption itself is the accessible text, kept current for assistive
// tools as it changes.
class TStaticText : public QLabel {
    Q_OBJECT

public:
    explicit TStaticText(QWidget* Parent = nullptr);

    // Shows Text at once.
    void SetCaption(const QString& Text);
};

class TTimer : public QObject {
    Q_OBJECT

public:
    explicit TTimer(QObject* Parent = nullptr);
    ~TTimer() override;

    bool Enabled() const { return Running; }
    // Switching a stopped timer on starts it: the first tick comes one
    // interval later. Switching a running timer off stops it and raises
    // StopTimer once, before the call returns. Setting the value the timer
    // already has does nothing.
    void SetEnabled(bool Value);

    int Interval() const { return Clock.interval(); }
    void SetInterval(int Milliseconds) { Clock.setInterval(Milliseconds); }

signals:
    void Tick(QObject* Sender);
    void StopTimer(QObject* Sender);

private:
    QTimer Clock;
    bool Running = false;
};

class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget* Parent = nullptr);

    // Removes every line.
    void Clear();
    // Adds Text as the new last line (an empty text adds an empty line) and
    // scrolls so that it is shown whole, also once the scroll bar has come
    // up and the lines have wrapped anew.
    void Append(const QString& Text);
    // The lines the box holds, in order.
    QStringList Lines() const;

private:
    void ShowEnd();

    // True from a clear, or from the user emptying the box, until the next
    // line goes in: an empty document then holds no line, rather than one
    // empty line.
    bool HoldsNoLine = true;
    // True while Append changes the document.
    bool Appending = false;
    // True from an append until the view is moved away from the end: the
    // text is laid out again after an append (the scroll bar comes up later
    // and narrows the box), and the view goes on to the new end.
    bool FollowsEnd = false;
    bool Scrolling = false;
};

// Shows Text in a modal information box with one OK button, captioned with
// the application's title, and returns when the user has dismissed it. The
// event loop keeps running meanwhile; no other window takes input. The box
// belongs to Owner, so the window manager places it over that window (the
// active window is no guide: there is none right after the previous box).
void ShowMessage(QWidget* Owner, const QString& Text);
