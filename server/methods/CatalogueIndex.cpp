/*
 * Builds a trigram posting index over each list row's search text, plus each row's code list, and
 * encodes every cell once as a JSON token (with its comma) into one word-aligned block per row.
 * find intersects the posting lists of the query's trigrams, checks the text itself where trigrams
 * cannot prove a match, and orders the hits by rank. rows copies chosen rows column by column.
 * encodeRows first sums each column's byte length and longest text from the block headers, then
 * writes the column descriptions, then copies every cell into its column's precomputed place. A
 * CellVariant, or overrides given per call, substitutes other pre-encoded tokens for some columns
 * of some rows in that same assembly; the constructor calls encodeCells so blocks exist before any
 * answer.
 */
#include "server/methods/CatalogueIndex.h"

#include "protocol/TableCodec.h"
#include "server/storage/Schema.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kestrova::server {

namespace {

// Removes every space, hyphen and dot, so "AB-12.3" becomes "AB123"; the parameter is taken by
// value, so the caller's string is untouched.
QString compacted(QString s)
{
    return s.remove(u' ').remove(u'-').remove(u'.');
}

// Tokens are short: copying them in fixed blocks (which may run past a token's end into room that is
// there) costs less than a memcpy call of each one's length.
constexpr size_t kCopyBlock = 16;

// Copies whole 16-byte blocks, so it reads and writes up to 15 bytes beyond n, and at least one
// block even when n is zero; both source and destination must have that room. Returns w + n, the
// end of the real token.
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
    // Row numbers only grow, so comparing with the list's last entry keeps each posting list
    // ascending and without repeats; a text shorter than three characters adds its row to no list.
    for (int r = 0; r < int(m_texts.size()); ++r) {
        const QString& text = m_texts[size_t(r)];
        for (qsizetype i = 0; i + 3 <= text.size(); ++i) {
            std::vector<int>& list = m_postings[key(text.constData() + i)];
            if (list.empty() || list.back() != r) // each row once per trigram, ascending
                list.push_back(r);
        }
    }
    // One code list per row, filled from those of the named columns that exist and hold text; the
    // others are skipped.
    m_codes.resize(size_t(m_rows.rowCount()));
    for (const char* name : {"BARKOD", "OEM1", "OEM2", "OEM3", "OEM4", "URETICIKODU"}) {
        const int c = m_rows.columnIndex(QString::fromLatin1(name));
        if (c < 0 || m_rows.columnType(c) != FieldType::Text)
            continue;
        for (int r = 0; r < m_rows.rowCount(); ++r) {
            // Blank codes are dropped; a code holding spaces, hyphens or dots is stored twice, as
            // written and compacted, so typing either form matches it.
            const QString code = foldForSearch(m_rows.textAt(r, c).trimmed());
            if (code.isEmpty())
                continue;
            m_codes[size_t(r)].append(code);
            if (const QString compact = compacted(code); compact != code && !compact.isEmpty())
                m_codes[size_t(r)].append(compact);
        }
    }
    // Encodes the list's own cells so answers can be assembled at once; the shape checks pass
    // trivially here.
    encodeCells(m_rows);
}

int CatalogueIndex::rank(int r, const QStringList& tokens, const QString& typed,
                         const QString& compactTyped) const
{
    // An exact code match (as typed or compacted) returns 0 at once, while a prefix match only
    // records 1, because a later code may still match exactly.
    int best = 3;
    for (const QString& code : m_codes[size_t(r)]) {
        if (code == typed || code == compactTyped)
            return 0;
        if (code.startsWith(typed) || (!compactTyped.isEmpty() && code.startsWith(compactTyped)))
            best = 1;
    }
    if (best == 1)
        return 1;
    const QString& text = m_texts[size_t(r)];
    for (const QString& token : tokens) {
        bool atWordStart = false;
        // A token counts only if one of its occurrences is at position 0 or follows a space: in
        // "OIL FILTER", "FIL" is found at 4 after a space, while "TER" occurs only at 7 after 'L',
        // giving 3.
        for (qsizetype at = text.indexOf(token); at >= 0 && !atWordStart; at = text.indexOf(token, at + 1))
            atWordStart = at == 0 || text[at - 1] == u' ';
        if (!atWordStart)
            return 3;
    }
    return 2;
}

