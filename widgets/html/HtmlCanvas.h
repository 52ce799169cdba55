#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <optional>

namespace kestrova {

// Text flags that travel with the painter while a document is measured or drawn.
enum HtmlTextFlag : quint32 {
    TextRtlReading = 0x80u,
    TextSuperscript = 0x80000000u,
    TextSubscript = 0x40000000u,
};

// A painter plus the text flags the renderer needs; the painter's font, pen and brush are the styling.
class HtmlCanvas
{
public:
    explicit HtmlCanvas(QPainter& painter, quint32 textFlags = 0);

    QPainter& painter() const { return m_painter; }
    quint32 textFlags() const { return m_textFlags; }
    void setTextFlags(quint32 flags) { m_textFlags = flags; }
    bool hasFlag(HtmlTextFlag flag) const { return (m_textFlags & flag) != 0; }
    void setFlag(HtmlTextFlag flag, bool on);

    bool rightToLeft() const { return hasFlag(TextRtlReading); }
    void setRightToLeft(bool on);

    // Font size in whole points, also when the font was given in pixels.
    int fontPointSize() const;
    void setFontPointSize(int points);

    QFontMetrics metrics() const;
    QSize textExtent(const QString& text) const;

    // Set when a delayed element stops the rest of the document from being drawn this time.
    bool halted() const { return m_halted; }
    void setHalted(bool halted) { m_halted = halted; }

private:
    int dpiY() const;

    QPainter& m_painter;
    quint32 m_textFlags = 0;
    bool m_halted = false;
};

// Saves the painter state and the text flags on creation and puts them back on destruction,
// so that an element's styling stays inside its own subtree.
class TCanvasRecall
{
public:
    explicit TCanvasRecall(HtmlCanvas& canvas);
    ~TCanvasRecall();
    TCanvasRecall(const TCanvasRecall&) = delete;
    TCanvasRecall& operator=(const TCanvasRecall&) = delete;

private:
    void Store();
    void Retrieve();

    HtmlCanvas& m_canvas;
    quint32 m_flags = 0;
};

// "#RRGGBB", "#RGB" or a colour name (case-insensitive, with or without the "cl" prefix).
// Answers nothing when the text cannot be read, so the caller keeps its colour.
std::optional<QColor> parseHtmlColor(const QString& text);

} // namespace kestrova
