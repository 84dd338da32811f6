#pragma once
// What a screen reader and other assistive programs get of a SpinEdit over the
// accessibility bus: the editor's accessible name, its value and bounds, and its text.
//
// Qt's own interface for a QAbstractSpinBox reads the value and the bounds from the
// properties "value", "minimum" and "maximum", which SpinEdit does not have (so it
// reported 0, 0, 0), and writes text from the bus straight into the line edit, past the
// validator. This one reports Value(), MinValue() and MaxValue(), and takes every edit
// from the bus (insertText, deleteText, replaceText and so AT-SPI's SetTextContents, and
// setText of the value) through the line edit's own editing, which runs the validator and
// the length limit exactly as typing does: a refused edit leaves the text as it was.
// Setting the value from the bus is SetValue(), clamped like a spin button's step.

#include <QAccessibleWidget>

class QLineEdit;
class SpinEdit;

class SpinEditAccessible : public QAccessibleWidget,
                           public QAccessibleValueInterface,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit SpinEditAccessible(SpinEdit* edit);

    // Makes Qt build this interface for every SpinEdit. Safe to call more than once.
    static void InstallFactory();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;

    // QAccessibleValueInterface
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    // QAccessibleTextInterface, over the line edit (Qt gives a spin box's line edit no
    // interface of its own). Qt's defaults find words and lines for the *Offset calls.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface: validated, as typing is.
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    SpinEdit* Edit() const;
    QLineEdit* LineEdit() const;
};
