/*
 * Runs one server method from the command line. runCallTool resolves the server address, reads the
 * options, looks the method up by name, and turns each remaining word into a wire value by its
 * parameter's kind through parseArgument. It then calls the method over a single ServerConnection,
 * signing the session in with BuyukGetir first unless that is the method itself. Outputs come back
 * as the out parameters in declaration order followed by the result, and printValue prints each
 * one: scalars as text, records and JSON values indented, tables through printTable, streams
 * written to a file. Connection, call and stream-write failures exit with kFailed, and argument
 * problems exit with kUsage.
 */
#include "CallTool.h"

#include "model/RecordJson.h"
#include "model/identity/Identity.h"
#include "protocol/TableCodec.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "remote/ServerAddress.h"
#include "remote/ServerConnection.h"
#include "remote/TServerMethods1Client.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace kestrova {

namespace {

// Returned when the connection cannot be made, the call fails, or a stream output cannot be
// written to its file.
constexpr int kFailed = 1;
// Returned for every argument problem: a bad server address, an unknown option or method, a wrong
// argument count, or an unparsable value.
constexpr int kUsage = 2;

void printUsage(QTextStream& err)
{
    err << "Kullanım: kestrova-call [--server HOST:PORT] [--machine-id KİMLİK] [--csv] [--out DOSYA] "
           "[--timeout MS] YÖNTEM ARG…\n"
           "          kestrova-call --list\n"
           "Ortam: KESTROVA_SERVER=HOST:PORT\n";
}

// Builds the --list and wrong-count line. Out parameters get an "out " prefix and inputs get none.
// Record parameters and record results show their record type name instead of the kind name.
QString signature(const MethodSpec& m)
{
    QStringList parts;
    for (const ParamSpec& p : m.params) {
        QString kind = p.kind == ValueKind::Record ? p.recordType : valueKindName(p.kind);
        parts << (p.isInput() ? QString() : QStringLiteral("out ")) + p.name + QLatin1Char(':') + kind;
    }
    QString result = m.result == ValueKind::Record ? m.resultRecordType : valueKindName(m.result);
    return m.name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QStringLiteral(") -> ") + result;
}

// A record of the named type, from key=value pairs over a fresh record, as its wire text.
template <class R> bool recordFromPairs(const QString& text, QByteArray& out, QString& error)
{
    // Starts from the JSON of a default-constructed record, so every field already exists with its
    // JSON type and any field not named in the pairs keeps its default.
    QJsonObject object = json::recordToJson(R()).toObject();
    QJsonObject fields = object.value(QStringLiteral("fields")).toObject();
    // Empty pieces, such as one after a trailing comma, are skipped. A value runs from the first
    // '=' to the next comma, so it may contain '=' but never ','.
    for (const QString& pair : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // An eq of 0 means an empty key and -1 means there is no '='; both are refused.
        if (eq <= 0) {
            error = QStringLiteral("\"%1\": ALAN=değer bekleniyordu").arg(pair);
            return false;
        }
        QString key = pair.left(eq).trimmed();
        const QString value = pair.mid(eq + 1);
        // A key not found as typed is retried with an 'F' prefix, so KEY also matches a field
        // stored as FKEY. QJsonObject lookups are case-sensitive, so the case must match.
        if (!fields.contains(key))
            key = QLatin1Char('F') + key;
        if (!fields.contains(key)) {
            error = QStringLiteral("%1 kaydında %2 alanı yok").arg(R::typeName(), pair.left(eq));
            return false;
        }
        const QJsonValue current = fields.value(key);
        bool ok = true;
        if (current.isString())
            fields.insert(key, value);
        else if (current.isBool())
            fields.insert(key, value == QLatin1String("true") || value == QLatin1String("1"));
        else
            fields.insert(key, value.toDouble(&ok));
        if (!ok) {
            error = QStringLiteral("%1: sayı bekleniyordu").arg(pair);
            return false;
        }
    }
    object.insert(QStringLiteral("fields"), fields);
    std::optional<R> record;
    // The edited object goes back through recordFromJson, so the record's own reading rules apply
    // and its error text is passed on.
    if (!json::recordFromJson(object, record, &error) || !record)
        return false;
    // The record's JSON text is what parseArgument hands to wire::decodeValue.
    out = json::recordToJsonText(&*record);
    return true;
}

// Only TSonucBilgisi supports the FIELD=value form. Every other record type must come as JSON text
// or @file.
bool recordArgument(const QString& type, const QString& text, QByteArray& out, QString& error)
{
    if (type == TSonucBilgisi::typeName())
        return recordFromPairs<TSonucBilgisi>(text, out, error);
    error = QStringLiteral("%1 için ALAN=değer biçimi desteklenmiyor; JSON verin").arg(type);
    return false;
}

// A Record or JSON-value parameter accepts three forms: @path (the file's contents), text that
// starts with '{' after trimming, or "null", each passed as raw JSON. A JSON-value parameter takes
// any other text as JSON too. Any other record text goes through the FIELD=value form.
bool parseArgument(const ParamSpec& param, const QString& text, wire::Value& value, QString& error)
{
    if (param.kind == ValueKind::Record || param.kind == ValueKind::JsonValue) {
        QByteArray json;
        if (text.startsWith(QLatin1Char('@'))) {
            QFile file(text.mid(1));
            if (!file.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("%1 okunamadı: %2").arg(text.mid(1), file.errorString());
                return false;
            }
            json = file.readAll();
        } else if (text.trimmed().startsWith(QLatin1Char('{')) || text == QLatin1String("null") ||
                   param.kind == ValueKind::JsonValue) {
            json = text.toUtf8();
        } else if (!recordArgument(param.recordType, text, json, error)) {
            return false;
        }
        return wire::decodeValue(json, param.kind, value, &error);
    }
    // "null" is refused for every plain kind except Text. For Text it is not a null: the case
    // below keeps it as the four letters.
    if (text == QLatin1String("null") && param.kind != ValueKind::Text) {
        error = QStringLiteral("%1 boş (null) olamaz").arg(param.name);
        return false;
    }
    // Plain values use the path-segment rules: the same text a URL would carry.
    QByteArray json;
    // Text is passed through unchanged. Int32, Int64, Double and Boolean are decoded from their
    // own text by wire::decodeValue. Every other kind cannot be given on the command line.
    switch (param.kind) {
    case ValueKind::Text:
        value = text;
        return true;
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Double:
    case ValueKind::Boolean:
        json = text.toUtf8();
        break;
    default:
        error =
            QStringLiteral("%1 (%2) komut satırından verilemez").arg(param.name, valueKindName(param.kind));
        return false;
    }
    // decodeValue's own message is replaced with one that names the parameter, the text and the
    // expected kind.
    if (!wire::decodeValue(json, param.kind, value, &error)) {
        error = QStringLiteral("%1: \"%2\" %3 değil").arg(param.name, text, valueKindName(param.kind));
        return false;
    }
    return true;
}

// Null cells print empty. Doubles and currency use the shortest text that reads back to the same
// value, so 0.1 prints as 0.1. Date-times use the wire text format, and byte columns show only
// their size.
QString cellText(MemTable& t, int row, int column)
{
    if (t.isNull(row, column))
        return {};
    switch (t.columnType(column)) {
    case FieldType::Double:
    case FieldType::Currency:
        return QString::number(t.doubleAt(row, column), 'g', QLocale::FloatingPointShortest);
    case FieldType::DateTime:
        return QString::fromLatin1(wire::formatDateTimeText(t.doubleAt(row, column)));
    case FieldType::Boolean:
        return t.boolAt(row, column) ? QStringLiteral("true") : QStringLiteral("false");
    case FieldType::Bytes:
        return QStringLiteral("<%1 bayt>").arg(t.bytesAt(row, column).size());
    default:
        return t.textAt(row, column);
    }
}

void printTable(MemTable& t, bool csv, QTextStream& out)
{
    const int columns = t.columnCount();
    if (csv) {
        // Only a cell containing a comma, quote, CR or LF is quoted, with inner quotes doubled,
        // e.g. a"b,c becomes "a""b,c". Other cells pass unchanged.
        auto quote = [](const QString& s) -> QString {
            if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) &&
                !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')))
                return s;
            QString q = s;
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            return QLatin1Char('"') + q + QLatin1Char('"');
        };
        QStringList header;
        for (int c = 0; c < columns; ++c)
            header << quote(t.columnName(c));
        out << header.join(QLatin1Char(',')) << '\n';
        for (int r = 0; r < t.rowCount(); ++r) {
            QStringList line;
            for (int c = 0; c < columns; ++c)
                line << quote(cellText(t, r, c));
            out << line.join(QLatin1Char(',')) << '\n';
        }
        return;
    }
    // Aligned mode makes each column as wide as its longest cell or its header. Line breaks inside
    // cells become spaces so that each row stays on one line.
    std::vector<qsizetype> widths(size_t(columns), 0);
    std::vector<QStringList> cells(size_t(t.rowCount()));
    for (int c = 0; c < columns; ++c)
        widths[size_t(c)] = t.columnName(c).size();
    for (int r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
            QString text = cellText(t, r, c);
            text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
            widths[size_t(c)] = std::max(widths[size_t(c)], text.size());
            cells[size_t(r)] << text;
        }
    }
    auto line = [&](const QStringList& texts, bool header) {
        QStringList parts;
        for (int c = 0; c < columns; ++c) {
            const int w = int(widths[size_t(c)]);
            // Numeric columns are right-aligned in data rows, and headers are always left-aligned.
            // With widths 3 and 5, a row "x", "42" becomes "x      42": "x" is padded to 3, two
            // separating spaces follow, and "42" is padded on the left to 5.
            parts << (!header && isNumericType(t.columnType(c)) ? texts[c].rightJustified(w)
                                                                : texts[c].leftJustified(w));
        }
        QString text = parts.join(QStringLiteral("  "));
        // Trailing spaces left by the padding of the last column are trimmed from every line.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out << text << '\n';
    };
    QStringList header;
    for (int c = 0; c < columns; ++c)
        header << t.columnName(c);
    line(header, true);
    QStringList rule;
    for (int c = 0; c < columns; ++c)
        rule << QString(widths[size_t(c)], QLatin1Char('-'));
    // The dash rule under the header uses full column widths and is not trimmed.
    out << rule.join(QStringLiteral("  ")) << '\n';
    for (const QStringList& row : cells)
        line(row, false);
    out << "(" << t.rowCount() << " satır)\n";
}

