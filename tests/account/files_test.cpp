// The files tab: file type codes, the chunked read and its progress, the download's outcomes against
// a fake server (sizes, short streams, unsafe names, replacing a file), the tab's one load, and a
// download of a distributor file from the reference server.
#include "account/Dosyalar.h"
#include "common/MessageDialog.h"
#include "common/Shell.h"
#include "common/Sound.h"
#include "model/identity/Identity.h"
#include "remote/EnsureConnected.h"
#include "remote/RemoteCall.h"
#include "remote/testing/LocalResponder.h"
#include "screen/AppSupport.h"
#include "screen/TableScreen.h"
#include "screen/testing/PlainHost.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace kestrova;
using namespace kestrova::testing;

// Checks the files tab's pure helpers first, then the download and the screen against an
// in-process responder, and last a real download from the reference server. `DosyaTuru`,
// `parcaParcaOku` and `ilerleme` are called directly with table-driven cases. The fixture resets
// the shared static `Fake`, so `serve` answers `DosyaListesi2` and `BelgeIndir` from a known list
// of eight files. It also installs a recording shell, a counting sound, unattended dialogs and a
// no-op connect sleeper, then removes them in `TearDown`. Screen tests drive `Dosyalar` through
// `PlainHost` and poll with `qWaitFor`, because loading and downloading finish in the background.
TEST(FilesRules, FileTypeCodes)
{
    // The cases show that only the last extension counts, case-insensitively, and only after the
    // last backslash. So "klasör.pdf\\dosya" has no extension (0), and "arsiv.tar.pdf" is a PDF.
    // jpeg is not recognised although jpg is. The seven distinct codes 0 to 6 are what the
    // reference test later expects to find.
    const QList<std::pair<QString, int>> cases = {
        {"C:\\Belgeler\\katalog.pdf", 4},
        {"liste.PDF", 4},
        {"fiyat.xlsx", 6},
        {"fiyat.XLS", 6},
        {"resim.bmp", 2},
        {"resim.png", 2},
        {"foto.JPG", 2},
        {"foto.jpeg", 0},
        {"form.doc", 3},
        {"form.DOCX", 3},
        {"sunum.ppt", 5},
        {"sunum.pptx", 5},
        {"veri.mdb", 1},
        {"notlar.txt", 0},
        {"README", 0},
        {"", 0},
        {"klasör.pdf\\dosya", 0},
        {"arsiv.tar.pdf", 4},
    };
    for (const auto& [path, code] : cases)
        EXPECT_EQ(DosyaTuru(path), code) << path.toStdString();
}

