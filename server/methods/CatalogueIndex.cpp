#include "server/methods/CatalogueIndex.h"

#include "remote/TableCodec.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kestrova::server {

namespace {

// Tokens are short: copying them in fixed blocks (which may run past a token's end into room that is
// there) costs less than a memcpy call of each one's length.
constexpr size_t kCopyBlock = 16;

inline char* copyToken(char* w, const char* p, size_t n)
{
    size_t i = 0;
    do {
        std::memcpy(w + i, p + i, kCopyBlock);
        i += kCopyBlock;
    } while (i < n);
    return w + n;
}

} // namespace

CatalogueIndex::CatalogueIndex(MemTable rows, std::vector<QString> texts)
    : m_rows(std::move(rows)), m_texts(std::move(texts))
{
    for (int r = 0; r < int(m_texts.size()); ++r) {
        const QString& text = m_texts[size_t(r)];
        for (qsizetype i = 0; i + 3 <= text.size(); ++i) {
            std::vector<int>& list = m_postings[key(text.constData() + i)];
            if (list.empty() || list.back() != r) // each row once per trigram, ascending
                list.push_back(r);
        }
    }
    encodeCells(m_rows);
}

void CatalogueIndex::encodeCells(const MemTable& encoded)
{
    const int columns = m_rows.columnCount();
    const size_t rows = size_t(m_rows.rowCount());
    if (encoded.columnCount() != columns || encoded.rowCount() != m_rows.rowCount())
        throw std::invalid_argument("CatalogueIndex::encodeCells: not the list's shape");
    for (int c = 0; c < columns; ++c)
        if (encoded.columnType(c) != m_rows.columnType(c) || encoded.columnName(c) != m_rows.columnName(c))
            throw std::invalid_argument("CatalogueIndex::encodeCells: not the list's columns");
    m_cells.clear();
    m_cellStart.clear();
    m_fixedDescription.clear();
    m_valuesKey.clear();
    m_cellStart.reserve(rows * size_t(columns) + 1);
    m_textSize.assign(rows * size_t(columns), 0);
    for (size_t r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            m_cellStart.push_back(size_t(m_cells.size()));
            wire::encodeCell(m_cells, encoded, int(r), c);
            m_cells += ','; // each token carries its separator
            if (encoded.columnType(c) == FieldType::Text && !encoded.nullColumn(c)[r])
                m_textSize[r * size_t(columns) + size_t(c)] =
                    quint32(wire::textCellSize(encoded.textColumn(c).utf8(r)));
        }
    }
    m_cellStart.push_back(size_t(m_cells.size()));
    m_cells.append(kCopyBlock, '\0'); // the last token is copied in whole blocks too
    m_cells.squeeze();

    // Descriptions of the other types do not depend on the rows.
    for (int c = 0; c < columns; ++c) {
        QByteArray description;
        if (m_rows.columnType(c) != FieldType::Text)
            wire::encodeColumnDescription(description, m_rows.columnName(c), m_rows.columnType(c), c,
                                          wire::columnDescriptionSize(m_rows, c));
        m_fixedDescription.push_back(description);
        QByteArray valuesKey = ",";
        wire::encodeColumnKey(valuesKey, m_rows.columnName(c));
        valuesKey += '[';
        m_valuesKey.push_back(valuesKey);
    }
}