bool printValue(const QString& label, ValueKind kind, wire::Value& value, bool csv, const QString& streamFile,
                QTextStream& out, QTextStream& err)
{
    // The label is empty when there is only one output. Multi-line kinds start on the line after
    // the label, and scalars share its line.
    if (!label.isEmpty())
        out << label << ":"
            << ((kind == ValueKind::Table || kind == ValueKind::DataPacket || kind == ValueKind::Record ||
                 kind == ValueKind::JsonValue)
                    ? "\n"
                    : " ");
    if (wire::isNull(value)) {
        out << "null\n";
        return true;
    }
    switch (kind) {
    case ValueKind::Text:
        out << std::get<QString>(value) << '\n';
        break;
    case ValueKind::Int32:
        out << std::get<qint32>(value) << '\n';
        break;
    case ValueKind::Int64:
        out << std::get<qint64>(value) << '\n';
        break;
    case ValueKind::Double:
        out << QString::number(std::get<double>(value), 'g', QLocale::FloatingPointShortest) << '\n';
        break;
    case ValueKind::Boolean:
        out << (std::get<bool>(value) ? "true" : "false") << '\n';
        break;
    case ValueKind::Record:
    case ValueKind::JsonValue: {
        const QByteArray& text = std::get<wire::JsonText>(value).text;
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        // Text that does not parse as JSON prints raw with an added newline. Indented JSON output
        // already ends in a newline.
        out << (doc.isNull() ? QString::fromUtf8(text)
                             : QString::fromUtf8(doc.toJson(QJsonDocument::Indented)))
            << (doc.isNull() ? "\n" : "");
        break;
    }
    case ValueKind::Table:
    case ValueKind::DataPacket:
        printTable(std::get<MemTable>(value), csv, out);
        break;
    case ValueKind::Stream: {
        const QByteArray& bytes = std::get<QByteArray>(value);
        QFile file(streamFile);
        // The file is truncated first, and a short write counts as a failure. All stream outputs
        // of one call are written to the same file name.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            err << "Akış " << streamFile << " dosyasına yazılamadı: " << file.errorString() << '\n';
            return false;
        }
        out << bytes.size() << " bayt -> " << streamFile << '\n';
        break;
    }
    default:
        break;
    }
    return true;
}

} // namespace

