/*
 * Wraps a QPainter for drawing HTML-like text, adding a set of text flags alongside it. The
 * right-to-left flag is kept in step with the painter's layout direction. Font size is read and
 * set in points, with pixel-sized fonts converted through the device's vertical DPI. TCanvasRecall
 * saves painter state and flags on construction and restores both on destruction. parseHtmlColor
 * accepts #rrggbb, #rgb, colour names and "cl"-prefixed names.
 */
#include "HtmlCanvas.h"

#include <QPaintDevice>
#include <algorithm>
#include <cmath>

namespace kestrova {

HtmlCanvas::HtmlCanvas(QPainter& painter, quint32 textFlags) : m_painter(painter), m_textFlags(textFlags)
{
    // The painter's direction starts out matching the flags passed in.
    m_painter.setLayoutDirection(rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

void HtmlCanvas::setFlag(HtmlTextFlag flag, bool on)
{
    // The flag is cast to quint32 before inverting, so clearing one bit keeps every other bit.
    if (on)
        m_textFlags |= flag;
    else
        m_textFlags &= ~quint32(flag);
}

void HtmlCanvas::setRightToLeft(bool on)
{
    setFlag(TextRtlReading, on);
    // Setting TextRtlReading through setFlag alone would leave the painter's direction stale, so
    // both are changed here.
    m_painter.setLayoutDirection(on ? Qt::RightToLeft : Qt::LeftToRight);
}

int HtmlCanvas::dpiY() const
{
    const QPaintDevice* device = m_painter.device();
    // Falls back to 96 when there is no device or it reports no DPI.
    return device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
}

int HtmlCanvas::fontPointSize() const
{
    const QFont& font = m_painter.font();
    if (font.pointSizeF() > 0)
        return qRound(font.pointSizeF());
    // A pixel-sized font is converted to points: 16 px at 96 DPI gives 16 * 72 / 96 = 12. If
    // neither size is set, the result is 0.
    if (font.pixelSize() > 0)
        return qRound(font.pixelSize() * 72.0 / dpiY());
    return 0;
}

void HtmlCanvas::setFontPointSize(int points)
{
    QFont font = m_painter.font();
    // A font cannot shrink to nothing; a silly SIZE from the text must not break the drawing.
    font.setPointSize(std::max(1, points));
    m_painter.setFont(font);
}

QFontMetrics HtmlCanvas::metrics() const
{
    // Passing the device makes the metrics follow that device's DPI rather than the screen's.
    return QFontMetrics(m_painter.font(), m_painter.device());
}

QSize HtmlCanvas::textExtent(const QString& text) const
{
    // Empty text measures 0x0 rather than one line's height.
    if (text.isEmpty())
        return {0, 0};
    const QFontMetrics fm = metrics();
    return {fm.horizontalAdvance(text), fm.height()};
}

TCanvasRecall::TCanvasRecall(HtmlCanvas& canvas) : m_canvas(canvas)
{
    // Each guard pairs one painter save with one restore, so nested guards unwind in stack order.
    Store();
}

TCanvasRecall::~TCanvasRecall()
{
    Retrieve();
}

void TCanvasRecall::Store()
{
    m_canvas.painter().save();
    m_flags = m_canvas.textFlags();
}

void TCanvasRecall::Retrieve()
{
    m_canvas.painter().restore();
    m_canvas.setTextFlags(m_flags);
}

namespace {

// Returns -1 for any character that is not a hex digit, which the callers treat as a failed parse.
int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

std::optional<QColor> namedColor(const QString& name)
{
    // The desktop toolkit's own names that the web colour list does not have.
    static const struct
    {
        const char* name;
        QRgb rgb;
    } extras[] = {
        {"moneygreen", qRgb(0xC0, 0xDC, 0xC0)},
        {"skyblue", qRgb(0xA6, 0xCA, 0xF0)},
        {"cream", qRgb(0xFF, 0xFB, 0xF0)},
        {"medgray", qRgb(0xA0, 0xA0, 0xA4)},
    };
    // Name lookup ignores case, and the extra names are checked before the web colour list.
    const QString lower = name.toLower();
    for (const auto& extra : extras)
        if (lower == QLatin1String(extra.name))
            return QColor(extra.rgb);
    // Hex forms are turned away here, so only parseHtmlColor's own #rrggbb and #rgb rules accept
    // them.
    if (lower.isEmpty() || lower.startsWith(u'#'))
        return std::nullopt;
    const QColor color = QColor::fromString(lower);
    if (color.isValid())
        return color;
    return std::nullopt;
}

} // namespace

std::optional<QColor> parseHtmlColor(const QString& text)
{
    if (text.startsWith(u'#')) {
        int digits[6];
        // For example, "#1A2B3C" gives 1*16+10 = 26, 2*16+11 = 43 and 3*16+12 = 60.
        if (text.size() == 7) {
            for (int i = 0; i < 6; ++i)
                if ((digits[i] = hexDigit(text[i + 1])) < 0)
                    return std::nullopt;
            return QColor(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
        }
        if (text.size() == 4) {
            for (int i = 0; i < 3; ++i)
                if ((digits[i] = hexDigit(text[i + 1])) < 0)
                    return std::nullopt;
            // Each digit is repeated to fill a byte: "#F80" gives 255, 136 and 0.
            return QColor(digits[0] * 17, digits[1] * 17, digits[2] * 17);
        }
        // Any other length after '#' fails. Hex text is checked before trimming, so a leading
        // space sends it down the name path instead.
        return std::nullopt;
    }
    const QString name = text.trimmed();
    if (auto color = namedColor(name))
        return color;
    // Toolkit spellings: "clNavy", "clWebOrange".
    if (name.startsWith(QLatin1String("cl"), Qt::CaseInsensitive)) {
        QString rest = name.mid(2);
        if (rest.startsWith(QLatin1String("web"), Qt::CaseInsensitive))
            if (auto color = namedColor(rest.mid(3)))
                return color;
        return namedColor(rest);
    }
    return std::nullopt;
}

} // namespace kestrova
