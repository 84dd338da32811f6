/*
 * Answers accessibility calls by reading the SpinEdit and its line edit at the moment of the call,
 * so no copy of the text or value can go stale. Numbers pass through the editor's Value() and
 * SetValue(), while text, selection and cursor pass through the line edit. Insertions, deletions
 * and a new value text all end in replaceText(), which selects a range and inserts over it. The
 * SpinEdit constructor registers the factory through which Qt finds this interface.
 */
#include "ui/spin_edit_accessible.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <algorithm>
#include <limits>
#include <mutex>

#include "ui/spin_edit.h"

namespace {

// Qt tries the factories with the object's class name and then with those of its base classes, so
// a class derived from SpinEdit is served when the name SpinEdit comes up. Null leaves the object
// to the other factories. Qt takes ownership of the interface returned.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String(SpinEdit::staticMetaObject.className())) {
        if (auto* edit = qobject_cast<SpinEdit*>(object)) return new SpinEditAccessible(edit);
    }
    return nullptr;
}

}  // namespace

SpinEditAccessible::SpinEditAccessible(SpinEdit* edit)
    : QAccessibleWidget(edit, QAccessible::SpinBox) {}

void SpinEditAccessible::InstallFactory() {
    // Qt keeps its factories in a process-wide list; one entry is enough.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&Factory); });
}

// The static_cast holds because the constructor accepts nothing but a SpinEdit.
SpinEdit* SpinEditAccessible::Edit() const {
    return static_cast<SpinEdit*>(widget());
}

QLineEdit* SpinEditAccessible::LineEdit() const {
    return Edit()->lineEdit();
}

// The result travels as a void pointer, so each case must first cast to the exact base asked for:
// with several bases these lie at different addresses, and a plain "this" would point to the wrong
// one.
void* SpinEditAccessible::interface_cast(QAccessible::InterfaceType type) {
    switch (type) {
        case QAccessible::ValueInterface:
            return static_cast<QAccessibleValueInterface*>(this);
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface*>(this);
        default:
            return QAccessibleWidget::interface_cast(type);
    }
}

// The value as text is what was typed: "007" is given as "007" here, while currentValue() gives 7.
QString SpinEditAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return Edit()->Text();
    return QAccessibleWidget::text(t);
}

void SpinEditAccessible::setText(QAccessible::Text t, const QString& text) {
    if (t == QAccessible::Value) {
        replaceText(0, characterCount(), text);
        return;
    }
    QAccessibleWidget::setText(t, text);
}

QVariant SpinEditAccessible::currentValue() const {
    return Edit()->Value();
}

void SpinEditAccessible::setCurrentValue(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) return;
    // The bus sends doubles; beyond int's range the clamp to the bounds decides anyway.
    const double bounded = std::clamp(number, double{std::numeric_limits<int>::min()},
                                      double{std::numeric_limits<int>::max()});
    // The clamp has to come before this cast, since converting a double outside int's range is
    // undefined. The cast drops the fraction: 7.9 becomes 7.
    Edit()->SetValue(static_cast<int>(bounded));
}

QVariant SpinEditAccessible::maximumValue() const {
    return Edit()->MaxValue();
}

QVariant SpinEditAccessible::minimumValue() const {
    return Edit()->MinValue();
}

QVariant SpinEditAccessible::minimumStepSize() const {
    return 1;
}

// A line edit has at most one selection, so index 0 is the only one with a range; otherwise both
// offsets are 0.
void SpinEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    const QLineEdit* line = LineEdit();
    if (selectionIndex == 0 && line->hasSelectedText()) {
        *startOffset = line->selectionStart();
        *endOffset = line->selectionEnd();
    } else {
        *startOffset = *endOffset = 0;
    }
}

int SpinEditAccessible::selectionCount() const {
    return LineEdit()->hasSelectedText() ? 1 : 0;
}

// With room for one selection only, adding one replaces the one there.
void SpinEditAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void SpinEditAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) LineEdit()->deselect();
}

void SpinEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    // QLineEdit wants a start and a length: offsets 2 and 5 become start 2, length 3. Offsets 5
    // and 2 give length -3, which selects the same characters backwards.
    if (selectionIndex == 0) LineEdit()->setSelection(startOffset, endOffset - startOffset);
}

int SpinEditAccessible::cursorPosition() const {
    return LineEdit()->cursorPosition();
}

void SpinEditAccessible::setCursorPosition(int position) {
    LineEdit()->setCursorPosition(position);
}

// Offsets outside the text are clamped, and a negative end means the end of the text: for "1234",
// (1, -1) gives "234" and (3, 1) gives an empty string.
QString SpinEditAccessible::text(int startOffset, int endOffset) const {
    const QString all = LineEdit()->text();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, all.size());
    const qsizetype end =
        endOffset < 0 ? all.size() : std::clamp<qsizetype>(endOffset, 0, all.size());
    return start < end ? all.mid(start, end - start) : QString();
}

int SpinEditAccessible::characterCount() const {
    return static_cast<int>(LineEdit()->text().size());
}

QRect SpinEditAccessible::characterRect(int offset) const {
    const QLineEdit* line = LineEdit();
    const QString all = line->text();
    if (offset < 0 || offset >= all.size()) return {};
    // The line edit tells where its cursor is drawn, scrolling and alignment included;
    // the character lies as far from there as the text between them is wide.
    const QRect cursor = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QFontMetrics metrics(line->font());
    const int cursorAt = line->cursorPosition();
    // With digits 8 pixels wide and the cursor drawn at x 40 after three of them, the character at
    // offset 1 starts at 40 + 8 - 24 = 24.
    const int x = cursor.x() + metrics.horizontalAdvance(all.left(offset)) -
                  metrics.horizontalAdvance(all.left(cursorAt));
    const QRect local(x, cursor.y(), metrics.horizontalAdvance(all.at(offset)), cursor.height());
    return QRect(line->mapToGlobal(local.topLeft()), local.size());
}

// The point is in screen coordinates, like the rectangle from characterRect(); outside the line
// edit the answer is -1.
int SpinEditAccessible::offsetAtPoint(const QPoint& point) const {
    QLineEdit* line = LineEdit();
    const QPoint local = line->mapFromGlobal(point);
    if (!line->rect().contains(local)) return -1;
    return line->cursorPositionAt(local);
}

// Moving the cursor makes the line edit scroll it into view, at the price of dropping the
// selection.
void SpinEditAccessible::scrollToSubstring(int startIndex, int /*endIndex*/) {
    LineEdit()->setCursorPosition(startIndex);
}

QString SpinEditAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // Plain text: no attributes, over the whole of it.
    *startOffset = 0;
    *endOffset = std::max(characterCount(), offset);
    return {};
}

void SpinEditAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void SpinEditAccessible::insertText(int offset, const QString& text) {
    // The range is empty, so nothing is replaced; selecting it still moves the cursor to the
    // offset, where the text then goes in.
    replaceText(offset, offset, text);
}

void SpinEditAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    QLineEdit* line = LineEdit();
    const int length = static_cast<int>(line->text().size());
    // Offsets may come reversed or out of range, and setSelection() ignores a start outside the
    // text. Replacing (3, 1) in "1234" with "9" selects "23" and gives "194".
    const int start = std::clamp(std::min(startOffset, endOffset), 0, length);
    const int end = std::clamp(std::max(startOffset, endOffset), 0, length);
    // QLineEdit::insert() replaces the selection and runs the validator and the length
    // limit over the result, as a typed or pasted text goes; a refused result is undone.
    line->setSelection(start, end - start);
    // An empty text just removes the selection, which is how deleteText() works.
    line->insert(text);
}
