/*
 * runCallTool is a command-line client: it names a server method, turns its text arguments into
 * typed inputs, prints the outputs and returns an exit code. Here it talks to a LocalResponder
 * whose handler, serve, answers a few methods with fixed data, so each test can pin the exact
 * output. That output covers aligned tables, CSV, records as JSON, and streams saved to a file.
 * Usage errors give exit code 2 and server failures give 1. The last test runs the built program,
 * which takes the server from KESTROVA_SERVER.
 */
#include "model/RecordJson.h"
#include "remote/testing/LocalResponder.h"
#include "remote/tool/CallTool.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Returning false with error set makes the call fail with that text, and any method not named here
// takes that path.
bool serve(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
           QString& error)
{
    if (m.name == "EchoString") {
        out = {std::get<QString>(in[0])};
    } else if (m.name == "KargoVer") {
        MemTable t;
        t.setColumns({{"KOD", FieldType::Int32}, {"ADI", FieldType::Text}, {"UCRET", FieldType::Double}});
        const QStringList names = {"ALICI ÖDEMELİ", "GÖNDERİCİ, \"PEŞİN\""};
        for (int r = 0; r < 2; ++r) {
            t.appendRow();
            t.setInt(r, 0, r + 1);
            t.setText(r, 1, names[r]);
        }
        // Only the second row gets a UCRET, so the first row's empty cell shows how a null prints.
        // The second name's comma and quotes exercise CSV quoting.
        t.setDouble(1, 2, 12.5);
        out = {t};
    } else if (m.name == "SepetSayisi") {
        std::optional<TSonucBilgisi> s;
        json::recordFromJson(QJsonDocument::fromJson(std::get<wire::JsonText>(in[0]).text).object(), s);
        // The tool turns "CARINO=12,Sirano=3" into this record, so 12 * 10 + 3 prints as 123. -1
        // stands for no record read.
        out = {s ? s->CARINO() * 10 + s->Sirano() : -1};
    } else if (m.name == "BuyukGetir") {
        TSonucBilgisi s;
        s.setADI(QStringLiteral("AYŞE"));
        out = {wire::JsonText{json::recordToJsonText(&s)}};
    } else if (m.name == "ResimVer5") {
        const QByteArray jpeg("\xff\xd8\xff\xe0JFIF", 8);
        // The length goes out first as an Int64 and the bytes second. The tool prints the first as
        // boy and saves the second.
        out = {qint64(jpeg.size()), jpeg};
    } else {
        error = QStringLiteral("%1 yok").arg(m.name);
        return false;
    }
    return true;
}

struct ToolRun
{
    int code = -1;
    QString out;
    QString err;
};

ToolRun call(const LocalResponder& responder, QStringList args)
{
    ToolRun r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    // The server goes first as --server, and the empty environment keeps the process's own
    // environment from supplying one.
    args.prepend(QStringLiteral("127.0.0.1:%1").arg(responder.port()));
    args.prepend(QStringLiteral("--server"));
    r.code = runCallTool(args, out, err, QProcessEnvironment());
    // QTextStream buffers its output, so the flushes put the text into r.out and r.err before they
    // are returned.
    out.flush();
    err.flush();
    return r;
}

} // namespace

TEST(CallTool, PrintsScalarsTablesAndRecords)
{
    LocalResponder responder(methodHandler(serve));
    ToolRun r = call(responder, {"EchoString", "Merhaba Dünya"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Merhaba Dünya\n");

    r = call(responder, {"KargoVer"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The ADI column is 18 wide, the length of the second name. Numbers are right-aligned, and the
    // first row ends without padding where its UCRET is empty.
    EXPECT_EQ(r.out.toStdString(), "KOD  ADI                 UCRET\n"
                                   "---  ------------------  -----\n"
                                   "  1  ALICI ÖDEMELİ\n"
                                   "  2  GÖNDERİCİ, \"PEŞİN\"   12.5\n"
                                   "(2 satır)\n");

    r = call(responder, {"--csv", "KargoVer"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out.toStdString(), "KOD,ADI,UCRET\n1,ALICI ÖDEMELİ,\n2,\"GÖNDERİCİ, \"\"PEŞİN\"\"\",12.5\n");

    r = call(responder, {"BuyukGetir", "WD-1"});
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.out.indexOf("\"FADI\": \"AYŞE\""), -1) << r.out.toStdString();

    r = call(responder, {"SepetSayisi", "CARINO=12,Sirano=3"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "123\n");
}

TEST(CallTool, SavesStreamsToAFile)
{
    LocalResponder responder(methodHandler(serve));
    QTemporaryDir dir;
    const QString path = dir.filePath("resim.jpg");
    const ToolRun r = call(responder, {"--out", path, "ResimVer5", "77"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The out-parameter prints with its name; the result is then saved to the file and reported as
    // a byte count and path.
    EXPECT_EQ(r.out, "boy: 8\nsonuç: 8 bayt -> " + path + "\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xff\xd8\xff\xe0JFIF", 8));
}

TEST(CallTool, UsageErrorsAndFailedCalls)
{
    LocalResponder responder(methodHandler(serve));
    struct Case
    {
        QStringList args;
        int code;
    };
    const Case cases[] = {
        {{}, 2},
        {{"NoSuchMethod"}, 2},
        {{"EchoString"}, 2},               // missing argument
        {{"ResimVer5", "yedi"}, 2},        // not a number
        {{"SepetSayisi", "YOKALAN=1"}, 2}, // unknown record field
        {{"--bogus", "EchoString", "x"}, 2},
        {{"DepartmanlariGetir"}, 1}, // server error
    };
    for (const Case& c : cases) {
        const ToolRun r = call(responder, c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << c.args.join(' ').toStdString();
    }
    const ToolRun failed = call(responder, {"DepartmanlariGetir"});
    // The server's own error text reaches the tool's error output.
    EXPECT_NE(failed.err.indexOf("DepartmanlariGetir yok"), -1);
}

TEST(CallTool, TheProgramTakesTheServerFromTheEnvironment)
{
    LocalResponder responder(methodHandler(serve));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KESTROVA_SERVER", QStringLiteral("127.0.0.1:%1").arg(responder.port()));
    process.setProcessEnvironment(env);
    // KESTROVA_CALL_PATH is the built program's path, given by the build. The non-ASCII argument
    // checks that text round-trips through the process unchanged.
    process.start(QStringLiteral(KESTROVA_CALL_PATH), {"EchoString", "çağrı"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), "çağrı\n");
}