std::vector<int> CatalogueIndex::find(const QStringList& tokens, int limit) const
{
    // Every trigram of every token occurs in a hit: walk the shortest posting list and look each row
    // up in the others (all ascending). A three-letter token is then certainly contained; longer ones
    // (trigrams in another order) and shorter ones are checked on the text itself.
    std::vector<int> hits;
    if (limit <= 0)
        return hits;
    std::vector<const std::vector<int>*> lists;
    bool check = false;
    for (const QString& token : tokens) {
        if (token.size() != 3)
            check = true;
        for (qsizetype i = 0; i + 3 <= token.size(); ++i) {
            const auto it = m_postings.constFind(key(token.constData() + i));
            if (it == m_postings.constEnd())
                return hits; // a trigram no item has
            lists.push_back(&*it);
        }
    }
    std::sort(lists.begin(), lists.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());

    auto containsAll = [&](int r) {
        const QString& text = m_texts[size_t(r)];
        for (const QString& token : tokens)
            if (!text.contains(token))
                return false;
        return true;
    };
    if (lists.empty()) { // only short words: look at every item
        for (int r = 0; r < int(m_texts.size()) && int(hits.size()) < limit; ++r)
            if (containsAll(r))
                hits.push_back(r);
        return hits;
    }
    std::vector<size_t> at(lists.size(), 0);
    for (const int r : *lists[0]) {
        bool inAll = true;
        for (size_t k = 1; k < lists.size() && inAll; ++k) {
            const std::vector<int>& list = *lists[k];
            size_t& p = at[k];
            if (p < list.size() && list[p] < r) { // gallop, then halve
                size_t step = 1;
                while (p + step < list.size() && list[p + step] < r)
                    step *= 2;
                const auto from = list.begin() + qsizetype(p + step / 2);
                const auto to = list.begin() + qsizetype(std::min(list.size(), p + step + 1));
                p = size_t(std::lower_bound(from, to, r) - list.begin());
            }
            if (p == list.size())
                return hits; // this list has no more rows: neither has the answer
            inAll = list[p] == r;
        }
        if (!inAll || (check && !containsAll(r)))
            continue;
        hits.push_back(r);
        if (int(hits.size()) >= limit)
            break;
    }
    return hits;
}

MemTable CatalogueIndex::rows(const std::vector<int>& rows, const QStringList& columns) const
{
    // Column by column straight into the vectors: no per-cell conversion, texts stay UTF-8.
    std::vector<int> from;
    QList<ColumnDef> defs;
    for (int c = 0; c < m_rows.columnCount(); ++c) {
        if (!columns.isEmpty() && !columns.contains(m_rows.columnName(c), Qt::CaseInsensitive))
            continue;
        from.push_back(c);
        defs.append({m_rows.columnName(c), m_rows.columnType(c)});
    }
    MemTable out;
    out.setColumns(defs);
    for (int to = 0; to < int(from.size()); ++to) {
        const int c = from[size_t(to)];
        std::vector<quint8>& nulls = out.nullColumn(to);
        nulls.reserve(rows.size());
        for (const int r : rows)
            nulls.push_back(m_rows.nullColumn(c)[size_t(r)]);
        switch (m_rows.columnType(c)) {
        case FieldType::Int32:
        case FieldType::Int64:
        case FieldType::Boolean: {
            std::vector<qint64>& values = out.intColumn(to);
            values.reserve(rows.size());
            for (const int r : rows)
                values.push_back(m_rows.intColumn(c)[size_t(r)]);
            break;
        }
        case FieldType::Double:
        case FieldType::Currency:
        case FieldType::DateTime: {
            std::vector<double>& values = out.doubleColumn(to);
            values.reserve(rows.size());
            for (const int r : rows)
                values.push_back(m_rows.doubleColumn(c)[size_t(r)]);
            break;
        }
        case FieldType::Text: {
            TextColumn& values = out.textColumn(to);
            values.reserve(rows.size());
            for (const int r : rows)
                values.pushUtf8(m_rows.textColumn(c).utf8(size_t(r)));
            break;
        }
        case FieldType::Bytes: {
            std::vector<QByteArray>& values = out.bytesColumn(to);
            for (const int r : rows)
                values.push_back(m_rows.bytesColumn(c)[size_t(r)]);
            break;
        }
        }
    }
    out.setRowCountUnchecked(int(rows.size()));
    out.first();
    return out;
}

