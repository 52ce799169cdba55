// What the quick order does off the UI thread: the lines of a load made ready (states, code keys, the
// codes to search) with their preview table, and the calls run a few at a time by workers that do
// not wait for the UI thread.

#include "protocol/SearchText.h"
#include "quickorder/EsZamanliCagrilar.h"
#include "quickorder/HizliSiparisListesi.h"
#include "quickorder/OnizlemeTablosu.h"
#include "remote/ServerConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

const OnizlemeSatiri* satirOf(const HazirSatirlar& h, const QString& kod, bool gecerli)
{
    for (const OnizlemeSatiri& s : h.satirlar) {
        if (s.kaynak.kod == kod && s.kaynak.gecerli() == gecerli)
            return &s;
    }
    return nullptr;
}

bool waitFor(const std::function<bool()>& done, int ms = 20000, bool events = true)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        if (events)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// A job held on its worker until the test lets it go.
void bekle(const std::atomic<bool>& birak)
{
    QElapsedTimer t;
    t.start();
    while (!birak.load() && t.elapsed() < 20000)
        QThread::msleep(1);
}

} // namespace

TEST(QuickOrderPrepare, LinesGetTheirStatesKeysAndTheCodesToSearch)
{
    const HazirSatirlar h = satirlariHazirla(metniOku(QStringLiteral("Stok Kod;Miktar\n"
                                                                     "FRN.10001;2\n"
                                                                     "AB;3\n"
                                                                     "FLT.10345;abc\n"
                                                                     "frn-10001;1\n"
                                                                     "XYZ-123;4\n"
                                                                     "FLT.10345;5\n")));
    struct Case
    {
        QString kod;
        bool gecerli;
        SatirDurumu durum;
        bool isaretli;
    };
    const Case cases[] = {
        {QStringLiteral("FRN.10001"), true, SatirDurumu::Araniyor, true},
        {QStringLiteral("AB"), true, SatirDurumu::Bulunamadi, false}, // too short to search
        {QStringLiteral("FLT.10345"), false, SatirDurumu::Hatali, false},
        {QStringLiteral("XYZ-123"), true, SatirDurumu::Araniyor, true},
        {QStringLiteral("FLT.10345"), true, SatirDurumu::Araniyor, true},
    };
    ASSERT_EQ(h.satirlar.size(), std::size(cases)); // the second FRN line joined the first
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kod.toStdString());
        const OnizlemeSatiri* s = satirOf(h, c.kod, c.gecerli);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->durum, c.durum);
        EXPECT_EQ(s->isaretli, c.isaretli);
        EXPECT_EQ(s->anahtar, kodAnahtari(c.kod));
        EXPECT_TRUE(h.anahtarlar.value(s->anahtar).contains(int(s - h.satirlar.data())));
        if (!c.gecerli) {
            EXPECT_EQ(s->mesaj, s->kaynak.hata);
        }
        if (c.durum == SatirDurumu::Bulunamadi) {
            EXPECT_EQ(s->mesaj, QStringLiteral("Aramak için kod en az 3 karakter olmalı."));
        }
    }
    EXPECT_EQ(satirOf(h, QStringLiteral("FRN.10001"), true)->kaynak.miktar, 3);
    // The refused line and the valid one of the same code share its key.
    EXPECT_EQ(h.anahtarlar.value(kodAnahtari(QStringLiteral("FLT.10345"))).size(), 2);
    // Each code searched once, in the lines' order; the short one and the refused line not at all.
    QStringList aranan;
    for (const AranacakKod& a : h.aranacak) {
        EXPECT_EQ(a.anahtar, kodAnahtari(a.kod));
        EXPECT_EQ(a.aranan, foldForSearch(a.kod));
        aranan << a.kod;
    }
    EXPECT_EQ(aranan, (QStringList{QStringLiteral("FRN.10001"), QStringLiteral("XYZ-123"),
                                   QStringLiteral("FLT.10345")}));
}

TEST(QuickOrderPrepare, ThePreviewTableHasARowPerLineAsTheGridShowsIt)
{
    HazirSatirlar h =
        satirlariHazirla(metniOku(QStringLiteral("FRN.10001;2\nAB;3\nFLT.10345;abc\nXYZ-123;4\n")));
    // One line resolved to several stocks, none chosen yet.
    Aday a;
    a.stokno = 7;
    a.barkod = QStringLiteral("XYZ-123");
    Aday b = a;
    b.stokno = 8;
    OnizlemeSatiri& coklu = h.satirlar[3];
    coklu.adaylar = {a, b};
    coklu.durum = SatirDurumu::BirdenFazla;
    const MemTable t = onizlemeTablosuKur(h.satirlar);
    ASSERT_EQ(t.rowCount(), h.satirlar.size());
    for (int r = 0; r < t.rowCount(); ++r) {
        const OnizlemeSatiri& s = h.satirlar[r];
        SCOPED_TRACE(r);
        EXPECT_EQ(t.textAt(r, t.columnIndex(u"KOD")), s.kaynak.kod);
        EXPECT_EQ(t.textAt(r, t.columnIndex(u"SONUC")), durumMetni(s.durum));
        EXPECT_EQ(t.intAt(r, t.columnIndex(u"SEC")), s.isaretli ? 1 : 0);
        EXPECT_EQ(t.textAt(r, t.columnIndex(u"MESAJ")), s.mesaj);
        EXPECT_EQ(t.textAt(r, t.columnIndex(u"SATIRNO")), QString::number(s.kaynak.satirNo));
    }
    EXPECT_EQ(t.textAt(3, t.columnIndex(u"BARKOD")), QStringLiteral("Seçin (2) ▾"));
    EXPECT_TRUE(t.isNull(2, t.columnIndex(u"MIKTAR"))); // "abc" is no quantity
    EXPECT_EQ(t.intAt(0, t.columnIndex(u"MIKTAR")), 2);
}

