// Decoding figures: a 20,000-row stock table and a 1 MiB picture, each against Qt's own JSON parser
// reading the same bytes in the same run, and the peak memory of the table decode.
#include "BenchSupport.h"
#include "protocol/MethodCatalog.h"
#include "protocol/TableCodec.h"
#include "protocol/WireCodec.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>
#include <cstdio>

using namespace kestrova;

namespace {

// Returns a copy with the same text and size whose capacity is at least wire::kJsonReadAhead bytes
// larger.
QByteArray padded(const QByteArray& text)
{
    QByteArray copy;
    copy.reserve(text.size() + wire::kJsonReadAhead);
    copy.append(text);
    return copy;
}

void tableDecode(const QByteArray& json)
{
    const double mb = double(json.size()) / (1024.0 * 1024.0);
    MemTable table;
    QString error;
    // The same table is decoded into seven times, so the row and column counts printed below come
    // from the last decode.
    const double ours = bench::bestSeconds(7, [&] {
        if (!wire::decodeTable(json, table, &error))
            std::printf("decode failed: %s\n", qPrintable(error));
    });
    // Qt only builds a QJsonDocument while ours also fills the MemTable, so a ratio at or under
    // 1.0 means the full decode beats Qt's parse alone.
    const double qt = bench::bestSeconds(7, [&] {
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &e);
        if (e.error != QJsonParseError::NoError)
            std::printf("Qt parse failed\n");
    });
    std::printf("Table decode: %d rows x %d columns, JSON %.2f MiB\n", table.rowCount(), table.columnCount(),
                mb);
    std::printf("  full decode (bytes -> MemTable): %8.2f ms  %8.1f MiB/s\n", ours * 1e3, mb / ours);
    std::printf("  QJsonDocument parse only:        %8.2f ms  %8.1f MiB/s\n", qt * 1e3, mb / qt);
    std::printf("  ratio full decode / Qt parse:    %8.3f  (target <= 1.0)\n", ours / qt);
}

void streamDecode()
{
    // Pseudo-random bytes with seed 7, so every run decodes the same picture.
    QByteArray picture(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (char& c : picture)
        c = char(rng.bounded(256));
    const MethodSpec* method = findMethod(u"ResimVer5");
    QByteArray body;
    // The size goes first and the bytes second; the decode check below reads the bytes back from
    // out[1].
    wire::encodeResponse(*method, {qint64(picture.size()), picture}, false, body);
    body = padded(body);
    const double mb = double(body.size()) / (1024.0 * 1024.0);
    std::vector<wire::Value> out;
    // Each timed run also compares the decoded bytes with the original, so that comparison is
    // inside the figure.
    const double ours = bench::bestSeconds(9, [&] {
        if (!wire::decodeResponse(*method, body, out) || std::get<QByteArray>(out[1]) != picture)
            std::printf("stream decode failed\n");
    });
    const double qt = bench::bestSeconds(9, [&] {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (doc.isNull())
            std::printf("Qt parse failed\n");
    });
    std::printf("Stream decode: 1 MiB picture as a JSON byte array, %.2f MiB of text\n", mb);
    std::printf("  decode to bytes:           %8.2f ms  %8.1f MiB/s\n", ours * 1e3, mb / ours);
    std::printf("  QJsonDocument parse only:  %8.2f ms  %8.1f MiB/s\n", qt * 1e3, mb / qt);
    // Inverted relative to the table ratio: Qt time over ours.
    std::printf("  speed-up over Qt:          %8.2fx  (target >= 5x)\n", qt / ours);
}

// Runs in a process of its own so that the generator's memory does not hide the decoder's peak.
int memoryChild(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QByteArray json;
    // Same spare capacity as padded, without a second copy of the contents.
    json.reserve(file.size() + wire::kJsonReadAhead);
    json.append(file.readAll());
    file.close();
    MemTable table;
    table.setColumns({{"warm", FieldType::Text}}); // first use of the table code outside the measure
    // Baseline taken once the JSON is resident, so the figures below count only what the decode
    // adds.
    const qint64 before = bench::statusField("VmRSS:");
    if (!bench::resetPeak())
        std::printf("  (cannot reset the peak counter; figures include earlier peaks)\n");
    QString error;
    const bool ok = wire::decodeTable(json, table, &error);
    // Read right after the decode so the peak includes the parser's temporary memory; after is
    // read once that memory is freed.
    const qint64 peak = bench::statusField("VmHWM:");
    const qint64 after = bench::statusField("VmRSS:");
    const double jsonMb = double(json.size()) / (1024.0 * 1024.0);
    std::printf("Memory: decoding the %d-row table (%s)\n", table.rowCount(), ok ? "ok" : qPrintable(error));
    std::printf("  JSON text:                      %8.2f MiB\n", jsonMb);
    std::printf("  resident before decode:         %8.2f MiB (program + JSON text)\n", before / 1048576.0);
    std::printf("  peak resident during decode:    %8.2f MiB\n", peak / 1048576.0);
    std::printf("  peak added by the decode:       %8.2f MiB = %.2fx the JSON size (target <= 3x)\n",
                (peak - before) / 1048576.0, double(peak - before) / double(json.size()));
    std::printf("  of which the decoded table:     %8.2f MiB (resident after the decode, parser freed)\n",
                (after - before) / 1048576.0);
    return ok ? 0 : 1;
}

} // namespace

// Without arguments the full benchmark runs and then starts this program again with --memory-child
// and the temporary file's path.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory-child"))
        return memoryChild(args[2]);

    const QByteArray json = padded(wire::encodeTable(bench::stockTable()));
    tableDecode(json);
    std::printf("\n");
    streamDecode();
    std::printf("\n");
    // The child writes to the same forwarded stdout, so buffered lines are flushed first to keep
    // them ahead of its output.
    std::fflush(stdout);

    QTemporaryFile file;
    if (!file.open() || file.write(json) != json.size())
        return 1;
    // The child opens the file by name, so every byte must be written out first; the file is
    // removed only when it is destroyed as main returns.
    file.flush();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(app.applicationFilePath(), {"--memory-child", file.fileName()});
    // Waits with no timeout; the child's exit code becomes this program's.
    child.waitForFinished(-1);
    return child.exitCode();
}
