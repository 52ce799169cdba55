#pragma once

#include <QLabel>

namespace kestrova {

// A one-line label that gives way when the window is narrow: the text is cut with "…" instead of
// widening the window. text() stays whole; the caller puts it in the tooltip.
class ElidedLabel final : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;
    // The text as painted at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A picture (or the current frame of its movie) drawn as large as the label allows while keeping
// its proportions: the header banner, which shrinks on small screens rather than being cut.
class AspectPicture final : public QLabel
{
public:
    AspectPicture(QSize natural, QWidget* parent = nullptr);
    QSize sizeHint() const override { return m_natural; }
    QSize minimumSizeHint() const override;
    // Where the picture is drawn inside the label.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap frame() const;
    QSize m_natural;
};

} // namespace kestrova
