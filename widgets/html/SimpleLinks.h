#pragma once

#include <QRect>
#include <QRegion>
#include <QString>
#include <vector>

namespace kestrova {

// Link areas of a drawn document: (link text, region) pairs in drawing order.
class TSimpleLinks
{
public:
    void Add(const QString& link, const QRect& rect) { m_links.push_back({link, QRegion(rect)}); }
    void Add(const QString& link, const QRegion& region) { m_links.push_back({link, region}); }
    // Index of the first area that contains the point, -1 when none does.
    int IndexOfLinkAt(int x, int y) const;
    QString GetLinks(int index) const { return m_links.at(size_t(index)).link; }
    QRegion GetRegions(int index) const { return m_links.at(size_t(index)).region; }
    QRect GetBounds(int index) const { return m_links.at(size_t(index)).region.boundingRect(); }
    int Count() const { return int(m_links.size()); }
    void Clear() { m_links.clear(); }

private:
    struct Entry
    {
        QString link;
        QRegion region;
    };
    std::vector<Entry> m_links;
};

} // namespace kestrova