TEST(FilesRules, ChunkedReadReportsProgressAndStopsAtTheFirstShortRead)
{
    // One stream of `bytes` bytes read against an announced `size`, with the exact progress
    // percentages expected in order.
    struct Case
    {
        const char* name;
        qint64 bytes;
        qint64 size;
        QList<int> progress;
    };
    // The expected lists imply 1024-byte chunks and one report per read, including the final short
    // or empty read. For example, 1500 bytes gives 1024*100/1500 = 68, then 100, and the 476-byte
    // read stops it. With 2048 bytes, a third zero-length read repeats 100.
    const QList<Case> cases = {
        {"exactly 2048 bytes", 2048, 2048, {50, 100, 100}},
        {"one short chunk", 100, 100, {100}},
        {"1500 bytes", 1500, 1500, {68, 100}},
        {"fewer than announced", 1024, 4096, {25, 25}},
        {"empty stream", 0, 10, {0}},
        // 64-bit arithmetic: 3 GB announced, 32-bit percent math would overflow here.
        {"large announcement", 2048, qint64(3) * 1024 * 1024 * 1024, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data(int(c.bytes), 'x');
        QBuffer stream(&data);
        stream.open(QIODevice::ReadOnly);
        // The expected buffer equals the whole data, so `parcaParcaOku` must rewind before
        // reading; leaving the position at the end would yield an empty buffer.
        stream.seek(data.size()); // read from the start whatever the position
        QByteArray buffer;
        QList<int> seen;
        parcaParcaOku(stream, c.size, buffer, [&](int p) { seen.append(p); });
        EXPECT_EQ(buffer, data);
        EXPECT_EQ(seen, c.progress);
    }
    // Percent math must stay in 64 bits: 2^40 of 2^41 is 50. An announced size of zero yields 0
    // rather than a division by zero.
    EXPECT_EQ(ilerleme(qint64(3) * 1024 * 1024 * 1024, qint64(3) * 1024 * 1024 * 1024), 100);
    EXPECT_EQ(ilerleme(qint64(1) << 40, qint64(1) << 41), 50);
    EXPECT_EQ(ilerleme(5, 0), 0);
}

namespace {

// The fake distributor: a list of files and, for each, what BelgeIndir answers.
struct FakeFile
{
    // Key that `BelgeIndir` receives as its first argument and looks up here.
    int sirano;
    QString aciklama;
    // Path reported by the list; the client classifies it with `DosyaTuru` to fill `TUR`.
    QString yol;
    QString adi; // name given by BelgeIndir
    qint64 size; // announced
    // May be shorter than `size` to make a short stream.
    QByteArray bytes;
};

struct Fake
{
    // Guards `files`; the two counters are atomic so the test can read them without taking the
    // lock.
    std::mutex lock;
    QList<FakeFile> files;
    std::atomic_int listCalls{0};
    std::atomic_int downloads{0};
};

// A function-local static lets the free function `serve` and each fixture share one fake.
Fake& fake()
{
    static Fake f;
    return f;
}

// Handles both methods under the lock. Any other method name fails with an error, and an unknown
// sirano in `BelgeIndir` fails with "Belge yok", which the client reports as `ECallError`.
bool serve(const MethodSpec& m, const std::vector<wire::Value>& in, std::vector<wire::Value>& out,
           QString& error)
{
    std::lock_guard guard(fake().lock);
    if (m.name == "DosyaListesi2") {
        ++fake().listCalls;
        MemTable t;
        t.setColumns({{"SIRANO", FieldType::Int32},
                      {"TUR", FieldType::Int32},
                      {"ACIKLAMA", FieldType::Text},
                      {"DOSYAYOL", FieldType::Text},
                      {"ILERI", FieldType::Int32}});
        for (const FakeFile& f : fake().files) {
            const int r = t.appendRow();
            t.setInt(r, 0, f.sirano);
            // The values 9 and 77 are deliberately wrong; the screen test expects `TUR` computed
            // from the path and `ILERI` reset to 0.
            t.setInt(r, 1, 9); // overwritten by the client
            t.setText(r, 2, f.aciklama);
            t.setText(r, 3, f.yol);
            t.setInt(r, 4, 77);
        }
        out = {t};
        return true;
    }
    if (m.name == "BelgeIndir") {
        ++fake().downloads;
        const int sirano = std::get<qint32>(in[0]);
        for (const FakeFile& f : fake().files) {
            if (f.sirano == sirano) {
                // Announced size, the name to save under, and the content, in the order
                // `BelgeIndirIs` unpacks them.
                out = {f.size, f.adi, f.bytes};
                return true;
            }
        }
        error = QStringLiteral("Belge yok");
        return false;
    }
    error = QStringLiteral("yok");
    return false;
}

struct CountingSound final : Sound
{
    void play(int code) override { codes.append(code); }
    QList<int> codes;
};

// Each test gets its own temporary home, responder port and desktop folder, so saved files and
// dialogs never leak between tests.
class FilesScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageDialog::reset();
        MessageDialog::setUnattended(true);
        // The no-op sleeper makes connection retries return at once; the previous one is kept for
        // `TearDown`.
        oldSleeper = setConnectSleeper([](std::chrono::milliseconds) {});
        shellLog = home.filePath(QStringLiteral("shell.log"));
        shell = std::make_unique<test::RecordingShell>(shellLog);
        Shell::setInstance(shell.get());
        Sound::setInstance(&sound);
        bagc.setHostName(QStringLiteral("127.0.0.1"));
        bagc.setPort(responder.port());
        desktop = home.filePath(QStringLiteral("Masaustu"));
        QDir().mkpath(desktop);
        std::lock_guard guard(fake().lock);
        fake().listCalls = 0;
        fake().downloads = 0;
        // Rows 2 and 3 cover an empty file and a short stream. Rows 4 to 8 give names that must be
        // refused: a parent step, a drive prefix, a control character, a backslash and "..".
        fake().files = {
            {1, "Katalog", "D:\\dosyalar\\katalog.pdf", "katalog.pdf", 2048, QByteArray(2048, 'k')},
            {2, "Boş", "bos.xlsx", "bos.xlsx", 0, {}},
            {3, "Yarım", "yarim.doc", "yarim.doc", 3000, QByteArray(2000, 'y')},
            {4, "Kaçak", "kacak.pdf", "../kacak.pdf", 10, QByteArray(10, 'z')},
            {5, "Sürücü", "surucu.pdf", "C:evil.pdf", 10, QByteArray(10, 'z')},
            {6, "Kontrol", "kontrol.pdf", QStringLiteral("a\nb.pdf"), 10, QByteArray(10, 'z')},
            {7, "Ayraç", "ayrac.pdf", "alt\\dosya.pdf", 10, QByteArray(10, 'z')},
            {8, "Nokta", "nokta.pdf", "..", 10, QByteArray(10, 'z')},
        };
    }
    void TearDown() override
    {
        setConnectSleeper(oldSleeper);
        Shell::setInstance(nullptr);
        Sound::setInstance(nullptr);
        MessageDialog::setUnattended(false);
        MessageDialog::reset();
    }
    // Downloads into the fixture's desktop, recording progress only when a list is given.
    IndirmeSonucu download(int sirano, QList<int>* progress = nullptr)
    {
        return BelgeIndirIs(bagc, sirano, desktop, [&](int p) {
            if (progress)
                progress->append(p);
        });
    }

    QTemporaryDir home;
    LocalResponder responder{methodHandler(serve)};
    ServerConnection bagc;
    Sleeper oldSleeper;
    QString shellLog;
    QString desktop;
    std::unique_ptr<test::RecordingShell> shell;
    CountingSound sound;
};

} // namespace

