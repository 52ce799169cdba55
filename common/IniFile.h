#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kestrova {

// The remembered sign-in in ayar.ini.
inline constexpr QStringView kLoginSection = u"kullanici";
inline constexpr QStringView kLoginNameKey = u"isim";
inline constexpr QStringView kLoginPasswordKey = u"sifre";
inline constexpr QStringView kLoginRememberKey = u"hatırla";

class IniFile;
// Writes the sign-in to remember (name, password and whether to remember them) into `ini`.
void writeLogin(IniFile& ini, const QString& name, const QString& password, bool remember);

// A Windows-style INI file read and written as plain text. QSettings is not used for ayar.ini: it
// escapes non-ASCII keys ("hat%U0131rla") and writes booleans as true/false, which the older Windows
// client cannot read. Keys are written literally in UTF-8 and booleans as 1/0. Files that are not
// valid UTF-8 are read as Windows-1254 (written by the older client). Sections and keys match without
// regard to case; comments, unknown keys and their order survive a load and save.
class IniFile
{
public:
    explicit IniFile(const QString& path = {});

    const QString& path() const { return m_path; }
    bool exists() const;

    // Reads the file. A missing file reads as empty and succeeds; an unreadable one fails with `error`
    // and leaves the contents as they were.
    bool load(QString* error = nullptr);
    // Writes the whole file at once (UTF-8, CRLF); on failure the old file is left intact.
    bool save(QString* error = nullptr) const;

    // Parses and renders the text itself (load and save without the file).
    void parse(const QByteArray& bytes);
    QByteArray serialize() const;
    // True when the last parse fell back to Windows-1254.
    bool wasLegacyEncoded() const { return m_legacy; }

    bool contains(QStringView section, QStringView key) const;
    QString readString(QStringView section, QStringView key, const QString& defaultValue = {}) const;
    // 1/0 and other integers (non-zero is true) and true/false; anything else gives `defaultValue`.
    bool readBool(QStringView section, QStringView key, bool defaultValue) const;
    // Refuses (false, nothing changed) keys and values with line breaks, which would break the file.
    bool writeString(QStringView section, QStringView key, const QString& value);
    bool writeBool(QStringView section, QStringView key, bool value);

private:
    struct Line
    {
        enum class Kind { Section, Entry, Other };
        Kind kind = Kind::Other;
        QString text;  // Section: the name; Other: the line as read
        QString key;   // Entry
        QString value; // Entry, unquoted
    };
    qsizetype findEntry(QStringView section, QStringView key) const;

    QString m_path;
    QList<Line> m_lines;
    bool m_legacy = false;
};

// The settings file ayar.ini in SettingsFolder().
QString SettingsFilePath();

} // namespace kestrova
