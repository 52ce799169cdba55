/*
 * Keeps an INI file as a list of parsed lines, so a write changes only the entry it touches. load
 * and parse detect the encoding and then replace the whole list. Reads and writes find entries by
 * a case-insensitive scan of sections in file order. serialize and save render every line anew;
 * entries come out as key=value, so blanks around '=' and the original quote style are lost, while
 * comments and unknown lines go out as read.
 */
#include "IniFile.h"

#include "Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace kestrova {

namespace {

QString decodeLegacy(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1254");
    if (decoder.isValid())
        return decoder.decode(bytes);
    return QString::fromLatin1(bytes); // only when the converter is missing: keeps ASCII intact
}

// Surrounding quotes are dropped on reading, so values that need them to survive get a pair.
QString quoted(const QString& value)
{
    // Values with outer blanks, or already wrapped in matching quotes, get a pair of double quotes
    // that unquoted strips again: "x", quotes included, is written ""x"" and read back as "x".
    const bool blanks = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    const bool quotes = value.size() >= 2 && value.front() == value.back() &&
                        (value.front() == u'"' || value.front() == u'\'');
    return blanks || quotes ? u'"' + value + u'"' : value;
}

QString unquoted(QString value)
{
    value = value.trimmed();
    // Blanks outside the quotes go and those inside stay, so a raw value ' a ' reads as a with one
    // blank on each side.
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        return value.mid(1, value.size() - 2);
    return value;
}

bool hasLineBreak(QStringView text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path)
{
}

bool IniFile::exists() const
{
    return !m_path.isEmpty() && QFileInfo(m_path).isFile();
}

bool IniFile::load(QString* error)
{
    QFile file(m_path);
    if (!file.exists()) {
        // Parsing no bytes clears the lines read earlier and the legacy flag.
        parse({});
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error =
                QStringLiteral("%1 okunamadı: %2").arg(QDir::toNativeSeparators(m_path), file.errorString());
        return false;
    }
    parse(file.readAll());
    return true;
}

bool IniFile::save(QString* error) const
{
    // QSaveFile writes a temporary file and replaces the target only on commit, so any failure
    // here leaves the old file in place.
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(serialize());
        if (file.commit())
            return true;
    }
    if (error)
        *error =
            QStringLiteral("%1 yazılamadı: %2").arg(QDir::toNativeSeparators(m_path), file.errorString());
    return false;
}

void IniFile::parse(const QByteArray& bytes)
{
    QString text;
    m_legacy = false;
    // A byte-order mark fixes the encoding and never sets the legacy flag. Without one, a single
    // invalid UTF-8 sequence makes the whole file be read as Windows-1254.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        text = decoder.decode(bytes.mid(2));
    } else {
        QStringDecoder decoder(QStringConverter::Utf8);
        text = decoder.decode(bytes);
        if (decoder.hasError()) {
            text = decodeLegacy(bytes);
            m_legacy = true;
        }
    }

    m_lines.clear();
    const QStringList rows = text.split(u'\n');
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString row = rows[i];
        if (row.endsWith(u'\r'))
            row.chop(1);
        // A text ending in a newline leaves an empty last piece, which is not a line; empty bytes
        // give no lines at all.
        if (i == rows.size() - 1 && row.isEmpty())
            break; // the end of the last line
        const QString trimmed = row.trimmed();
        Line line;
        line.text = row;
        // Only the name between '[' and the first ']' is kept; text after the ']' is not written
        // back.
        if (trimmed.startsWith(u'[') && trimmed.contains(u']')) {
            line.kind = Line::Kind::Section;
            line.text = trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
        } else if (!trimmed.startsWith(u';') && !trimmed.startsWith(u'#') && trimmed.indexOf(u'=') > 0) {
            const qsizetype eq = row.indexOf(u'=');
            line.kind = Line::Kind::Entry;
            line.key = row.left(eq).trimmed();
            line.value = unquoted(row.mid(eq + 1));
        }
        m_lines.append(line);
    }
}

QByteArray IniFile::serialize() const
{
    QString text;
    for (const Line& line : m_lines) {
        switch (line.kind) {
        case Line::Kind::Section:
            text += u'[' + line.text + u']';
            break;
        case Line::Kind::Entry:
            text += line.key + u'=' + quoted(line.value);
            break;
        case Line::Kind::Other:
            text += line.text;
            break;
        }
        // Every line, the last included, ends in CRLF, and the output has no byte-order mark, so a
        // file read as Windows-1254 is saved as UTF-8.
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

qsizetype IniFile::findEntry(QStringView section, QStringView key) const
{
    // Each header switches matching on or off, so entries in a repeated section are searched too;
    // the first match in file order wins.
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Line::Kind::Section)
            inSection = line.text.compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && line.kind == Line::Kind::Entry &&
                 line.key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::contains(QStringView section, QStringView key) const
{
    return findEntry(section, key) >= 0;
}

QString IniFile::readString(QStringView section, QStringView key, const QString& defaultValue) const
{
    const qsizetype at = findEntry(section, key);
    return at < 0 ? defaultValue : m_lines[at].value;
}

bool IniFile::readBool(QStringView section, QStringView key, bool defaultValue) const
{
    const qsizetype at = findEntry(section, key);
    if (at < 0)
        return defaultValue;
    const QString& value = m_lines[at].value;
    bool ok = false;
    // Any integer counts, so 2 or -1 read as true; text other than true or false, in any case,
    // gives the default.
    const qlonglong number = value.toLongLong(&ok);
    if (ok)
        return number != 0;
    if (value.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

bool IniFile::writeString(QStringView section, QStringView key, const QString& value)
{
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) || key.trimmed().isEmpty() ||
        key.contains(u'='))
        return false;
    const qsizetype at = findEntry(section, key);
    if (at >= 0) {
        m_lines[at].value = value;
        return true;
    }
    Line entry;
    entry.kind = Line::Kind::Entry;
    entry.key = key.trimmed().toString();
    entry.value = value;

    // After the last entry of the section, or a new section at the end.
    qsizetype insertAt = -1;
    bool inSection = false;
    // Only the first section with the name is used: the scan stops at the header after it.
    // insertAt follows that section's last entry, or its header when it has none, so lines after
    // that entry stay below the new one.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Line::Kind::Section) {
            if (inSection)
                break;
            inSection = line.text.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                insertAt = i + 1;
        } else if (inSection && line.kind == Line::Kind::Entry) {
            insertAt = i + 1;
        }
    }
    if (insertAt < 0) {
        Line header;
        header.kind = Line::Kind::Section;
        header.text = section.trimmed().toString();
        m_lines.append(header);
        m_lines.append(entry);
    } else {
        m_lines.insert(insertAt, entry);
    }
    return true;
}

bool IniFile::writeBool(QStringView section, QStringView key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString SettingsFilePath()
{
    return QDir(SettingsFolder()).filePath(QStringLiteral("ayar.ini"));
}

void writeLogin(IniFile& ini, const QString& name, const QString& password, bool remember)
{
    // The results are not checked: a name or password with a line break is not written, and the
    // earlier value stays.
    ini.writeString(kLoginSection, kLoginNameKey, name);
    ini.writeString(kLoginSection, kLoginPasswordKey, password);
    ini.writeBool(kLoginSection, kLoginRememberKey, remember);
}

} // namespace kestrova