int runCallTool(QStringList args, QTextStream& out, QTextStream& err, const QProcessEnvironment& env)
{
    ServerAddress address;
    QString error;
    // The address is resolved before any option is read, so a bad address is a usage error even
    // with --list or --help.
    if (!resolveServerAddress(args, address, &error, env)) {
        err << error << '\n';
        return kUsage;
    }
    bool csv = false;
    QString streamFile;
    int timeoutMs = 0;
    QString machineId;
    QStringList rest;
    // Options are read only up to the first word that is not an option, which is the method name.
    // After it every word is an argument, even one that starts with "--".
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!rest.isEmpty()) {
            rest << a; // after the method name everything is an argument
        } else if (a == QLatin1String("--list")) {
            for (const MethodSpec& m : allMethods())
                out << signature(m) << '\n';
            return 0;
        } else if (a == QLatin1String("--csv")) {
            csv = true;
        } else if ((a == QLatin1String("--out") || a == QLatin1String("--timeout") ||
                    a == QLatin1String("--machine-id")) &&
                   i + 1 < args.size()) {
            if (a == QLatin1String("--out"))
                streamFile = args[++i];
            else if (a == QLatin1String("--machine-id"))
                machineId = args[++i];
            else
                timeoutMs = args[++i].toInt();
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            printUsage(err);
            return 0;
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "Bilinmeyen seçenek: " << a << '\n';
            printUsage(err);
            return kUsage;
        } else {
            rest << a;
        }
    }
    if (rest.isEmpty()) {
        printUsage(err);
        return kUsage;
    }
    const MethodSpec* method = findMethod(rest.first());
    if (!method) {
        err << "Bilinmeyen yöntem: " << rest.first() << " (liste için --list)\n";
        return kUsage;
    }
    const QList<const ParamSpec*> inputs = method->inputs();
    // The argument count must match the input count exactly. A method with two inputs called as "M
    // a b c" is refused, and its signature is printed.
    if (rest.size() - 1 != inputs.size()) {
        err << method->name << " " << inputs.size() << " girdi ister, " << rest.size() - 1 << " verildi\n"
            << signature(*method) << '\n';
        return kUsage;
    }
    std::vector<wire::Value> values;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        wire::Value value;
        if (!parseArgument(*inputs[i], rest[i + 1], value, error)) {
            err << error << '\n';
            return kUsage;
        }
        values.push_back(std::move(value));
    }
    // Without --out, a method named M writes its stream to M.bin; as a relative path, it lands in
    // the current directory.
    if (streamFile.isEmpty())
        streamFile = method->name + QStringLiteral(".bin");

    ConnectionProfile profile = connectionProfileFor(address);
    if (timeoutMs > 0)
        profile.callTimeoutMs = timeoutMs;
    ServerConnection connection(profile);
    auto answer = callOn<std::vector<wire::Value>>(
        connection, Connect::OpenOnce, [&](TServerMethods1Client& client, std::vector<wire::Value>& outputs) {
            // Account data answers only on a signed-in session: sign in first, as the program does.
            if (method->name != QLatin1String("BuyukGetir")) {
                if (machineId.isEmpty())
                    machineId = GetMachineId();
                const auto signedIn = client.BuyukGetir(machineId);
                if (!signedIn)
                    err << "Oturum açılamadı: " << client.lastError() << '\n';
                else if (!signedIn->Varmi())
                    err << "Bu bilgisayar sunucuda kayıtlı değil: " << machineId << '\n';
            }
            return client.call(*method, values, outputs);
        });
    // connected is checked before ok, so a connection failure and a call failure get separate
    // messages; both exit with kFailed.
    if (!answer.connected) {
        err << "Bağlantı kurulamadı: " << answer.error << '\n';
        return kFailed;
    }
    if (!answer.ok) {
        err << "Çağrı başarısız: " << answer.error << '\n';
        return kFailed;
    }
    std::vector<wire::Value>& outputs = answer.value;
    const QList<const ParamSpec*> outParams = method->outParams();
    // Labels appear only when there are several outputs. For example, one out parameter plus the
    // result prints the parameter's name and "sonuç" before the values.
    const bool labels = outputs.size() > 1;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const bool isResult = qsizetype(i) == outParams.size();
        const ValueKind kind = isResult ? method->result : outParams[qsizetype(i)]->kind;
        const QString label =
            labels ? (isResult ? QStringLiteral("sonuç") : outParams[qsizetype(i)]->name) : QString();
        // A failed stream write stops the printing and exits with kFailed, even after earlier
        // outputs have been printed.
        if (!printValue(label, kind, outputs[i], csv, streamFile, out, err))
            return kFailed;
    }
    return 0;
}

} // namespace kestrova
