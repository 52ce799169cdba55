#pragma once

#include "widgets/html/HtmlCanvas.h"
#include "widgets/html/SimpleLinks.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kestrova {

class TSimpleHTML;

// A node of a parsed one-line HTML text: an element (upper-case tag name) or a text run (no tag name).
class TSimpleHTMLNode
{
public:
    TSimpleHTMLNode(TSimpleHTMLNode* parent, const QString& tagName);
    virtual ~TSimpleHTMLNode();
    TSimpleHTMLNode(const TSimpleHTMLNode&) = delete;
    TSimpleHTMLNode& operator=(const TSimpleHTMLNode&) = delete;

    TSimpleHTMLNode* AddChild(const QString& tagName);
    void RemoveChild(int index);
    void RemoveAllChildren();
    TSimpleHTMLNode* GetChildren(int index) const { return m_children.at(size_t(index)).get(); }
    int ChildCount() const { return int(m_children.size()); }
    bool HasChildren() const { return !m_children.empty(); }

    bool HasAttribute(const QString& name) const;
    // Value of the attribute, empty when absent; names match without regard to case.
    QString GetAttributes(const QString& name) const;
    void SetAttribute(const QString& name, const QString& value);
    int AttributeCount() const { return int(m_attributes.size()); }

    TSimpleHTMLNode* Parent() const { return m_parent; }
    const QString& TagName() const { return m_tagName; }
    const QString& Text() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }
    // Position within the parent, -1 for the root.
    int Index() const;
    // The root of the tree (the root answers itself).
    TSimpleHTMLNode* Document();

    // Size of the node in the canvas's current font, after the node's own styling.
    QSize Extend(HtmlCanvas& canvas);
    void Draw(HtmlCanvas& canvas, QRect rect);
    // Adds the link areas of this subtree, moving the left (or, right to left, the right) edge of
    // `rect` past what was walked. Answers the number of links added.
    int CollectLinks(HtmlCanvas& canvas, QRect& rect, TSimpleLinks& links);

private:
    void applyStyle(HtmlCanvas& canvas) const;
    QSize extendInside(HtmlCanvas& canvas);
    const QImage* image();
    QSize imageSize(const QImage* picture) const;

    TSimpleHTMLNode* m_parent = nullptr;
    QString m_tagName;
    QString m_text;
    std::vector<std::unique_ptr<TSimpleHTMLNode>> m_children;
    std::vector<std::pair<QString, QString>> m_attributes;
};

// The parsed document: the root node, tag name "HTML". Parse errors never throw; `Parsed()` tells
// whether the whole text was read, and the tree built so far is kept and rendered either way.
class TSimpleHTML : public TSimpleHTMLNode
{
public:
    // Supplies the picture for an image source; asked once per source.
    using GetImageHandler = std::function<void(const QString& uri, QImage& image)>;

    explicit TSimpleHTML(const QString& text);
    ~TSimpleHTML() override;

    bool Parsed() const { return m_parsed; }

    int CollectLinks(HtmlCanvas& canvas, QRect rect, TSimpleLinks& links);

    void setOnGetImage(GetImageHandler handler) { m_onGetImage = std::move(handler); }
    // The cached picture for a source, requested on first use (null image when none was found).
    const QImage& imageFor(const QString& source);
    int cachedImageCount() const { return int(m_images.size()); }

    // A DUR element holds back the rest of the drawing for a while without blocking the thread:
    // the first draw stops there, and `onDelayedContent` asks the owner to draw again later.
    void setDelayedContentHandler(std::function<void()> handler) { m_onDelayedContent = std::move(handler); }
    void setDelay(int milliseconds) { m_delayMs = milliseconds; }
    int delay() const { return m_delayMs; }
    bool delayedContentReady(const TSimpleHTMLNode* node) const { return m_delayDone.count(node) > 0; }
    void requestDelayedContent(const TSimpleHTMLNode* node);

private:
    void parse(const QString& text);

    bool m_parsed = false;
    QMap<QString, QImage> m_images;
    GetImageHandler m_onGetImage;
    std::function<void()> m_onDelayedContent;
    int m_delayMs = 500;
    std::set<const TSimpleHTMLNode*> m_delayPending;
    std::set<const TSimpleHTMLNode*> m_delayDone;
    std::unique_ptr<QObject> m_timerContext;
};

// Decodes a reference name (the text between "&" and ";"): one of the 60 named references, or "#"
// followed by decimal digits (kept in 16 bits; 0 is unknown). Answers nothing for an unknown name.
std::optional<QChar> decodeHtmlReference(QStringView name);

} // namespace kestrova
