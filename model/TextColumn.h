#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova {

// The texts of one table column, stored as UTF-8 in one buffer with an (offset, length) pair per
// row: about a third of the memory of one QString per cell, and a decoder can copy the wire's
// UTF-8 straight in. Rows that hold the same text may share their bytes.
class TextColumn {
public:
    size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }

    QString at(size_t row) const
    {
        const Span s = m_spans[row];
        return QString::fromUtf8(m_data.data() + s.offset, qsizetype(s.length));
    }
    QString operator[](size_t row) const { return at(row); }
    std::string_view utf8(size_t row) const
    {
        const Span s = m_spans[row];
        return {m_data.data() + s.offset, s.length};
    }
    bool isEmptyAt(size_t row) const { return m_spans[row].length == 0; }

    void set(size_t row, QStringView text) { setUtf8(row, toUtf8(text)); }
    void setUtf8(size_t row, std::string_view utf8);
    void push_back(QStringView text) { pushUtf8(toUtf8(text)); }
    void pushUtf8(std::string_view utf8) { m_spans.push_back(store(utf8)); }
    // Appends a row that shares the bytes of an earlier row.
    void pushCopyOf(size_t row) { m_spans.push_back(m_spans[row]); }

    void insert(size_t at) { m_spans.insert(m_spans.begin() + qsizetype(at), Span{}); }
    void erase(size_t at);
    void resize(size_t rows) { m_spans.resize(rows); }
    void reserve(size_t rows, size_t bytes = 0);
    void clear();

    size_t memoryBytes() const { return m_spans.capacity() * sizeof(Span) + m_data.capacity(); }

private:
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    static std::string toUtf8(QStringView text);
    Span store(std::string_view utf8);
    void compactIfWasteful();

    std::vector<Span> m_spans;
    std::string m_data;
    size_t m_garbage = 0; // bytes no row points at any more (overwritten or erased rows)
};

// Helps a decoder share the bytes of texts that repeat within a column (brands, groups, units).
// Stops tracking once a column shows many distinct values. The texts pushed must stay valid while
// the interner lives (views into the message being decoded).
class TextColumnInterner {
public:
    void push(TextColumn& column, std::string_view utf8);

private:
    static constexpr size_t kMaxDistinct = 256;
    bool m_enabled = true;
    std::unordered_map<std::string_view, size_t> m_rowOf; // text -> first row that holds it
};

} // namespace kestrova