void CatalogueIndex::encodeCells(const MemTable& encoded)
{
    const int columns = m_rows.columnCount();
    const size_t rows = size_t(m_rows.rowCount());
    // Blocks are indexed by list row and descriptions are built from the list's columns, so the
    // encoded table must match both in row count and in each column's name and type.
    if (encoded.columnCount() != columns || encoded.rowCount() != m_rows.rowCount())
        throw std::invalid_argument("CatalogueIndex::encodeCells: not the list's shape");
    for (int c = 0; c < columns; ++c)
        if (encoded.columnType(c) != m_rows.columnType(c) || encoded.columnName(c) != m_rows.columnName(c))
            throw std::invalid_argument("CatalogueIndex::encodeCells: not the list's columns");
    // Everything from an earlier encoding is dropped, so a later call replaces it wholly.
    m_blocks.clear();
    m_rowAt.clear();
    m_textColumns.clear();
    m_fixedDescription.clear();
    m_sizedDescription.clear();
    m_valuesKey.clear();
    for (int c = 0; c < columns; ++c)
        if (m_rows.columnType(c) == FieldType::Text)
            m_textColumns.push_back(c);
    const size_t texts = m_textColumns.size();
    // Each row is one block: where its cells start, the sizes of its texts, then the cells.
    const size_t header = (size_t(columns) + 1 + texts) * sizeof(quint32);
    // One word per cell offset, one for the end, one per text column's size: 5 columns of which 2
    // are texts give 8 words, a 32-byte header.
    std::vector<quint32> head(size_t(columns) + 1 + texts);
    QByteArray cells;
    m_rowAt.reserve(rows);
    for (size_t r = 0; r < rows; ++r) {
        cells.clear();
        for (int c = 0; c < columns; ++c) {
            // Offsets count from the block's start, header included, so s[c] points straight at
            // cell c and s[c + 1] - s[c] is its length with its comma.
            head[size_t(c)] = quint32(header + size_t(cells.size()));
            wire::encodeCell(cells, encoded, int(r), c);
            cells += ','; // each token carries its separator
        }
        head[size_t(columns)] = quint32(header + size_t(cells.size()));
        // A null text records size 0; these sizes feed the longest-text figure of each column
        // description.
        for (size_t t = 0; t < texts; ++t)
            head[size_t(columns) + 1 + t] =
                encoded.nullColumn(m_textColumns[t])[r]
                    ? 0
                    : quint32(wire::textCellSize(encoded.textColumn(m_textColumns[t]).utf8(r)));
        const size_t at = m_blocks.size();
        // Blocks are rounded up to whole words and zero-padded: 32 header bytes and 45 cell bytes
        // make 77, stored as 20 words, so every block starts word-aligned.
        const size_t words = (header + size_t(cells.size()) + sizeof(quint32) - 1) / sizeof(quint32);
        // Block positions and cell offsets are 32-bit byte counts, so encoding throws once the
        // blocks would come within 1 MiB of that range.
        if ((at + words) * sizeof(quint32) >= size_t(UINT32_MAX) - 1024 * 1024)
            throw std::length_error("CatalogueIndex: more than 4 GiB of encoded cells");
        // A byte offset, always a multiple of four because blocks are whole words.
        m_rowAt.push_back(quint32(at * sizeof(quint32)));
        m_blocks.resize(at + words, 0);
        char* block = reinterpret_cast<char*>(m_blocks.data() + at);
        std::memcpy(block, head.data(), header);
        std::memcpy(block + header, cells.constData(), size_t(cells.size()));
    }
    // Sixteen zero bytes after the last block keep a block read that starts in the final cell
    // inside the vector.
    m_blocks.resize(m_blocks.size() + kCopyBlock / sizeof(quint32),
                    0); // the last token is copied in blocks too
    m_blocks.shrink_to_fit();

    // Descriptions of the other types do not depend on the rows; those of texts are split where the
    // size goes (found by a size no other item holds), or left to the encoder when that is unclear.
    constexpr int kMarker = 987654321;
    for (int c = 0; c < columns; ++c) {
        QByteArray description;
        // Text columns get the marker in place of their size, so the sized spots can be found in
        // the resulting bytes.
        wire::encodeColumnDescription(
            description, m_rows.columnName(c), m_rows.columnType(c), c,
            m_rows.columnType(c) == FieldType::Text ? kMarker : wire::columnDescriptionSize(m_rows, c));
        if (m_rows.columnType(c) == FieldType::Text) {
            // Exactly three parts means the marker stood twice, and encodeRows joins them around
            // the longest size; any other count leaves the list empty and the encoder is called on
            // every answer.
            const QByteArrayList parts =
                QByteArray(description).replace(QByteArray::number(kMarker), QByteArray(1, '\0')).split('\0');
            m_sizedDescription.push_back(parts.size() == 3 ? parts : QByteArrayList());
            // Both vectors get one entry per column, so they are indexed by column; the fixed one
            // stays empty for texts.
            description.clear();
        } else {
            m_sizedDescription.emplace_back();
        }
        m_fixedDescription.push_back(description);
        // The leading comma separates each key from what precedes it: the table array's ']' for
        // the first column, the previous column's values for the others.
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
    // A limit of zero or less returns nothing without touching the index.
    if (limit <= 0)
        return hits;
    std::vector<const std::vector<int>*> lists;
    bool check = false;
    for (const QString& token : tokens) {
        // Any token not exactly three long sets check: shorter ones add no trigram, and a longer
        // one's trigrams may lie apart in a text, so hits are then confirmed on the text.
        if (token.size() != 3)
            check = true;
        for (qsizetype i = 0; i + 3 <= token.size(); ++i) {
            const auto it = m_postings.constFind(key(token.constData() + i));
            // A trigram with no posting list rules out every row, so the answer is empty.
            if (it == m_postings.constEnd())
                return hits; // a trigram no item has
            lists.push_back(&*it);
        }
    }
    // The shortest list comes first and drives the walk; the others are only probed.
    std::sort(lists.begin(), lists.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());

    // Plain substring test of every token; with no tokens at all it holds for every row.
    auto containsAll = [&](int r) {
        const QString& text = m_texts[size_t(r)];
        for (const QString& token : tokens)
            if (!text.contains(token))
                return false;
        return true;
    };
    // Every hit is ranked before the first `limit` are taken.
    const QString typed = tokens.join(u' ');
    const QString compactTyped = compacted(typed);
    // Hits are ascending, so the stable sort keeps catalogue order within each rank; rows are cut
    // to limit only after sorting, so an exact code match late in the catalogue still appears.
    auto ranked = [&] {
        std::vector<std::pair<int, int>> order; // (rank, row)
        order.reserve(hits.size());
        for (const int r : hits)
            order.emplace_back(rank(r, tokens, typed, compactTyped), r);
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<int> best;
        best.reserve(std::min(order.size(), size_t(limit)));
        for (size_t i = 0; i < order.size() && int(i) < limit; ++i)
            best.push_back(order[i].second);
        return best;
    };
    // No token has three characters, so there is no list to walk and every row's text is scanned.
    if (lists.empty()) { // only short words: look at every item
        for (int r = 0; r < int(m_texts.size()); ++r)
            if (containsAll(r))
                hits.push_back(r);
        return ranked();
    }
    // at[k] is list k's cursor; rows from lists[0] arrive ascending, so it only moves forward.
    std::vector<size_t> at(lists.size(), 0);
    for (const int r : *lists[0]) {
        bool inAll = true;
        for (size_t k = 1; k < lists.size() && inAll; ++k) {
            const std::vector<int>& list = *lists[k];
            size_t& p = at[k];
            // The step doubles while the entry at p + step is below r, then lower_bound searches
            // from the last step known below r to one past the first that is not. For list
            // 2,4,6,8,10,12 from p = 0 and r = 9, steps 1, 2, 4 stop at 10; indexes 2 to 4 are
            // searched and p lands on index 4, so r is absent.
            if (p < list.size() && list[p] < r) { // gallop, then halve
                size_t step = 1;
                while (p + step < list.size() && list[p + step] < r)
                    step *= 2;
                const auto from = list.begin() + qsizetype(p + step / 2);
                const auto to = list.begin() + qsizetype(std::min(list.size(), p + step + 1));
                p = size_t(std::lower_bound(from, to, r) - list.begin());
            }
            // Once one list is used up, no later row of lists[0] can be in all lists, so the hits
            // so far are the answer.
            if (p == list.size())
                return ranked(); // this list has no more rows: neither has the answer
            inAll = list[p] == r;
        }
        if (!inAll || (check && !containsAll(r)))
            continue;
        hits.push_back(r);
    }
    return ranked();
}

MemTable CatalogueIndex::rows(const std::vector<int>& rows, const QStringList& columns) const
{
    // Column by column straight into the vectors: no per-cell conversion, texts stay UTF-8.
    std::vector<int> from;
    QList<ColumnDef> defs;
    for (int c = 0; c < m_rows.columnCount(); ++c) {
        // Names match without regard to case; the output keeps the list's column order, not the
        // order named, and an empty name list takes every column.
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
        // Row indexes read each column directly, so each must be a list row; a repeated index
        // gives a repeated row.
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
    // Every column now holds rows.size() entries, matching this count.
    out.setRowCountUnchecked(int(rows.size()));
    out.first();
    return out;
}

CatalogueIndex::CellVariant CatalogueIndex::makeVariant(const MemTable& values,
                                                        const QStringList& columns) const
{
    CellVariant v;
    v.m_slots = size_t(values.rowCount());
    std::vector<int> from; // column of `values` for each replaced list column
    // A values column is taken when it passes the name filter and names a list column; other
    // columns are skipped, and a type differing from the list's throws.
    for (int oc = 0; oc < values.columnCount(); ++oc) {
        const QString& name = values.columnName(oc);
        if (!columns.isEmpty() && !columns.contains(name, Qt::CaseInsensitive))
            continue;
        const int c = m_rows.columnIndex(name);
        if (c < 0)
            continue;
        if (values.columnType(oc) != m_rows.columnType(c))
            throw std::invalid_argument("CatalogueIndex: an override of another type");
        v.m_columns.push_back(size_t(c));
        from.push_back(oc);
    }
    // Cell (slot, j) starts at m_start[slot * k + j]: with 2 slots and 2 columns, cell (1, 0)
    // spans m_start[2] to m_start[3], and m_start[4] closes the last cell.
    const size_t k = v.m_columns.size();
    v.m_start.reserve(v.m_slots * k + 1);
    v.m_textSize.assign(v.m_slots * k, 0);
    for (size_t slot = 0; slot < v.m_slots; ++slot)
        for (size_t j = 0; j < k; ++j) {
            const int oc = from[j];
            v.m_start.push_back(quint32(v.m_tokens.size()));
            wire::encodeCell(v.m_tokens, values, int(slot), oc);
            v.m_tokens += ',';
            // Sizes stay 0 for null cells and for columns that are not texts.
            if (values.columnType(oc) == FieldType::Text && !values.nullColumn(oc)[slot])
                v.m_textSize[slot * k + j] = quint32(wire::textCellSize(values.textColumn(oc).utf8(slot)));
        }
    v.m_start.push_back(quint32(v.m_tokens.size()));
    // Sixteen zero bytes after the last token let the block copy read from it without leaving the
    // buffer.
    v.m_tokens.append(kCopyBlock, '\0');
    return v;
}

std::shared_ptr<const CatalogueIndex::CellVariant>
CatalogueIndex::variantFor(const std::vector<int>& listRows, const MemTable& values,
                           const QStringList& columns) const
{
    if (values.rowCount() != int(listRows.size()))
        throw std::invalid_argument("CatalogueIndex::variantFor: one value row per list row");
    auto v = std::make_shared<CellVariant>(makeVariant(values, columns));
    // Rows not named in listRows keep -1; a row named twice takes its later slot.
    v->m_slotOfRow.assign(size_t(m_rows.rowCount()), -1);
    for (size_t i = 0; i < listRows.size(); ++i) {
        if (listRows[i] < 0 || listRows[i] >= m_rows.rowCount())
            throw std::invalid_argument("CatalogueIndex::variantFor: no such row");
        v->m_slotOfRow[size_t(listRows[i])] = int(i);
    }
    return v;
}

void CatalogueIndex::encodeRows(QByteArray& out, const std::vector<int>& rows, const MemTable& overrides,
                                const std::vector<int>& overridden, const QStringList& overrideColumns) const
{
    const size_t n = rows.size();
    if (overrides.rowCount() != int(overridden.size()))
        throw std::invalid_argument("CatalogueIndex::encodeRows: one override row per overridden row");
    for (size_t i = 0; i < overridden.size(); ++i)
        if (overridden[i] < 0 || size_t(overridden[i]) >= n || (i > 0 && overridden[i] <= overridden[i - 1]))
            throw std::invalid_argument("CatalogueIndex::encodeRows: overridden rows out of order");
    if (overridden.empty()) {
        // A default CellVariant replaces no columns, so every row is copied from its block.
        encodeRows(out, rows, CellVariant{}, {});
        return;
    }
    // Maps a position in rows to its override row: overridden {1, 4} gives rowSlots[1] = 0 and
    // rowSlots[4] = 1.
    std::vector<int> rowSlots(n, -1);
    for (size_t i = 0; i < overridden.size(); ++i)
        rowSlots[size_t(overridden[i])] = int(i);
    encodeRows(out, rows, makeVariant(overrides, overrideColumns), rowSlots);
}

void CatalogueIndex::encodeRows(QByteArray& out, const std::vector<int>& rows,
                                const CellVariant& variant) const
{
    std::vector<int> rowSlots(rows.size(), -1);
    // A variant made without variantFor has no row map, and every row keeps its encoded cells.
    if (!variant.m_slotOfRow.empty())
        for (size_t i = 0; i < rows.size(); ++i)
            rowSlots[i] = variant.m_slotOfRow[size_t(rows[i])];
    encodeRows(out, rows, variant, rowSlots);
}

void CatalogueIndex::encodeRows(QByteArray& out, const std::vector<int>& rows, const CellVariant& variant,
                                const std::vector<int>& rowSlots) const
{
    const size_t columns = size_t(m_rows.columnCount());
    const size_t n = rows.size();
    const size_t k = variant.m_columns.size();
    std::vector<int> replacedAs(columns, -1); // list column -> index among the variant's columns
    for (size_t j = 0; j < k; ++j)
        replacedAs[variant.m_columns[j]] = int(j);
    // Every row gets -1 when the variant replaces no column or no slots were given, so token() is
    // reached only with a real slot.
    auto slotOf = [&](size_t i) { return k && !rowSlots.empty() ? rowSlots[i] : -1; };
    auto token = [&](int slot, size_t j) {
        const size_t at = size_t(slot) * k + j;
        return std::string_view(variant.m_tokens.constData() + variant.m_start[at],
                                size_t(variant.m_start[at + 1] - variant.m_start[at]));
    };

    // One pass over the rows (each row's cells lie together): the longest text of each text column and
    // the length of each column's values.
    const size_t texts = m_textColumns.size();
    std::vector<quint32> longest(texts, 0);
    // Sums cell bytes with commas; a replaced cell's unsigned difference may wrap, yet the 32-bit
    // sum comes out right while the true total fits.
    std::vector<quint32> length(columns, 0); // 32 bits: the sums run four to a vector register
    const char* blocks = reinterpret_cast<const char*>(m_blocks.data());
    const quint32* rowAt = m_rowAt.data();
    auto blockOf = [&](size_t i) { return blocks + rowAt[size_t(rows[i])]; };
    // The rows lie apart in memory: ask for the ones a few steps ahead while this one is read, first
    // the start of a block (which says how long it is), then the rest.
    auto prefetch = [](const void* from, size_t bytes) {
        for (size_t b = 0; b < bytes; b += 64)
            __builtin_prefetch(static_cast<const char*>(from) + b);
    };
    // The row eight ahead gets its header line fetched; the row four ahead gets its whole block,
    // whose length is the header's end offset s[columns].
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n)
            __builtin_prefetch(blockOf(i + kAhead));
        if (i + kAhead / 2 < n) {
            const char* ahead = blockOf(i + kAhead / 2);
            prefetch(ahead, reinterpret_cast<const quint32*>(ahead)[columns]);
        }
        const quint32* s = reinterpret_cast<const quint32*>(blockOf(i));
        quint32* sum = length.data();
        for (size_t c = 0; c < columns; ++c)
            sum[c] += s[c + 1] - s[c];
        const quint32* sizes = s + columns + 1;
        const int slot = slotOf(i);
        // Without a slot the stored text sizes count toward each column's longest; with one,
        // replaced text columns count the variant's size instead.
        if (slot < 0) {
            for (size_t t = 0; t < texts; ++t)
                longest[t] = std::max(longest[t], sizes[t]);
            continue;
        }
        for (size_t j = 0; j < k; ++j) {
            const size_t c = variant.m_columns[j];
            length[c] += quint32(token(slot, j).size()) - (s[c + 1] - s[c]);
        }
        for (size_t t = 0; t < texts; ++t) {
            const int j = replacedAs[size_t(m_textColumns[t])];
            longest[t] =
                std::max(longest[t], j < 0 ? sizes[t] : variant.m_textSize[size_t(slot) * k + size_t(j)]);
        }
    }

    out += "{\"table\":[";
    // t counts text columns in column order, as m_textColumns lists them, so longest[t] belongs to
    // column c; with no rows the size written is 0.
    for (size_t c = 0, t = 0; c < columns; ++c) {
        if (c > 0)
            out += ',';
        if (m_rows.columnType(int(c)) != FieldType::Text) {
            out += m_fixedDescription[c];
            continue;
        }
        const QByteArrayList& parts = m_sizedDescription[c];
        const int size = int(longest[t++]);
        if (parts.isEmpty()) {
            wire::encodeColumnDescription(out, m_rows.columnName(int(c)), FieldType::Text, int(c), size);
        } else {
            const QByteArray number = QByteArray::number(size);
            out += parts[0] + number + parts[1] + number + parts[2];
        }
    }
    out += ']';

    // Each column's place is known, so the rows are copied one after the other, every cell to its
    // column. A block copy that would reach past its column's end is done exactly instead.
    const qsizetype start = out.size();
    std::vector<char*> at(columns);
    std::vector<char*> end(columns);
    // One byte for the closing brace, and per column its key plus its summed cell bytes, or one
    // byte for ']' when there are no rows.
    size_t total = 1;
    for (size_t c = 0; c < columns; ++c)
        total += size_t(m_valuesKey[c].size()) + (n ? length[c] : 1);
    out.resize(start + qsizetype(total + kCopyBlock));
    char* w = out.data() + start;
    // Each column's region is exactly its cells' length, and its last byte, the final comma's
    // place, is written as ']' now: cells "1," and "22," fill "1,22]".
    for (size_t c = 0; c < columns; ++c) {
        std::memcpy(w, m_valuesKey[c].constData(), size_t(m_valuesKey[c].size()));
        w += m_valuesKey[c].size();
        at[c] = w;
        w += n ? length[c] : 1;
        end[c] = w;
        w[-1] = ']'; // in place of the last comma
    }
    *w++ = '}';
    char** to = at.data();
    char* const* stop = end.data();
    auto put = [&](size_t c, const char* p, size_t len) {
        char* w = to[c];
        // The block copy runs only when its overrun ends before the column's ']', so it never
        // reaches the next column's bytes; otherwise the exact copy is used.
        if (w + len + kCopyBlock <= stop[c] - 1)
            copyToken(w, p, len);
        else
            std::memcpy(w, p, len);
        to[c] = w + len;
    };
    for (size_t i = 0; i < n; ++i) {
        const char* cells = blockOf(i);
        const quint32* s = reinterpret_cast<const quint32*>(cells);
        const int slot = slotOf(i);
        // Rows without a slot, except the last, copy every cell as stored, comma included.
        if (slot < 0 && i + 1 < n) { // nearly every row: its cells as they were encoded
            for (size_t c = 0; c < columns; ++c)
                put(c, cells + s[c], s[c + 1] - s[c]);
            continue;
        }
        const size_t trim = i + 1 == n ? 1 : 0; // the last cell of a column leaves its comma out
        for (size_t c = 0; c < columns; ++c) {
            // For the last row or one with a slot, a replaced column takes the variant's token and
            // every other column the stored cell.
            const int j = slot < 0 ? -1 : replacedAs[c];
            if (j >= 0) {
                const std::string_view cell = token(slot, size_t(j));
                put(c, cell.data(), cell.size() - trim);
            } else {
                put(c, cells + s[c], s[c + 1] - s[c] - trim);
            }
        }
    }
    // Drops the spare bytes after '}'; this w is the outer cursor, left just past the brace.
    out.resize(w - out.constData());
}

} // namespace kestrova::server
