/*
 * Parses a one-line HTML-like text into a tree of nodes, then measures, draws and maps the links
 * of that tree on an HtmlCanvas. The TSimpleHTML constructor runs a single-pass parser that turns
 * tags into element nodes and text into runs, decoding character references as it goes and
 * stopping quietly at the first malformed spot. Extend, Draw and CollectLinks each walk the tree
 * recursively and lay children side by side along one line. Each node saves the canvas with
 * TCanvasRecall and applies its own tag's styling, so that styling reaches only its descendants.
 * The root document caches pictures per source and runs the timers behind DUR elements.
 */
#include "SimpleHtml.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>

namespace kestrova {

namespace {

// One entry of the named-reference table: the name as written between "&" and ";", and the UTF-16
// code it stands for.
struct NamedReference
{
    const char* name;
    char16_t code;
};

// HTML 4 code points; names match case-sensitively ("dagger" and "Dagger" differ).
constexpr NamedReference kNamedReferences[] = {
    {"nbsp", 160},    {"copy", 169},    {"reg", 174},     {"trade", 8482}, {"sup1", 185},    {"sup2", 178},
    {"sup3", 179},    {"quot", 34},     {"amp", 38},      {"lt", 60},      {"gt", 62},       {"ndash", 8211},
    {"mdash", 8212},  {"lsquo", 8216},  {"rsquo", 8217},  {"ldquo", 8220}, {"rdquo", 8221},  {"bull", 8226},
    {"dagger", 8224}, {"Dagger", 8225}, {"prime", 8242},  {"Prime", 8243}, {"lsaquo", 8249}, {"rsaquo", 8250},
    {"tilde", 732},   {"circ", 710},    {"spades", 9824}, {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830},
    {"loz", 9674},    {"larr", 8592},   {"rarr", 8594},   {"uarr", 8593},  {"darr", 8595},   {"harr", 8596},
    {"not", 172},     {"frac14", 188},  {"frac12", 189},  {"frac34", 190}, {"plusmn", 177},  {"laquo", 171},
    {"raquo", 187},   {"deg", 176},     {"ordf", 170},    {"ordm", 186},   {"iexcl", 161},   {"iquest", 191},
    {"euro", 8364},   {"cent", 162},    {"pound", 163},   {"yen", 165},    {"curren", 164},  {"sect", 167},
    {"para", 182},    {"macr", 175},    {"middot", 183},  {"micro", 181},  {"times", 215},   {"divide", 247},
};
// Keeps the table in step with the count of named references promised where decodeHtmlReference is
// declared.
static_assert(std::size(kNamedReferences) == 60);

// Deepest element nesting a document may have; measuring and drawing recurse once per level.
constexpr int kMaxNesting = 200;

// Separates tag parts and ends an unquoted attribute value; other Unicode spaces count as ordinary
// characters.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Only ASCII letters and digits make up tag and attribute names, so a name such as "data-x" ends
// at "-"; the parser then meets a character it cannot read and stops.
bool isNameChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// Replaces every "&name;" in an attribute value; unknown references are dropped whole.
QString decodeAttributeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    qsizetype i = 0;
    while (i < value.size()) {
        const QChar c = value[i];
        if (c == u'&') {
            // The reference runs to the next ";" anywhere in the value; an "&" with no later ";"
            // is kept as a plain character.
            const qsizetype semi = value.indexOf(u';', i + 1);
            if (semi >= 0) {
                // Unlike in text content, an unknown reference here is dropped together with its
                // "&" and ";": "a&zz;b" becomes "ab".
                if (auto decoded = decodeHtmlReference(QStringView(value).mid(i + 1, semi - i - 1)))
                    out += *decoded;
                i = semi + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Reads a whole number after trimming; text that is not entirely a number, such as "12px", counts
// as 0.
int intOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Top edge of a line box of the given height inside `rect`: superscript sticks to the top,
// subscript to the bottom, and anything else is centred, e.g. top 0, height 20 and text height 14
// give (0 + 0 + 20 - 14) / 2 = 3.
int textTop(const HtmlCanvas& canvas, const QRect& rect, int height)
{
    if (canvas.hasFlag(TextSuperscript))
        return rect.top();
    if (canvas.hasFlag(TextSubscript))
        return rect.top() + rect.height() - height;
    return (rect.top() + rect.top() + rect.height() - height) / 2;
}

// Consumes `width` from the reading-start side of `rect` so the next sibling lands after this one:
// left to right the left edge moves right, right to left the right edge moves left.
void advance(const HtmlCanvas& canvas, QRect& rect, int width)
{
    if (canvas.rightToLeft())
        rect.setRight(rect.right() - width);
    else
        rect.setLeft(rect.left() + width);
}

} // namespace

std::optional<QChar> decodeHtmlReference(QStringView name)
{
    // Only the decimal "#" form is read, with no hex form; the value wraps in 16 bits step by
    // step, so "#65601" gives code 65601 - 65536 = 65.
    if (name.startsWith(u'#')) {
        if (name.size() < 2)
            return std::nullopt;
        quint16 value = 0;
        for (QChar c : name.mid(1)) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = quint16(value * 10 + (c.unicode() - u'0'));
        }
        // A result of 0 counts as unknown, including one reached by wrapping, such as "#65536".
        if (value == 0)
            return std::nullopt;
        return QChar(value);
    }
    // Named lookup is a linear scan over the 60 entries, with an exact, case-sensitive match.
    for (const auto& ref : kNamedReferences)
        if (name == QLatin1String(ref.name))
            return QChar(ref.code);
    return std::nullopt;
}

TSimpleHTMLNode::TSimpleHTMLNode(TSimpleHTMLNode* parent, const QString& tagName)
    : m_parent(parent), m_tagName(tagName)
{
}

TSimpleHTMLNode::~TSimpleHTMLNode() = default;

// The node owns its children; the returned pointer stays usable until that child is removed or
// this node is destroyed.
TSimpleHTMLNode* TSimpleHTMLNode::AddChild(const QString& tagName)
{
    m_children.push_back(std::make_unique<TSimpleHTMLNode>(this, tagName));
    return m_children.back().get();
}

// An index out of range is ignored; removing a child destroys it with its whole subtree.
void TSimpleHTMLNode::RemoveChild(int index)
{
    if (index >= 0 && index < ChildCount())
        m_children.erase(m_children.begin() + index);
}

void TSimpleHTMLNode::RemoveAllChildren()
{
    m_children.clear();
}

bool TSimpleHTMLNode::HasAttribute(const QString& name) const
{
    return std::any_of(m_attributes.begin(), m_attributes.end(), [&](const auto& attribute) {
        return attribute.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QString TSimpleHTMLNode::GetAttributes(const QString& name) const
{
    for (const auto& [key, value] : m_attributes)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The first attribute whose name matches without regard to case gets the new value and keeps its
// name as first written, so in "<FONT color=red COLOR=blue>" one attribute "color" ends up as
// "blue".
void TSimpleHTMLNode::SetAttribute(const QString& name, const QString& value)
{
    for (auto& attribute : m_attributes)
        if (attribute.first.compare(name, Qt::CaseInsensitive) == 0) {
            attribute.second = value;
            return;
        }
    m_attributes.emplace_back(name, value);
}

int TSimpleHTMLNode::Index() const
{
    if (!m_parent)
        return -1;
    for (int i = 0; i < m_parent->ChildCount(); ++i)
        if (m_parent->GetChildren(i) == this)
            return i;
    return -1;
}

// Walks up one parent per level until it reaches a node without a parent.
TSimpleHTMLNode* TSimpleHTMLNode::Document()
{
    return m_parent ? m_parent->Document() : this;
}

// Changes the canvas in place; every caller wraps this in a TCanvasRecall so the change ends with
// the subtree. A DIR value other than RTL or LTR keeps the inherited direction.
void TSimpleHTMLNode::applyStyle(HtmlCanvas& canvas) const
{
    if (HasAttribute(QStringLiteral("DIR"))) {
        const QString dir = GetAttributes(QStringLiteral("DIR"));
        if (dir.compare(QLatin1String("RTL"), Qt::CaseInsensitive) == 0)
            canvas.setRightToLeft(true);
        else if (dir.compare(QLatin1String("LTR"), Qt::CaseInsensitive) == 0)
            canvas.setRightToLeft(false);
    }
    // Text runs have no tag name and bring no styling of their own.
    if (m_tagName.isEmpty())
        return;

    QPainter& painter = canvas.painter();
    // The painter hands out its font by value, so each change copies the font, edits the copy and
    // sets it back.
    auto changeFont = [&](auto change) {
        QFont font = painter.font();
        change(font);
        painter.setFont(font);
    };

    if (m_tagName == u"FONT") {
        if (HasAttribute(QStringLiteral("FACE")))
            changeFont([&](QFont& font) { font.setFamilies({GetAttributes(QStringLiteral("FACE"))}); });
        if (HasAttribute(QStringLiteral("SIZE"))) {
            const QString size = GetAttributes(QStringLiteral("SIZE")).trimmed();
            // A signed SIZE is relative in points: with an 11 pt font "+2" gives 13 and "-3" gives
            // 8, and a sign followed by non-digits changes nothing. An unsigned size is an
            // absolute point size and is ignored when it is not a number.
            if (size.startsWith(u'+') || size.startsWith(u'-')) {
                const int delta = intOrZero(size.mid(1));
                canvas.setFontPointSize(canvas.fontPointSize() + (size.startsWith(u'-') ? -delta : delta));
            } else {
                bool ok = false;
                const int points = size.toInt(&ok);
                if (ok)
                    canvas.setFontPointSize(points);
            }
        }
        // A COLOR or BGCOLOR that cannot be read keeps the inherited pen or brush; BGCOLOR shows
        // because text runs fill their box with the current brush.
        if (auto color = parseHtmlColor(GetAttributes(QStringLiteral("COLOR"))))
            painter.setPen(*color);
        if (auto color = parseHtmlColor(GetAttributes(QStringLiteral("BGCOLOR"))))
            painter.setBrush(*color);
    } else if (m_tagName == u"B" || m_tagName == u"STRONG") {
        changeFont([](QFont& font) { font.setBold(true); });
    } else if (m_tagName == u"I") {
        changeFont([](QFont& font) { font.setItalic(true); });
    } else if (m_tagName == u"U") {
        changeFont([](QFont& font) { font.setUnderline(true); });
    } else if (m_tagName == u"S" || m_tagName == u"STRIKE") {
        changeFont([](QFont& font) { font.setStrikeOut(true); });
    } else if (m_tagName == u"SUP") {
        // SUP rounds 70 % of the size, while SUB, SMALL and BIG drop the fraction: at 11 pt SUP
        // gives qRound(7.7) = 8 and SUB gives 770 / 100 = 7; at 12 pt SMALL gives 9 and BIG gives
        // 15.
        canvas.setFontPointSize(qRound(canvas.fontPointSize() * 70 / 100.0));
        canvas.setFlag(TextSuperscript, true);
    } else if (m_tagName == u"SUB") {
        canvas.setFontPointSize(canvas.fontPointSize() * 70 / 100);
        canvas.setFlag(TextSubscript, true);
    } else if (m_tagName == u"SMALL") {
        canvas.setFontPointSize(canvas.fontPointSize() * 75 / 100);
    } else if (m_tagName == u"BIG") {
        canvas.setFontPointSize(canvas.fontPointSize() * 125 / 100);
    }
}

// Pictures come from the root's cache, so a node without SRC, or in a tree whose root is not a
// TSimpleHTML, has none.
const QImage* TSimpleHTMLNode::image()
{
    auto* document = dynamic_cast<TSimpleHTML*>(Document());
    if (!document || !HasAttribute(QStringLiteral("SRC")))
        return nullptr;
    return &document->imageFor(GetAttributes(QStringLiteral("SRC")));
}

// WIDTH and HEIGHT override the picture's own size separately, so either may be given alone; a
// non-numeric or negative value gives 0, and with neither picture nor attribute that side is 0.
QSize TSimpleHTMLNode::imageSize(const QImage* picture) const
{
    const int width = HasAttribute(QStringLiteral("WIDTH"))
                          ? intOrZero(GetAttributes(QStringLiteral("WIDTH")))
                      : picture ? picture->width()
                                : 0;
    const int height = HasAttribute(QStringLiteral("HEIGHT"))
                           ? intOrZero(GetAttributes(QStringLiteral("HEIGHT")))
                       : picture ? picture->height()
                                 : 0;
    return {std::max(0, width), std::max(0, height)};
}

QSize TSimpleHTMLNode::Extend(HtmlCanvas& canvas)
{
    // The recall is taken before the styling, so the font and flags are back for the next sibling
    // once this size is known.
    TCanvasRecall recall(canvas);
    applyStyle(canvas);
    return extendInside(canvas);
}

QSize TSimpleHTMLNode::extendInside(HtmlCanvas& canvas)
{
    // Children sit on one line: their widths add up and the tallest sets the height, so runs of
    // 30x14 and 20x18 give 50x18.
    if (HasChildren()) {
        QSize total(0, 0);
        for (const auto& child : m_children) {
            const QSize size = child->Extend(canvas);
            total.rwidth() += size.width();
            total.rheight() = std::max(total.height(), size.height());
        }
        return total;
    }
    if (m_tagName == u"IMG") {
        const QSize size = imageSize(image());
        // HSPACE and VSPACE pad an image on both sides, so HSPACE 3 widens it by 6.
        return {size.width() + 2 * intOrZero(GetAttributes(QStringLiteral("HSPACE"))),
                size.height() + 2 * intOrZero(GetAttributes(QStringLiteral("VSPACE")))};
    }
    return canvas.textExtent(m_text);
}

void TSimpleHTMLNode::Draw(HtmlCanvas& canvas, QRect rect)
{
    // Once a DUR element has halted the canvas, every later node returns at once, so nothing after
    // it in document order is drawn this time.
    if (canvas.halted())
        return;
    TCanvasRecall recall(canvas);
    applyStyle(canvas);

    // A DUR element not yet released starts its timer, only once per node, and halts. After the
    // timer has fired, the element draws its contents like any other.
    if (m_tagName == u"DUR") {
        auto* document = dynamic_cast<TSimpleHTML*>(Document());
        if (document && !document->delayedContentReady(this)) {
            document->requestDelayedContent(this);
            canvas.setHalted(true);
            return;
        }
    }

    QPainter& painter = canvas.painter();
    if (HasChildren()) {
        for (const auto& child : m_children) {
            if (canvas.halted())
                return;
            child->Draw(canvas, rect);
            // The child is measured after it is drawn; Extend applies the child's own styling
            // inside its own recall, so the width matches what was drawn.
            advance(canvas, rect, child->Extend(canvas).width());
        }
        return;
    }
    if (m_tagName == u"IMG") {
        const QImage* picture = image();
        const QSize size = imageSize(picture);
        const int hspace = intOrZero(GetAttributes(QStringLiteral("HSPACE")));
        const int vspace = intOrZero(GetAttributes(QStringLiteral("VSPACE")));
        // Right to left, the image sits against the right edge of what is left of `rect`, with
        // HSPACE kept from that edge.
        const int x =
            canvas.rightToLeft() ? rect.left() + rect.width() - size.width() - hspace : rect.left() + hspace;
        int y = (rect.top() + rect.top() + rect.height() - size.height()) / 2;
        if (canvas.hasFlag(TextSuperscript))
            y = rect.top() + vspace;
        else if (canvas.hasFlag(TextSubscript))
            y = rect.top() + rect.height() - size.height() - vspace;
        // A missing or unreadable picture still keeps its laid-out box; only the painting is
        // skipped.
        if (picture && !picture->isNull() && !size.isEmpty())
            painter.drawImage(QRect(QPoint(x, y), size), *picture);
        return;
    }
    if (m_text.isEmpty())
        return;
    const QSize size = canvas.textExtent(m_text);
    const bool rtl = canvas.rightToLeft();
    // Text is drawn at its measured size against the reading-start edge of the remaining rect, at
    // the height textTop gives, the same placement CollectLinks uses for link areas.
    const QRect box(rtl ? rect.left() + rect.width() - size.width() : rect.left(),
                    textTop(canvas, rect, size.height()), size.width(), size.height());
    if (painter.brush().style() != Qt::NoBrush)
        painter.fillRect(box, painter.brush());
    // TextDontClip lets glyphs overhang the measured box, and the forced direction keeps the run
    // in the canvas's reading order.
    const int flags = Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine |
                      Qt::TextDontClip | (rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    painter.drawText(box, flags, m_text);
}

// Walks with the same styling and advancing as Draw but paints nothing, so the link areas line up
// with the drawn text.
int TSimpleHTMLNode::CollectLinks(HtmlCanvas& canvas, QRect& rect, TSimpleLinks& links)
{
    TCanvasRecall recall(canvas);
    applyStyle(canvas);

    // An anchor with HREF records all of its content as one rectangle and is not walked further,
    // so an anchor nested in it gets no area; it counts as one link.
    if (m_tagName == u"A" && HasAttribute(QStringLiteral("HREF"))) {
        const QSize size = extendInside(canvas);
        // Right to left the link is drawn against the right edge, so its area must be there too.
        const int x = canvas.rightToLeft() ? rect.left() + rect.width() - size.width() : rect.left();
        links.Add(GetAttributes(QStringLiteral("HREF")),
                  QRect(x, textTop(canvas, rect, size.height()), size.width(), size.height()));
        advance(canvas, rect, size.width());
        return 1;
    }
    if (HasChildren()) {
        int found = 0;
        for (const auto& child : m_children)
            found += child->CollectLinks(canvas, rect, links);
        return found;
    }
    // A node with neither children nor a link only moves the rect on by its width.
    advance(canvas, rect, extendInside(canvas).width());
    return 0;
}

TSimpleHTML::TSimpleHTML(const QString& text)
    : TSimpleHTMLNode(nullptr, QStringLiteral("HTML")), m_timerContext(std::make_unique<QObject>())
{
    parse(text);
}

TSimpleHTML::~TSimpleHTML() = default;

int TSimpleHTML::CollectLinks(HtmlCanvas& canvas, QRect rect, TSimpleLinks& links)
{
    return TSimpleHTMLNode::CollectLinks(canvas, rect, links);
}

// Each source is looked up once, because the result is cached even when it is a null image. With
// no handler, only a path naming an existing file is read.
const QImage& TSimpleHTML::imageFor(const QString& source)
{
    auto it = m_images.find(source);
    if (it == m_images.end()) {
        QImage picture;
        if (m_onGetImage) {
            m_onGetImage(source, picture);
        } else if (QFileInfo(source).isFile()) {
            // An unreadable file leaves the picture empty; the box is still laid out.
            picture.load(source);
        }
        it = m_images.insert(source, picture);
    }
    return it.value();
}

void TSimpleHTML::requestDelayedContent(const TSimpleHTMLNode* node)
{
    // A node that is already waiting or already released is not timed again, so repeated draws
    // while it waits start a single timer.
    if (m_delayPending.count(node) || m_delayDone.count(node))
        return;
    m_delayPending.insert(node);
    // Qt skips the call when the context object is destroyed before the timeout, and
    // m_timerContext is destroyed along with the document.
    QTimer::singleShot(m_delayMs, m_timerContext.get(), [this, node] {
        // Moving the node to the done set is what lets the next Draw pass through it; the handler
        // only asks the owner to draw again.
        m_delayPending.erase(node);
        m_delayDone.insert(node);
        if (m_onDelayedContent)
            m_onDelayedContent();
    });
}

void TSimpleHTML::parse(const QString& s)
{
    // Every malformed spot ends parsing with a plain return, which leaves m_parsed false and keeps
    // the tree built so far.
    m_parsed = false;
    TSimpleHTMLNode* current = this;
    int depth = 0;
    QString pending;
    const qsizetype n = s.size();
    qsizetype i = 0;

    auto flush = [&](bool closing) {
        if (pending.isEmpty())
            return;
        if (!current->HasChildren() && closing)
            current->SetText(pending);
        else
            current->AddChild(QString())->SetText(pending);
        pending.clear();
    };
    auto skipBlanks = [&] {
        while (i < n && isBlank(s[i]))
            ++i;
    };
    auto readName = [&] {
        const qsizetype start = i;
        while (i < n && isNameChar(s[i]))
            ++i;
        return s.mid(start, i - start);
    };

    while (i < n) {
        const QChar c = s[i];
        // An unknown reference in text stays as written: only the "&" is taken literally here, and
        // the rest of "&zz;" then follows as ordinary text.
        if (c == u'&') {
            const qsizetype semi = s.indexOf(u';', i + 1);
            if (semi >= 0) {
                if (auto decoded = decodeHtmlReference(QStringView(s).mid(i + 1, semi - i - 1))) {
                    pending += *decoded;
                    i = semi + 1;
                    continue;
                }
            }
            pending += c;
            ++i;
            continue;
        }
        if (c != u'<') {
            pending += c;
            ++i;
            continue;
        }

        // A tag: the text before it goes to the tree first.
        ++i;
        if (QStringView(s).mid(i).startsWith(u"!--")) {
            // Text before a comment always becomes a run of its own; a comment without "-->" ends
            // parsing.
            flush(false);
            const qsizetype end = s.indexOf(QLatin1String("-->"), i + 3);
            if (end < 0)
                return;
            i = end + 3;
            continue;
        }
        skipBlanks();
        // Blanks may follow "<" and "/", so "< / b >" still closes a B element.
        const bool closing = i < n && s[i] == u'/';
        flush(closing);
        if (closing) {
            ++i;
            skipBlanks();
        }
        // Tag names are compared in upper case, so "<b>" and "</B>" match, and applyStyle tests
        // only upper-case names.
        const QString name = readName().toUpper();
        if (name.isEmpty())
            return;
        skipBlanks();

        if (closing) {
            // A closing tag must name the innermost open element; any other name, a missing ">" or
            // an attempt to close the root stops parsing.
            if (i >= n || s[i] != u'>' || name != current->TagName() || !current->Parent())
                return;
            ++i;
            current = current->Parent();
            --depth;
            continue;
        }

        std::vector<std::pair<QString, QString>> attributes;
        bool selfClosing = false;
        for (;;) {
            skipBlanks();
            if (i >= n)
                return;
            if (s[i] == u'>') {
                ++i;
                break;
            }
            if (s[i] == u'/') {
                if (i + 1 >= n || s[i + 1] != u'>')
                    return;
                i += 2;
                selfClosing = true;
                break;
            }
            const QString attributeName = readName();
            if (attributeName.isEmpty())
                return;
            skipBlanks();
            // An attribute without "=" is read but not stored, and so is one whose decoded value
            // is empty.
            if (i < n && s[i] == u'=') {
                ++i;
                while (i < n && (s[i] == u' ' || s[i] == u'\t'))
                    ++i;
                // Only spaces and tabs may follow "="; a value that would start at ">" or at the
                // end of the text stops parsing.
                if (i >= n || s[i] == u'>')
                    return;
                QString value;
                if (s[i] == u'"' || s[i] == u'\'') {
                    // A quoted value ends at the next copy of the same quote, so the other kind of
                    // quote may appear inside; with no closing quote, parsing stops.
                    const qsizetype close = s.indexOf(s[i], i + 1);
                    if (close < 0)
                        return;
                    value = s.mid(i + 1, close - i - 1);
                    i = close + 1;
                } else {
                    const qsizetype start = i;
                    while (i < n && !isBlank(s[i]) && s[i] != u'>')
                        ++i;
                    // An unquoted value that runs to the end of the text with no ">" after it
                    // stops parsing.
                    if (i >= n)
                        return;
                    value = s.mid(start, i - start);
                }
                value = decodeAttributeValue(value);
                if (!value.isEmpty())
                    attributes.emplace_back(attributeName, value);
            }
        }
        // Nesting beyond any sensible depth is refused before the tree gets too deep to walk.
        if (!selfClosing && depth >= kMaxNesting)
            return;
        // A self-closing element is added but never becomes the open element, so it takes no text
        // and does not count toward the depth.
        TSimpleHTMLNode* element = current->AddChild(name);
        for (const auto& [key, value] : attributes)
            element->SetAttribute(key, value);
        if (!selfClosing) {
            current = element;
            ++depth;
        }
    }

    // Text left at the end belongs to the innermost open element, also when that element was never
    // closed: the partial tree still draws it with that element's styling.
    flush(true);
    // The text counts as fully read only when every opened element was closed and the parser is
    // back at the root.
    m_parsed = current == this;
}

} // namespace kestrova
