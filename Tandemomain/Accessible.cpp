// SPDX-License-Identifier: MIT

#include "Tandemomain/Accessible.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QRect>
#include <QString>

namespace {

// Read-only text without a cursor or a selection: a screen reader reads it
// whole, and nothing in it can be picked.
class TCaptionInterface : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // Label goes to the base class, and Caption() later gets it back through widget().
    explicit TCaptionInterface(QLabel* Label) : QAccessibleWidget(Label, QAccessible::StaticText) {}

    QString text(QAccessible::Text Kind) const override
    {
        // With accessible name "Clock" and caption "0:0:5", Name gives "Clock" and Value gives
        // "0:0:5". Without an accessible name both give the caption, so the label is not left
        // nameless.
        if (Kind == QAccessible::Value ||
            (Kind == QAccessible::Name && widget()->accessibleName().isEmpty()))
            return Caption();
        return QAccessibleWidget::text(Kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State State = QAccessibleWidget::state();
        State.readOnly = true;
        return State;
    }

    void* interface_cast(QAccessible::InterfaceType Type) override
    {
        // The class has two bases, so the cast must pick the text subobject before the pointer
        // becomes void*; passing plain this would give the caller the wrong address.
        if (Type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }

    QString text(int StartOffset, int EndOffset) const override
    {
        // mid() takes a start and a length, so offsets 2 to 5 ask for three characters from
        // position 2.
        return Caption().mid(StartOffset, EndOffset - StartOffset);
    }
    int characterCount() const override { return int(Caption().size()); }
    QString attributes(int Offset, int* StartOffset, int* EndOffset) const override
    {
        *StartOffset = Offset < 0 ? 0 : Offset;
        *EndOffset = characterCount();
        // No attributes, reported as one run from the offset to the end of the caption.
        return {};
    }

    void selection(int /*Index*/, int* StartOffset, int* EndOffset) const override
    {
        *StartOffset = 0;
        *EndOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int /*StartOffset*/, int /*EndOffset*/) override {}
    void removeSelection(int /*Index*/) override {}
    void setSelection(int /*Index*/, int /*StartOffset*/, int /*EndOffset*/) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*Position*/) override {}
    QRect characterRect(int /*Offset*/) const override { return {}; }
    int offsetAtPoint(const QPoint& /*Point*/) const override { return -1; }
    void scrollToSubstring(int /*StartIndex*/, int /*EndIndex*/) override {}

private:
    // Reads the label on each call, so a changed caption shows at once. The cast relies on
    // Interface() creating this class for a TStaticText only.
    QString Caption() const { return static_cast<QLabel*>(widget())->text(); }
};

QAccessibleInterface* Interface(const QString& ClassName, QObject* Object)
{
    // The casts below are static, so anything that is not a widget has to leave here.
    if (!Object->isWidgetType())
        return nullptr;
    if (ClassName == QLatin1String("TForm1"))
        return new QAccessibleWidget(static_cast<QWidget*>(Object), QAccessible::Window);
    if (ClassName == QLatin1String("TStaticText"))
        return new TCaptionInterface(static_cast<QLabel*>(Object));
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    // A function's static is initialised once, so the factory is registered on the first call
    // only. The comma supplies a value, as installFactory returns none.
    static const bool Installed = (QAccessible::installFactory(Interface), true);
    (void)Installed;
}
