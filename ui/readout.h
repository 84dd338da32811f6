// A one-line label for a text that changes often among a few (a readout has 256): a
// QLabel, so its text is its accessible name as any label's, that paints itself with each
// text laid out once for the run instead of on every paint, and the same pixels as QLabel
// would (left and top aligned, no frame, on the window's face colour).
#pragma once

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QStaticText>

namespace kemro {

class Readout : public QLabel {
    Q_OBJECT
public:
    explicit Readout(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Laid out for m_font; at most kCacheLimit texts, then it starts again.
    static constexpr qsizetype kCacheLimit = 1024;
    QHash<QString, QStaticText> m_laidOut;
    QFont m_font;
};

}  // namespace kemro
