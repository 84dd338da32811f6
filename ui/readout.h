// A one-line label for a text that changes often among a few (a readout has 256): a
// QLabel, so its text is its accessible name as any label's, that paints itself with each
// text laid out once for the run instead of on every paint, and the same pixels as QLabel
// would (left and top aligned, no frame, on the window's face colour).
//
// RenderFaces() renders all of a readout's 256 texts once, for a presenter that shows the
// readout in the toolkit's stead: each face pieced together from two of 16, which it
// checks against every one of the 256.
#pragma once

#include <QImage>
#include <functional>
#include <optional>

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QStaticText>

namespace kemro {

class Readout : public QLabel {
    Q_OBJECT
public:
    explicit Readout(const QString& text, QWidget* parent = nullptr);

    struct Faces {
        QImage stack;   // 16 faces, one below the other: face k has both digits k
        int split = 0;  // columns before it from the high digit's face, from it the low one's
    };
    // The faces of the texts textOf(0) … textOf(255) (high digit × 16 + low digit), as
    // paintEvent() paints them; none where they cannot be pieced together.
    std::optional<Faces> RenderFaces(const std::function<QString(int)>& textOf) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Laid out for m_font; at most kCacheLimit texts, then it starts again.
    static constexpr qsizetype kCacheLimit = 1024;
    QHash<QString, QStaticText> m_laidOut;
    QFont m_font;
};

}  // namespace kemro
