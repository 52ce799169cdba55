#include "server/methods/CatalogueIndex.h"

namespace kestrova::server {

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
}

MemTable CatalogueIndex::search(const QStringList& tokens, int limit) const
{
    // The rarest trigram of the long tokens gives the candidates; every token is then checked whole.
    static const std::vector<int> none;
    const std::vector<int>* candidates = nullptr;
    for (const QString& token : tokens) {
        for (qsizetype i = 0; i + 3 <= token.size(); ++i) {
            const auto it = m_postings.constFind(key(token.constData() + i));
            const std::vector<int>& list = it == m_postings.constEnd() ? none : *it;
            if (!candidates || list.size() < candidates->size())
                candidates = &list;
        }
    }
    std::vector<int> hits;
    auto consider = [&](int r) {
        const QString& text = m_texts[size_t(r)];
        for (const QString& token : tokens)
            if (!text.contains(token))
                return;
        hits.push_back(r);
    };
    if (candidates) {
        for (const int r : *candidates) {
            if (int(hits.size()) >= limit)
                break;
            consider(r);
        }
    } else { // only short words: look at every item
        for (int r = 0; r < int(m_texts.size()) && int(hits.size()) < limit; ++r)
            consider(r);
    }
    return copyRows(hits);
}

MemTable CatalogueIndex::copyRows(const std::vector<int>& rows) const
{
    // Column by column straight into the vectors: no per-cell conversion, texts stay UTF-8.
    MemTable out;
    out.setColumns(m_rows.columns());
    for (int c = 0; c < m_rows.columnCount(); ++c) {
        std::vector<quint8>& nulls = out.nullColumn(c);
        nulls.reserve(rows.size());
        for (const int r : rows)
            nulls.push_back(m_rows.nullColumn(c)[size_t(r)]);
        switch (m_rows.columnType(c)) {
        case FieldType::Int32:
        case FieldType::Int64:
        case FieldType::Boolean: {
            std::vector<qint64>& to = out.intColumn(c);
            to.reserve(rows.size());
            for (const int r : rows)
                to.push_back(m_rows.intColumn(c)[size_t(r)]);
            break;
        }
        case FieldType::Double:
        case FieldType::Currency:
        case FieldType::DateTime: {
            std::vector<double>& to = out.doubleColumn(c);
            to.reserve(rows.size());
            for (const int r : rows)
                to.push_back(m_rows.doubleColumn(c)[size_t(r)]);
            break;
        }
        case FieldType::Text: {
            TextColumn& to = out.textColumn(c);
            to.reserve(rows.size());
            for (const int r : rows)
                to.pushUtf8(m_rows.textColumn(c).utf8(size_t(r)));
            break;
        }
        case FieldType::Bytes: {
            std::vector<QByteArray>& to = out.bytesColumn(c);
            for (const int r : rows)
                to.push_back(m_rows.bytesColumn(c)[size_t(r)]);
            break;
        }
        }
    }
    out.setRowCountUnchecked(int(rows.size()));
    out.first();
    return out;
}

} // namespace kestrova::server