TEST_F(FilesScreen, DownloadOutcomes)
{
    QList<int> progress;
    // A file of the same name is replaced without asking.
    const QString target = QDir(desktop).filePath(QStringLiteral("katalog.pdf"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("eski içerik, daha uzun olabilir");
    }
    // 2048 bytes replace the longer old file completely: the content check below would fail if old
    // bytes remained past the end.
    IndirmeSonucu r = download(1, &progress);
    EXPECT_TRUE(r.hata.isEmpty()) << r.hata.toStdString();
    EXPECT_EQ(r.yol, target);
    EXPECT_EQ(progress, QList<int>({50, 100, 100}));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray(2048, 'k'));

    // Size 0 and a short stream: nothing saved, nothing said.
    for (int sirano : {2, 3}) {
        progress.clear();
        r = download(sirano, &progress);
        EXPECT_TRUE(r.hata.isEmpty()) << sirano;
        EXPECT_TRUE(r.yol.isEmpty()) << sirano;
    }
    EXPECT_FALSE(QFile::exists(QDir(desktop).filePath(QStringLiteral("yarim.doc"))));
    // Only the last loop pass survives the clear: for 2000 of 3000 bytes, 1024*100/3000 = 34 and
    // 2000*100/3000 = 66, then the short read ends it.
    EXPECT_EQ(progress, QList<int>({34, 66})) << "the bar stays where the short stream stopped";

    // Names that are not plain file names are refused.
    for (int sirano : {4, 5, 6, 7, 8}) {
        r = download(sirano);
        EXPECT_TRUE(r.hata.startsWith(QStringLiteral("Hata: EInvalidFileName: "))) << r.hata.toStdString();
        EXPECT_TRUE(r.yol.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("kacak.pdf"))));
    // Refused and incomplete downloads must leave neither a partial file nor a temporary one
    // beside the real file.
    EXPECT_EQ(QDir(desktop).entryList(QDir::Files), QStringList({QStringLiteral("katalog.pdf")}))
        << "no temporary files are left behind";

    // No desktop folder, a call error and no server.
    r = BelgeIndirIs(bagc, 1, QString(), {});
    // An empty desktop path reports this fixed message without calling the server.
    EXPECT_EQ(r.hata, QStringLiteral("Hata: Exception: SHGetPathFromIDList failed : invalid pidl"));
    r = download(42);
    EXPECT_TRUE(r.hata.startsWith(QStringLiteral("Hata: ECallError: "))) << r.hata.toStdString();
    EXPECT_TRUE(r.hata.contains(QStringLiteral("Belge yok"))) << r.hata.toStdString();
    ServerConnection gone;
    gone.setHostName(QStringLiteral("127.0.0.1"));
    // Nothing is expected to listen on port 1, so the call fails with a connection error.
    gone.setPort(1);
    r = BelgeIndirIs(gone, 1, desktop, {});
    EXPECT_TRUE(r.hata.startsWith(QStringLiteral("Hata: EConnectionError: "))) << r.hata.toStdString();
}

