#include "quickorder/EsZamanliCagrilar.h"

#include <QCoreApplication>
#include <QTimer>

namespace kestrova {

EsZamanliCagrilar::EsZamanliCagrilar(const ServerConnection& bagc, int genislik, QObject* parent)
    : QObject(parent)
{
    genislik = qBound(1, genislik, kEnCokEsZamanli);
    for (int i = 0; i < genislik; ++i)
        m_baglantilar.push_back(std::shared_ptr<ServerConnection>(bagc.clone()));
    m_dolu.assign(size_t(genislik), false);
}

// The jobs in flight keep their connections; their completions are dropped once this is gone.
EsZamanliCagrilar::~EsZamanliCagrilar() = default;

QThreadPool& EsZamanliCagrilar::havuz()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(kEnCokEsZamanli);
        p->setExpiryTimeout(60000);
        return p;
    }();
    return *pool;
}

void EsZamanliCagrilar::durdur()
{
    m_kuyruk.clear();
    if (m_ucusta == 0)
        QTimer::singleShot(0, this, [this] {
            if (!calisiyor())
                Q_EMIT bosaldi();
        });
}

int EsZamanliCagrilar::baglantiSayisi() const
{
    int n = 0;
    for (const auto& b : m_baglantilar)
        n += b->connectCount();
    return n;
}

void EsZamanliCagrilar::surdur()
{
    for (size_t yuva = 0; yuva < m_dolu.size() && !m_kuyruk.empty(); ++yuva) {
        if (m_dolu[yuva])
            continue;
        auto is = std::move(m_kuyruk.front());
        m_kuyruk.pop_front();
        m_dolu[yuva] = true;
        ++m_ucusta;
        is(int(yuva));
    }
}

void EsZamanliCagrilar::isBitti(int yuva)
{
    m_dolu[size_t(yuva)] = false;
    --m_ucusta;
    surdur();
    if (!calisiyor())
        Q_EMIT bosaldi();
}

} // namespace kestrova