void CatalogueIndex::encodeRows(QByteArray& out, const std::vector<int>& rows, const MemTable& overrides,
                                const std::vector<int>& overridden, const QStringList& overrideColumns) const
{
    const int columns = m_rows.columnCount();
    if (overrides.rowCount() != int(overridden.size()))
        throw std::invalid_argument("CatalogueIndex::encodeRows: one override row per overridden row");
    for (size_t i = 0; i < overridden.size(); ++i)
        if (overridden[i] < 0 || size_t(overridden[i]) >= rows.size() ||
            (i > 0 && overridden[i] <= overridden[i - 1]))
            throw std::invalid_argument("CatalogueIndex::encodeRows: overridden rows out of order");
    // Each overridden column's cells, encoded now, one token each with its separator.
    struct Override
    {
        int column = -1;
        QByteArray tokens;
        std::vector<qsizetype> ends;
    };
    std::vector<Override> override(static_cast<size_t>(columns));
    for (int oc = 0; oc < overrides.columnCount() && !overridden.empty(); ++oc) {
        const QString& name = overrides.columnName(oc);
        if (!overrideColumns.isEmpty() && !overrideColumns.contains(name, Qt::CaseInsensitive))
            continue;
        const int c = m_rows.columnIndex(name);
        if (c < 0)
            continue;
        if (overrides.columnType(oc) != m_rows.columnType(c))
            throw std::invalid_argument("CatalogueIndex::encodeRows: an override of another type");
        Override& o = override[size_t(c)];
        o.column = oc;
        for (int i = 0; i < overrides.rowCount(); ++i) {
            wire::encodeCell(o.tokens, overrides, i, oc);
            o.tokens += ',';
            o.ends.push_back(o.tokens.size());
        }
        o.tokens.append(kCopyBlock, '\0');
    }

    out += "{\"table\":[";
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            out += ',';
        if (m_rows.columnType(c) != FieldType::Text) {
            out += m_fixedDescription[size_t(c)];
            continue;
        }
        const Override& o = override[size_t(c)];
        int longest = 0;
        size_t next = 0; // the next overridden row
        for (size_t i = 0; i < rows.size(); ++i) {
            if (o.column >= 0 && next < overridden.size() && size_t(overridden[next]) == i) {
                if (!overrides.nullColumn(o.column)[next])
                    longest =
                        std::max(longest, wire::textCellSize(overrides.textColumn(o.column).utf8(next)));
                ++next;
                continue;
            }
            longest = std::max(longest, int(m_textSize[size_t(rows[i]) * size_t(columns) + size_t(c)]));
        }
        wire::encodeColumnDescription(out, m_rows.columnName(c), FieldType::Text, c, longest);
    }
    out += ']';

    // The values: room for every cell of the rows (each with its comma) and for the last block copy.
    size_t room = kCopyBlock + 1;
    for (const int r : rows)
        room += m_cellStart[size_t(r + 1) * size_t(columns)] - m_cellStart[size_t(r) * size_t(columns)];
    for (int c = 0; c < columns; ++c)
        room += size_t(m_valuesKey[size_t(c)].size() + override[size_t(c)].tokens.size()) + 1;
    const qsizetype start = out.size();
    out.resize(start + qsizetype(room));
    char* w = out.data() + start;
    const char* cells = m_cells.constData();
    const size_t* cellStart = m_cellStart.data();
    for (int c = 0; c < columns; ++c) {
        const QByteArray& key = m_valuesKey[size_t(c)];
        std::memcpy(w, key.constData(), size_t(key.size()));
        w += key.size();
        const Override& o = override[size_t(c)];
        if (o.column < 0) {
            for (const int r : rows) {
                const size_t k = size_t(r) * size_t(columns) + size_t(c);
                w = copyToken(w, cells + cellStart[k], cellStart[k + 1] - cellStart[k]);
            }
        } else {
            size_t next = 0;
            for (size_t i = 0; i < rows.size(); ++i) {
                if (next < overridden.size() && size_t(overridden[next]) == i) {
                    const qsizetype from = next ? o.ends[next - 1] : 0;
                    w = copyToken(w, o.tokens.constData() + from, size_t(o.ends[next] - from));
                    ++next;
                } else {
                    const size_t k = size_t(rows[i]) * size_t(columns) + size_t(c);
                    w = copyToken(w, cells + cellStart[k], cellStart[k + 1] - cellStart[k]);
                }
            }
        }
        if (!rows.empty())
            --w; // the last comma
        *w++ = ']';
    }
    *w++ = '}';
    out.resize(w - out.constData());
}

} // namespace kestrova::server