TEST_F(FilesScreen, ListLoadsOnceAndADownloadBlocksTheNext)
{
    // Pointing HOME and XDG_CONFIG_HOME into the temporary folder makes `masaustuKlasoru` resolve
    // there, as the `startsWith` check below confirms.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    PlainHost host(bagc);
    auto* screen = new Dosyalar(host);
    host.signIn(0);
    EXPECT_EQ(screen->grid->rowHeight(), 58);
    host.setTab(Tab::Dosyalar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->loader()->loaded(); }, 20000));
    // The caption carries the row count before "=".
    EXPECT_EQ(host.tabCaption(Tab::Dosyalar), QStringLiteral("8=Dosyalar"));
    MemTable& t = screen->dosyatable;
    ASSERT_EQ(t.rowCount(), 8);
    EXPECT_EQ(t.value(0, u"TUR").toInt(), 4);
    EXPECT_EQ(t.value(1, u"TUR").toInt(), 6);
    EXPECT_EQ(t.value(2, u"TUR").toInt(), 3);
    EXPECT_EQ(t.value(0, u"ILERI").toInt(), 0);
    EXPECT_EQ(screen->grid->cellText(0, u"ACIKLAMA"), QStringLiteral("Katalog"));

    // Showing the tab again does not load again.
    host.setTab(Tab::StokListesi);
    host.setTab(Tab::Dosyalar);
    QTest::qWait(100);
    // One server call in total proves the second showing reused the loaded table.
    EXPECT_EQ(fake().listCalls.load(), 1);

    // "No" starts nothing.
    MessageDialog::setNextAnswer(mrNo);
    // Row 0 is sirano 1; the question shows that file's description.
    screen->ViewMasterBUTTONPropertiesButtonClick(0);
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text, QStringLiteral("Belge: Katalog\r\nİndirmek İstiyor musunuz ?"));
    EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Question);
    EXPECT_EQ(MessageDialog::shown()[0].focus, MsgButton::Yes);
    EXPECT_FALSE(screen->indirmeyapiliyormu());
    EXPECT_EQ(fake().downloads.load(), 0);

    // "Yes": the download runs in the background; meanwhile the buttons are inert.
    QList<bool> announced;
    QObject::connect(screen, &Dosyalar::indirmeDurumuDegisti, [&](bool on) { announced.append(on); });
    MessageDialog::setNextAnswer(mrYes);
    screen->ViewMasterBUTTONPropertiesButtonClick(0);
    EXPECT_TRUE(screen->indirmeyapiliyormu());
    // While busy, a click asks nothing and `BelgeyiIndir` refuses, so the dialog count stays at
    // the two questions.
    screen->ViewMasterBUTTONPropertiesButtonClick(0); // no question while a download runs
    EXPECT_FALSE(screen->BelgeyiIndir(1));
    EXPECT_EQ(MessageDialog::shown().size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->indirmeyapiliyormu(); }, 20000));
    EXPECT_EQ(announced, (QList<bool>{true, false})) << "the start and the end, once each";
    // The grid row's progress column reaches 100 from the 2048-byte download.
    EXPECT_EQ(t.value(0, u"ILERI").toInt(), 100);
    EXPECT_EQ(fake().downloads.load(), 1);
    const QString saved = QDir(masaustuKlasoru()).filePath(QStringLiteral("katalog.pdf"));
    EXPECT_TRUE(saved.startsWith(home.path()));
    EXPECT_TRUE(QFile::exists(saved));
    // The saved file is opened through the shell exactly once, and only for a successful download.
    EXPECT_EQ(shell->lines(), QStringList({saved}));
    EXPECT_EQ(sound.codes.count(soundAsterisk), 1);
    // the user is told where the file went
    ASSERT_EQ(MessageDialog::shown().size(), 3);
    EXPECT_EQ(MessageDialog::shown()[2].kind, MsgKind::Information);
    EXPECT_EQ(MessageDialog::shown()[2].text,
              QStringLiteral("Dosya kaydedildi:\r\n") + QDir::toNativeSeparators(saved));

    // A refused name: the error message, and the next download may start.
    MessageDialog::setNextAnswer(mrYes);
    screen->ViewMasterBUTTONPropertiesButtonClick(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->indirmeyapiliyormu(); }, 20000));
    // Two dialogs for this attempt: the question and then the error.
    ASSERT_EQ(MessageDialog::shown().size(), 5);
    EXPECT_EQ(MessageDialog::shown()[4].kind, MsgKind::Error);
    EXPECT_TRUE(MessageDialog::shown()[4].text.startsWith(QStringLiteral("Hata: EInvalidFileName: ")));
    EXPECT_EQ(shell->lines().size(), 1);

    // Nothing came (an empty or a short file): no file, and the user hears so.
    for (int row : {1, 2}) {
        // Dialogs are reset per row, so each attempt shows exactly the question and the failure.
        MessageDialog::reset();
        MessageDialog::setNextAnswer(mrYes);
        screen->ViewMasterBUTTONPropertiesButtonClick(row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->indirmeyapiliyormu(); }, 20000));
        ASSERT_EQ(MessageDialog::shown().size(), 2) << row;
        EXPECT_EQ(MessageDialog::shown()[1].kind, MsgKind::Error);
        EXPECT_EQ(MessageDialog::shown()[1].text, QStringLiteral("Dosya indirilemedi."));
    }
    // Neither the refused nor the empty download opened anything.
    EXPECT_EQ(shell->lines().size(), 1);
}

