/*
 * Keeps one column's texts in an append-only UTF-8 buffer addressed by 32-bit spans, and lets an
 * interner make repeated texts share bytes. Overwrites and erases only add to a garbage count.
 * compactIfWasteful rewrites the buffer once that count is large.
 */
#include "TextColumn.h"

#include <stdexcept>

namespace kestrova {

std::string TextColumn::toUtf8(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

TextColumn::Span TextColumn::store(std::string_view utf8)
{
    // An empty text gets span {0,0} and appends nothing.
    if (utf8.empty())
        return {};
    // Offsets are 32-bit, so the buffer is capped at UINT32_MAX bytes. store throws before
    // appending anything past that cap.
    if (m_data.size() + utf8.size() > UINT32_MAX)
        throw std::length_error("TextColumn: more than 4 GiB of text in one column");
    const Span s{std::uint32_t(m_data.size()), std::uint32_t(utf8.size())};
    m_data.append(utf8);
    return s;
}

void TextColumn::setUtf8(size_t row, std::string_view utf8)
{
    m_garbage += m_spans[row].length;
    m_spans[row] = store(utf8);
    compactIfWasteful();
}

void TextColumn::erase(size_t at)
{
    m_garbage += m_spans[at].length;
    m_spans.erase(m_spans.begin() + qsizetype(at));
    compactIfWasteful();
}

void TextColumn::reserve(size_t rows, size_t bytes)
{
    m_spans.reserve(rows);
    if (bytes)
        m_data.reserve(bytes);
}

void TextColumn::clear()
{
    m_spans.clear();
    m_data.clear();
    m_garbage = 0;
}

void TextColumn::compactIfWasteful()
{
    // Edits append; once most of the buffer is dead, rewrite it. Shared rows are counted as
    // garbage when one of them changes, so the threshold is generous.
    if (m_garbage < 64 * 1024 || m_garbage * 2 < m_data.size())
        return;
    // Compaction needs at least 64 KiB of garbage making up at least half the buffer: 90 KiB of a
    // 200 KiB buffer waits, while 100 KiB rewrites it. Each span is copied anew, so rows that
    // shared bytes end up with separate copies.
    std::string data;
    data.reserve(m_data.size() - std::min(m_garbage, m_data.size()));
    for (Span& s : m_spans) {
        const std::string_view text(m_data.data() + s.offset, s.length);
        s.offset = s.length ? std::uint32_t(data.size()) : 0;
        data.append(text);
    }
    m_data.swap(data);
    m_garbage = 0;
}

void TextColumnInterner::push(TextColumn& column, std::string_view utf8)
{
    if (!m_enabled || utf8.empty()) {
        column.pushUtf8(utf8);
        return;
    }
    const auto it = m_rowOf.find(utf8);
    if (it != m_rowOf.end()) {
        column.pushCopyOf(it->second);
        return;
    }
    // The 257th distinct text switches interning off for good and frees the map. That text and all
    // later ones are stored unshared.
    if (m_rowOf.size() >= kMaxDistinct) {
        m_enabled = false;
        m_rowOf.clear();
    } else {
        m_rowOf.emplace(utf8, column.size());
    }
    column.pushUtf8(utf8);
}

} // namespace kestrova
