#pragma once

// The catalogue in memory with a trigram index over each item's folded search text (code, OEM
// numbers, producer code, description, supplier), so that a substring search over every stock item
// touches only the items that share the query's rarest trigram. The catalogue does not change
// while the server runs; it is read once from the store.

#include "model/MemTable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace kestrova::server {

class CatalogueIndex
{
public:
    // `rows`: the stock list rows; `texts`: each row's folded search text, in the same order.
    CatalogueIndex(MemTable rows, std::vector<QString> texts);

    // Rows whose text contains every token (tokens already folded), at most `limit`, in catalogue
    // order; a copy of those rows in the list's columns.
    MemTable search(const QStringList& tokens, int limit) const;
    int size() const { return m_rows.rowCount(); }

private:
    static quint64 key(const QChar* p)
    {
        return quint64(p[0].unicode()) << 32 | quint64(p[1].unicode()) << 16 | p[2].unicode();
    }
    MemTable copyRows(const std::vector<int>& rows) const;

    MemTable m_rows;
    std::vector<QString> m_texts;
    QHash<quint64, std::vector<int>> m_postings;
};

} // namespace kestrova::server