TEST_F(FilesScreen, FailedListLoadTriesAgainOnTheNextShowing)
{
    ServerConnection gone;
    gone.setHostName(QStringLiteral("127.0.0.1"));
    gone.setPort(1);
    PlainHost host(gone);
    auto* screen = new Dosyalar(host);
    host.signIn(0);
    host.setTab(Tab::Dosyalar);
    // Waits for the attempt to end rather than succeed, since port 1 never answers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loader()->isLoading(); }, 20000));
    EXPECT_FALSE(screen->loader()->loaded());
    ASSERT_EQ(MessageDialog::shown().size(), 1);
    EXPECT_EQ(MessageDialog::shown()[0].text,
              QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
    // Switching the same connection to the live port lets the next showing succeed, proving a
    // failed load is not marked as done.
    gone.setPort(responder.port());
    host.setTab(Tab::StokListesi);
    host.setTab(Tab::Dosyalar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->loader()->loaded(); }, 20000));
    EXPECT_EQ(screen->dosyatable.rowCount(), 8);
}

TEST(FilesReference, DownloadsADistributorFile)
{
    auto& server = test::ReferenceServer::instance();
    ASSERT_TRUE(server.ok) << server.error.toStdString();
    test::prepareClient();
    ServerConnection bagc;
    bagc.setHostName(QStringLiteral("127.0.0.1"));
    bagc.setPort(server.port);
    // The file list is for signed-in users: sign in on bagc as the login does.
    ASSERT_TRUE(server.registerMachine(GetMachineId(), QStringLiteral("DEMO")));
    auto session =
        callRemote<TSonucBilgisi>(bagc, Via::Main, Connect::OpenOnce,
                                  [](TServerMethods1Client& c) { return c.BuyukGetir(GetMachineId()); });
    ASSERT_TRUE(session.succeeded()) << session.error.toStdString();
    auto list =
        callRemote<MemTable>(bagc, Via::Main, Connect::RetrySilently,
                             [](TServerMethods1Client& c, MemTable& t) { return c.DosyaListesi2(t); });
    ASSERT_TRUE(list.succeeded()) << list.error.toStdString();
    ASSERT_GT(list.value.rowCount(), 0);
    QSet<int> codes;
    int pdf = -1;
    // Collects every type code offered and remembers the first PDF's sirano for the download.
    for (int r = 0; r < list.value.rowCount(); ++r) {
        const int code = DosyaTuru(list.value.value(r, u"DOSYAYOL").toString());
        codes.insert(code);
        if (code == 4 && pdf < 0)
            pdf = list.value.value(r, u"SIRANO").toInt();
    }
    EXPECT_EQ(codes.size(), 7) << "the demo offers every file type";
    ASSERT_GT(pdf, 0);
    QTemporaryDir desktop;
    QList<int> progress;
    const IndirmeSonucu r = BelgeIndirIs(bagc, pdf, desktop.path(), [&](int p) { progress.append(p); });
    ASSERT_TRUE(r.hata.isEmpty()) << r.hata.toStdString();
    ASSERT_FALSE(r.yol.isEmpty());
    QFile file(r.yol);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A real PDF starts with this signature, which shows the bytes were written unchanged.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    // Progress may repeat values but never go back, and it ends at 100 for a complete file.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}
