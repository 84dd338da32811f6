#pragma once
// SpinEdit: the window's integer editor with spin buttons (the extent editors, the panel
// selector and the interval editor).
//
// Its value is its text, read whenever asked, and the text may hold any number the user
// typed: reading never clamps. Value() of "35" with bounds 0..20 is 35, and a text that is
// no 32-bit decimal integer ("", "-", "1.5", "99999999999") reads as MinValue(). Use
// ClampedValue() wherever an index or an extent must stay in bounds.
//
// Only SetValue() clamps, and only when MinValue() < MaxValue(). The spin buttons, the
// Up/Down keys and the wheel step by exactly one through SetValue(Value() +/- 1); so does
// leaving the editor while its value is out of bounds (a popup menu opening is no leaving).
// Change() fires on every change of the text, whoever made it, but not at construction and
// not when SetValue() produces the text already there.
//
// On the accessibility bus (see spin_edit_accessible.h) it reports Value() with MinValue()
// and MaxValue() as bounds, and takes text from there through the same validation as
// typing. Give each editor an accessible name: it has no caption of its own.
//
// Ctrl+C copies the selected text as in any editor; with nothing selected it is left to
// the window (which copies the selected panel's colour), instead of copying nothing.
//
// Traps: Enter and Return are refused, so editingFinished() and returnPressed() never come
// from them; the window must not wait for either. This is a QAbstractSpinBox, not a
// QSpinBox: the base keeps no value, and its focus-out and fixup() never rewrite the text.

#include <QAbstractSpinBox>
#include <QString>
#include <QValidator>

class QFocusEvent;
class QKeyEvent;

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    struct Setup {
        int MinValue = 0;
        int MaxValue = 0;
        int MaxLength = 0;  // characters; 0 means no limit
        int Value = 0;      // set through SetValue, so clamped
    };

    explicit SpinEdit(const Setup& setup, QWidget* parent = nullptr);

    int Value() const;
    int ClampedValue() const;
    void SetValue(int value);

    QString Text() const;
    int MinValue() const { return m_minValue; }
    int MaxValue() const { return m_maxValue; }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

signals:
    void Change();

protected:
    bool event(QEvent* event) override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class SpinEditAccessible;  // edits the line edit as typing does

    bool IsTypable(const QString& text) const;
    bool LeavesShortcutToWindow(QEvent* event) const;
    void TextChanged();

    const int m_minValue;
    const int m_maxValue;
};
