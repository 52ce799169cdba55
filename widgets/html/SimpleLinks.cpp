/*
 * Hit-tests stored link areas in drawing order; the first area containing the point wins.
 */
#include "SimpleLinks.h"

namespace kestrova {

int TSimpleLinks::IndexOfLinkAt(int x, int y) const
{
    for (size_t i = 0; i < m_links.size(); ++i)
        if (m_links[i].region.contains(QPoint(x, y)))
            return int(i);
    return -1;
}

} // namespace kestrova
