#include "ui/spin_edit.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <memory>
#include <utility>

#include "ui/spin_edit_accessible.h"

// QAbstractSpinBox itself keeps no value: its value-based machinery (interpret, updateEdit,
// correctionMode, keyboardTracking) only acts in QSpinBox and its siblings, and its fixup()
// is empty. So nothing here has to switch that machinery off; the tests pin that focus-out
// leaves in-bounds texts such as "-" or "007" as typed.

namespace {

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
    : SpinEdit(std::make_unique<kemro::SpinModel>(setup), nullptr, parent) {}

SpinEdit::SpinEdit(kemro::SpinModel& model, QWidget* parent) : SpinEdit(nullptr, &model, parent) {}

SpinEdit::SpinEdit(std::unique_ptr<kemro::SpinModel> own, kemro::SpinModel* shared, QWidget* parent)
    : QAbstractSpinBox(parent),
      m_ownModel(std::move(own)),
      m_model(shared ? shared : m_ownModel.get()) {
    SpinEditAccessible::InstallFactory();
    m_model->SetDecimalSeparator(locale().decimalPoint().toStdString());
    if (m_model->MaxLength() > 0) lineEdit()->setMaxLength(m_model->MaxLength());
    lineEdit()->setText(QString::fromStdString(m_model->Text()));
    // Connected after the initial text, so that building the window fires no Change.
    m_model->SetView([this](const std::string& text) { Shown(text); });
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::Edited);
}

SpinEdit::~SpinEdit() {
    m_model->SetView(nullptr);
}

void SpinEdit::Detach() {
    if (m_model == m_ownModel.get()) return;
    m_model->SetView(nullptr);
    m_ownModel = std::make_unique<kemro::SpinModel>(
        Setup{m_model->MinValue(), m_model->MaxValue(), m_model->MaxLength(), m_model->Value()});
    m_ownModel->SetDecimalSeparator(locale().decimalPoint().toStdString());
    m_ownModel->SetText(m_model->Text());
    m_model = m_ownModel.get();
}

// The line edit's text changed: an edit the model takes, or the model's own text shown.
void SpinEdit::Edited(const QString& text) {
    const std::string utf8 = text.toStdString();
    if (utf8 == m_model->Text()) return;
    // The validator and the length cap let through only texts the model accepts; one it
    // refuses all the same goes back to the model's.
    if (!m_model->SetText(utf8)) lineEdit()->setText(QString::fromStdString(m_model->Text()));
}

void SpinEdit::Shown(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (lineEdit()->text() != shown) lineEdit()->setText(shown);
    // The line edit tells the bus its text changed; a screen reader following the
    // editor's value hears it here.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, Value());
        QAccessible::updateAccessibility(&event);
    }
    emit Change();
}

int SpinEdit::Value() const {
    return m_model->Value();
}

int SpinEdit::ClampedValue() const {
    return m_model->ClampedValue();
}

void SpinEdit::SetValue(int value) {
    m_model->SetValue(value);
}

QString SpinEdit::Text() const {
    return lineEdit()->text();
}

void SpinEdit::stepBy(int steps) {
    // The base asks for 10 steps with Ctrl held and for bursts of the wheel; this editor
    // always moves by one.
    m_model->Step(steps);
}

QValidator::State SpinEdit::validate(QString& input, int& /*pos*/) const {
    return IsTypable(input) ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    // Both buttons stay live at the bounds; SetValue's clamp makes a press there a no-op.
    return StepUpEnabled | StepDownEnabled;
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    using Key = kemro::SpinModel::Key;
    Key key = Key::kOther;
    switch (event->key()) {
        case Qt::Key_Up:
            key = Key::kUp;
            break;
        case Qt::Key_Down:
            key = Key::kDown;
            break;
        case Qt::Key_PageUp:
            key = Key::kPageUp;
            break;
        case Qt::Key_PageDown:
            key = Key::kPageDown;
            break;
        case Qt::Key_Enter:
        case Qt::Key_Return:
            key = Key::kEnter;
            break;
        default:
            break;
    }
    switch (m_model->PressKey(key)) {
        case kemro::SpinModel::KeyAnswer::kTaken:
            event->accept();
            return;
        case kemro::SpinModel::KeyAnswer::kRefused:
            Refuse(*event);
            return;
        case kemro::SpinModel::KeyAnswer::kToEditor:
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
    if (event->type() == QEvent::LocaleChange) {
        m_model->SetDecimalSeparator(locale().decimalPoint().toStdString());
    }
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
    if (left) m_model->LoseFocus();
    QAbstractSpinBox::focusOutEvent(event);
}

bool SpinEdit::IsTypable(const QString& text) const {
    return m_model->IsTypable(text.toStdString());
}
