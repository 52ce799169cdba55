#pragma once

// The catalogue in memory with a trigram index over each item's folded search text (code, OEM
// numbers, producer code, description, supplier), so that a substring search over every stock item
// touches only the items that hold all of the query's trigrams. The catalogue does not change
// while the server runs; it is read once from the store, and each cell's JSON token is written once
// then, so that an answer is assembled from those tokens instead of being encoded cell by cell.

#include "model/MemTable.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace kestrova::server {

class CatalogueIndex
{
public:
    // `rows`: the stock list rows; `texts`: each row's folded search text, in the same order.
    CatalogueIndex(MemTable rows, std::vector<QString> texts);

    // Rows whose text contains every token (tokens already folded), at most `limit`: first the items
    // whose code (stock code, OEM number or producer code) is what was typed, then those whose code
    // starts with it, then those where every token starts a word, then the others; each group in
    // catalogue order. So the first screen holds what was typed however many items match.
    std::vector<int> find(const QStringList& tokens, int limit) const;
    // A copy of those rows in the list's columns, or in the named ones only.
    MemTable rows(const std::vector<int>& rows, const QStringList& columns = {}) const;
    MemTable search(const QStringList& tokens, int limit) const { return rows(find(tokens, limit)); }

    // Encodes, once, the cells answers are written from: `encoded` has the list's columns and rows (the
    // rows as an answer usually gives them). Until this is called they are the list's own cells.
    void encodeCells(const MemTable& encoded);
    // Appends the table object of those rows from the encoded cells, except that `overridden` (indexes
    // into `rows`, ascending) take the named columns of `overrides` (one row each, the list's column
    // names and types; all of its columns when none are named): byte for byte what wire::encodeTable
    // writes for such a table.
    void encodeRows(QByteArray& out, const std::vector<int>& rows, const MemTable& overrides = {},
                    const std::vector<int>& overridden = {}, const QStringList& overrideColumns = {}) const;

    // Other cells for some columns of some rows (say, the prices for one account discount), encoded
    // once and then used in place of the cells encoded at start by every answer that holds those rows.
    class CellVariant
    {
    public:
        CellVariant() = default;

    private:
        friend class CatalogueIndex;
        size_t m_slots = 0;
        std::vector<size_t> m_columns;   // the list columns it replaces
        QByteArray m_tokens;             // cell (slot, j) with its separator, slot by slot
        std::vector<quint32> m_start;    // of cell (slot, j) at [slot * columns + j]; one more at the end
        std::vector<quint32> m_textSize; // wire size of text cell (slot, j)
        std::vector<int> m_slotOfRow;    // by list row, -1 where the row keeps its cells
    };
    // `values` has one row for each of `listRows` with the list's column names and types; only the
    // named columns are taken (all when none are named).
    std::shared_ptr<const CellVariant> variantFor(const std::vector<int>& listRows, const MemTable& values,
                                                  const QStringList& columns = {}) const;
    // The table object of `rows`, with the variant's cells where it has them.
    void encodeRows(QByteArray& out, const std::vector<int>& rows, const CellVariant& variant) const;

    const MemTable& table() const { return m_rows; }
    int size() const { return m_rows.rowCount(); }

private:
    CellVariant makeVariant(const MemTable& values, const QStringList& columns) const;
    // `rowSlots[i]`: the variant's row for rows[i], or -1.
    void encodeRows(QByteArray& out, const std::vector<int>& rows, const CellVariant& variant,
                    const std::vector<int>& rowSlots) const;

    static quint64 key(const QChar* p)
    {
        return quint64(p[0].unicode()) << 32 | quint64(p[1].unicode()) << 16 | p[2].unicode();
    }

    // How well row r answers the tokens: 0 its code is the text, 1 a code starts with it, 2 every token
    // starts a word, 3 the tokens are only inside words.
    int rank(int r, const QStringList& tokens, const QString& typed, const QString& compactTyped) const;

    MemTable m_rows;
    std::vector<QString> m_texts;
    std::vector<QStringList> m_codes; // by row: its codes, folded, as written and without separators
    QHash<quint64, std::vector<int>> m_postings;

    // Row r's block starts at byte m_rowAt[r] of m_blocks: quint32 starts of its cells (one more for
    // the end, all from the block's start), the wire sizes of its text cells, then the cells, each
    // with its comma. An answer reads one block per row.
    std::vector<quint32> m_blocks;
    std::vector<quint32> m_rowAt;
    std::vector<int> m_textColumns;
    std::vector<QByteArray> m_fixedDescription;     // whole description of the columns that are not texts
    std::vector<QByteArrayList> m_sizedDescription; // of text columns: the parts around the two sizes
    std::vector<QByteArray> m_valuesKey;            // ,"NAME":[
};

} // namespace kestrova::server
