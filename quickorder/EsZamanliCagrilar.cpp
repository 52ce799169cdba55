#include "quickorder/EsZamanliCagrilar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <utility>
#include <vector>

namespace kestrova {

namespace {

// Jobs a worker takes in a row before it lets other work of the pool have its thread.
constexpr int kArtArda = 16;
// Completions run on the UI thread per turn of its event loop, for at most this long.
constexpr qint64 kTeslimMs = 8;

} // namespace

struct EsZamanliCagrilar::Ortak
{
    mutable QMutex kilit;
    std::deque<Gorev> kuyruk;                                   // jobs no worker took yet
    std::vector<std::shared_ptr<ServerConnection>> baglantilar; // one per slot, kept open
    std::vector<bool> dolu;                                     // a worker runs on the slot
    std::deque<std::function<void()>> biten;                    // completions waiting for the UI thread
    bool teslimBekliyor = false;                                // a turn of completions is posted
    int ucusta = 0;                                             // taken by a worker, completion not yet run
    QPointer<EsZamanliCagrilar> sahip;                          // the UI thread's alone

    static void calis(const std::shared_ptr<Ortak>& ortak, int yuva);
};

void EsZamanliCagrilar::Ortak::calis(const std::shared_ptr<Ortak>& ortak, int yuva)
{
    ServerConnection& baglanti = *ortak->baglantilar[size_t(yuva)];
    for (int n = 0;; ++n) {
        Gorev is;
        {
            QMutexLocker lock(&ortak->kilit);
            if (ortak->kuyruk.empty()) {
                ortak->dolu[size_t(yuva)] = false;
                return;
            }
            if (n == kArtArda) {
                // The slot stays taken; the same worker goes on after what waits in the pool.
                havuz().start([ortak, yuva] { calis(ortak, yuva); });
                return;
            }
            is = std::move(ortak->kuyruk.front());
            ortak->kuyruk.pop_front();
            ++ortak->ucusta;
        }
        std::function<void()> bitti = is(baglanti);
        is = nullptr;
        bool gonder = false;
        {
            QMutexLocker lock(&ortak->kilit);
            ortak->biten.push_back(std::move(bitti));
            gonder = !std::exchange(ortak->teslimBekliyor, true);
        }
        if (gonder)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [ortak] { teslimEt(ortak); }, Qt::QueuedConnection);
    }
}

EsZamanliCagrilar::EsZamanliCagrilar(const ServerConnection& bagc, int genislik, QObject* parent)
    : QObject(parent), m_ortak(std::make_shared<Ortak>())
{
    genislik = qBound(1, genislik, kEnCokEsZamanli);
    for (int i = 0; i < genislik; ++i)
        m_ortak->baglantilar.push_back(std::shared_ptr<ServerConnection>(bagc.clone()));
    m_ortak->dolu.assign(size_t(genislik), false);
    m_ortak->sahip = this;
}

// The jobs in flight keep their connections; their completions are dropped once this is gone.
EsZamanliCagrilar::~EsZamanliCagrilar()
{
    QMutexLocker lock(&m_ortak->kilit);
    m_ortak->kuyruk.clear();
}

QThreadPool& EsZamanliCagrilar::havuz()
{
    static QPointer<QThreadPool> threads;
    return *applicationPool(threads, kEnCokEsZamanli);
}

void EsZamanliCagrilar::isEkle(Gorev is)
{
    QMutexLocker lock(&m_ortak->kilit);
    m_ortak->kuyruk.push_back(std::move(is));
    size_t bekleyen = m_ortak->kuyruk.size();
    for (size_t yuva = 0; yuva < m_ortak->dolu.size() && bekleyen > 0; ++yuva) {
        if (m_ortak->dolu[yuva])
            continue;
        m_ortak->dolu[yuva] = true;
        --bekleyen;
        havuz().start([ortak = m_ortak, yuva] { Ortak::calis(ortak, int(yuva)); });
    }
}

void EsZamanliCagrilar::teslimEt(const std::shared_ptr<Ortak>& ortak)
{
    QElapsedTimer sure;
    sure.start();
    for (;;) {
        if (!ortak->sahip)
            return; // gone: what is left is dropped with the last worker
        std::function<void()> bitti;
        {
            QMutexLocker lock(&ortak->kilit);
            if (ortak->biten.empty()) {
                ortak->teslimBekliyor = false;
                break;
            }
            bitti = std::move(ortak->biten.front());
            ortak->biten.pop_front();
        }
        bitti();
        bitti = nullptr;
        bool kaldi = false;
        {
            QMutexLocker lock(&ortak->kilit);
            --ortak->ucusta;
            kaldi = !ortak->biten.empty();
        }
        if (kaldi && sure.elapsed() >= kTeslimMs && ortak->sahip) {
            // The window's own events come first; the rest on the next turn.
            QTimer::singleShot(0, ortak->sahip.data(), [ortak] { teslimEt(ortak); });
            return;
        }
    }
    if (ortak->sahip && !ortak->sahip->calisiyor())
        Q_EMIT ortak->sahip->bosaldi();
}

void EsZamanliCagrilar::durdur()
{
    {
        QMutexLocker lock(&m_ortak->kilit);
        m_ortak->kuyruk.clear();
        if (m_ortak->ucusta > 0)
            return;
    }
    QTimer::singleShot(0, this, [this] {
        if (!calisiyor())
            Q_EMIT bosaldi();
    });
}

bool EsZamanliCagrilar::calisiyor() const
{
    QMutexLocker lock(&m_ortak->kilit);
    return m_ortak->ucusta > 0 || !m_ortak->kuyruk.empty();
}

int EsZamanliCagrilar::ucusta() const
{
    QMutexLocker lock(&m_ortak->kilit);
    return m_ortak->ucusta;
}

int EsZamanliCagrilar::genislik() const
{
    return int(m_ortak->baglantilar.size());
}

int EsZamanliCagrilar::baglantiSayisi() const
{
    int n = 0;
    for (const auto& b : m_ortak->baglantilar)
        n += b->connectCount();
    return n;
}

} // namespace kestrova
