#pragma once
// SpinEdit: the Qt view of an integer editor with spin buttons (the extent editors, the
// panel selector and the interval editor). Every rule is the model's (see
// core/window/spin_model.h): the editor shows the model's text, hands it every edit of the
// line edit (typing, deleting, pasting), its spin buttons, the Up/Down keys and the wheel
// as one step, and the loss of the focus (a popup menu opening is no leaving). Change()
// fires on every change of the text, before the model's change handler runs.
//
// The model is the window's (TFkemro's SEdx1 ...), or, built from a Setup, the editor's
// own.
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
#include <memory>

#include "core/window/spin_model.h"

class QFocusEvent;
class QKeyEvent;

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    using Setup = kemro::SpinModel::Setup;

    // A view of the model, which outlives it.
    explicit SpinEdit(kemro::SpinModel& model, QWidget* parent = nullptr);
    // An editor with a model of its own.
    explicit SpinEdit(const Setup& setup, QWidget* parent = nullptr);
    ~SpinEdit() override;

    int Value() const;
    int ClampedValue() const;
    void SetValue(int value);

    QString Text() const;
    int MinValue() const { return m_model->MinValue(); }
    int MaxValue() const { return m_model->MaxValue(); }
    kemro::SpinModel& Model() { return *m_model; }
    // Lets go of a model that is about to go: from now on the editor keeps a model of its
    // own, with the same bounds and text, that runs no handler.
    void Detach();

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

    SpinEdit(std::unique_ptr<kemro::SpinModel> own, kemro::SpinModel* shared, QWidget* parent);
    bool IsTypable(const QString& text) const;
    bool LeavesShortcutToWindow(QEvent* event) const;
    void Edited(const QString& text);
    void Shown(const std::string& text);

    std::unique_ptr<kemro::SpinModel> m_ownModel;  // null: the model is someone else's
    kemro::SpinModel* m_model;                     // never null
};