// Many calls, four at a time: every job runs though the UI thread turns no event loop meanwhile, at
// most four at once and four reached, each completion once on the UI thread, then "bosaldi" once.
TEST(QuickOrderCalls, WorkersGoOnWithoutTheUiThreadFourAtATime)
{
    ServerConnection bagc;
    EsZamanliCagrilar cagrilar(bagc, kEnCokEsZamanli, nullptr);
    std::atomic<int> ucusta{0}, enCok{0}, calisan{0};
    int bitti = 0, bosaldi = 0;
    bool hepsiUiDe = true;
    QObject::connect(&cagrilar, &EsZamanliCagrilar::bosaldi, [&] { ++bosaldi; });
    constexpr int kIs = 40;
    for (int i = 0; i < kIs; ++i) {
        cagrilar.ekle<int>(
            [&, i](ServerConnection&) {
                const int n = ++ucusta;
                int m = enCok.load();
                while (n > m && !enCok.compare_exchange_weak(m, n)) {
                }
                // The first jobs wait for the others to come: four run side by side.
                QElapsedTimer t;
                t.start();
                while (i < kEnCokEsZamanli && enCok.load() < kEnCokEsZamanli && t.elapsed() < 10000)
                    QThread::msleep(1);
                --ucusta;
                ++calisan;
                return i;
            },
            [&](int&) {
                hepsiUiDe = hepsiUiDe && QThread::currentThread() == QCoreApplication::instance()->thread();
                ++bitti;
            });
    }
    EXPECT_TRUE(cagrilar.calisiyor());
    EXPECT_TRUE(waitFor([&] { return calisan.load() == kIs; }, 30000, /*events=*/false));
    EXPECT_EQ(bitti, 0); // completions wait for the UI thread
    EXPECT_TRUE(waitFor([&] { return bosaldi > 0; }));
    EXPECT_EQ(enCok.load(), kEnCokEsZamanli);
    EXPECT_EQ(bitti, kIs);
    EXPECT_TRUE(hepsiUiDe);
    EXPECT_FALSE(cagrilar.calisiyor());
    QCoreApplication::processEvents();
    EXPECT_EQ(bosaldi, 1);
}

// Stopped: the jobs waiting never start; those in flight finish and complete.
TEST(QuickOrderCalls, StoppingStartsNoNewJob)
{
    ServerConnection bagc;
    EsZamanliCagrilar cagrilar(bagc, kEnCokEsZamanli, nullptr);
    std::atomic<bool> birak{false};
    std::atomic<int> basladi{0};
    int bitti = 0, bosaldi = 0;
    QObject::connect(&cagrilar, &EsZamanliCagrilar::bosaldi, [&] { ++bosaldi; });
    for (int i = 0; i < 12; ++i) {
        cagrilar.ekle<int>(
            [&](ServerConnection&) {
                ++basladi;
                bekle(birak);
                return 0;
            },
            [&](int&) { ++bitti; });
    }
    ASSERT_TRUE(waitFor([&] { return basladi.load() == kEnCokEsZamanli; }));
    cagrilar.durdur();
    birak = true;
    EXPECT_TRUE(waitFor([&] { return bosaldi > 0; }));
    EXPECT_EQ(basladi.load(), kEnCokEsZamanli);
    EXPECT_EQ(bitti, kEnCokEsZamanli);
    EXPECT_FALSE(cagrilar.calisiyor());
}

// Gone before its jobs finish: their completions are dropped, nothing runs on a dead object.
TEST(QuickOrderCalls, CompletionsOfAGoneCallerAreDropped)
{
    ServerConnection bagc;
    std::atomic<bool> birak{false};
    std::atomic<int> basladi{0}, bitenIs{0};
    int bitti = 0;
    {
        EsZamanliCagrilar cagrilar(bagc, 2, nullptr);
        for (int i = 0; i < 6; ++i) {
            cagrilar.ekle<int>(
                [&](ServerConnection&) {
                    ++basladi;
                    bekle(birak);
                    ++bitenIs;
                    return 0;
                },
                [&](int&) { ++bitti; });
        }
        ASSERT_TRUE(waitFor([&] { return basladi.load() == 2; }, 20000, /*events=*/false));
    }
    birak = true;
    EXPECT_TRUE(waitFor([&] { return bitenIs.load() == 2; }));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(bitenIs.load(), 2); // the waiting jobs went with it
    EXPECT_EQ(bitti, 0);
}
