#include "ui/spin_edit.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <limits>

#include "ui/spin_edit_accessible.h"

// QAbstractSpinBox itself keeps no value: its value-based machinery (interpret, updateEdit,
// correctionMode, keyboardTracking) only acts in QSpinBox and its siblings, and its fixup()
// is empty. So nothing here has to switch that machinery off; the tests pin that focus-out
// leaves in-bounds texts such as "-" or "007" as typed.

namespace {

// Value() may be INT_MAX or INT_MIN, so stepping saturates instead of overflowing.
int StepFrom(int value, int delta) {
    constexpr long long kLowest = std::numeric_limits<int>::min();
    constexpr long long kHighest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(static_cast<long long>(value) + delta, kLowest, kHighest));
}

// A key that types its text, as opposed to a control key or a shortcut (Ctrl+A, Alt+F).
// QTest sends Ctrl+A with the text "a", where X11 sends "\x01", so the modifiers decide.
bool IsTyping(const QKeyEvent& event) {
    constexpr Qt::KeyboardModifiers kShortcutModifiers =
        Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = event.text();
    return (event.modifiers() & kShortcutModifiers) == Qt::NoModifier &&
           std::any_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

// Accepted, so that a refused key does not travel on to the parent.
void Refuse(QKeyEvent& event) {
    QApplication::beep();
    event.accept();
}

}  // namespace

SpinEdit::SpinEdit(const Setup& setup, QWidget* parent)
    : QAbstractSpinBox(parent), m_minValue(setup.MinValue), m_maxValue(setup.MaxValue) {
    SpinEditAccessible::InstallFactory();
    if (setup.MaxLength > 0) lineEdit()->setMaxLength(setup.MaxLength);
    SetValue(setup.Value);
    // Connected after the initial text, so that building the window fires no Change.
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::TextChanged);
}

void SpinEdit::TextChanged() {
    // The line edit tells the bus its text changed; a screen reader following the
    // editor's value hears it here.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, Value());
        QAccessible::updateAccessibility(&event);
    }
    emit Change();
}

int SpinEdit::Value() const {
    bool ok = false;
    const int value = Text().toInt(&ok, 10);
    return ok ? value : m_minValue;
}

int SpinEdit::ClampedValue() const {
    return std::max(m_minValue, std::min(Value(), m_maxValue));
}

void SpinEdit::SetValue(int value) {
    const int bounded = m_minValue < m_maxValue ? std::clamp(value, m_minValue, m_maxValue) : value;
    const QString text = QString::number(bounded);
    if (text != Text()) lineEdit()->setText(text);
}

QString SpinEdit::Text() const {
    return lineEdit()->text();
}

void SpinEdit::stepBy(int steps) {
    // The base asks for 10 steps with Ctrl held and for bursts of the wheel; this editor
    // always moves by one.
    if (steps != 0) SetValue(StepFrom(Value(), steps > 0 ? 1 : -1));
}

QValidator::State SpinEdit::validate(QString& input, int& /*pos*/) const {
    return IsTypable(input) ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    // Both buttons stay live at the bounds; SetValue's clamp makes a press there a no-op.
    return StepUpEnabled | StepDownEnabled;
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            stepBy(event->key() == Qt::Key_Up ? 1 : -1);
            event->accept();
            return;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            event->accept();
            return;
        case Qt::Key_Enter:
        case Qt::Key_Return:
            Refuse(*event);
            return;
        default:
            break;
    }
    if (IsTyping(*event) && !IsTypable(event->text())) {
        Refuse(*event);
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

// Before a key press, Qt asks the focus widget (the spin box: its line edit hands the
// focus on to it) whether it takes the key itself or leaves it to the shortcuts; the spin
// box asks its line edit, which takes Ctrl+C even with nothing to copy.
bool SpinEdit::LeavesShortcutToWindow(QEvent* event) const {
    if (event->type() != QEvent::ShortcutOverride) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_C) &&
           !lineEdit()->hasSelectedText();
}

bool SpinEdit::event(QEvent* event) {
    if (LeavesShortcutToWindow(event)) {
        event->ignore();
        return true;
    }
    return QAbstractSpinBox::event(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    // A popup (the menu bar's, or the text's context menu) takes the focus only for a while
    // and gives it back; the editor has not been left.
    const bool left = event->reason() != Qt::PopupFocusReason;
    if (left && Value() != ClampedValue()) SetValue(Value());
    QAbstractSpinBox::focusOutEvent(event);
}

bool SpinEdit::IsTypable(const QString& text) const {
    const QString decimalPoint = locale().decimalPoint();
    return std::all_of(text.begin(), text.end(), [&](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' ||
               decimalPoint.contains(c);
    });
}
