#pragma once

// Many small remote calls, a few at a time: each job runs on a worker with one of at most `genislik`
// connections of its own, kept open from one job to the next; its completion runs on the UI thread
// and the next job starts on the freed connection. Nothing runs on the UI thread; at most `genislik`
// calls are in flight. Stopping starts no new job; the jobs in flight finish and complete.

#include "remote/RemoteCall.h"

#include <QObject>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace kestrova {

inline constexpr int kEnCokEsZamanli = 4;

class EsZamanliCagrilar final : public QObject
{
    Q_OBJECT
public:
    // Work on the worker with the job's connection; its answer is handed to the completion.
    template <class T> using Is = std::function<T(ServerConnection&)>;

    EsZamanliCagrilar(const ServerConnection& bagc, int genislik, QObject* parent);
    ~EsZamanliCagrilar() override;

    template <class T> void ekle(Is<T> is, std::function<void(T&)> bitti)
    {
        m_kuyruk.push_back([this, is = std::move(is), bitti = std::move(bitti)](int yuva) mutable {
            std::shared_ptr<ServerConnection> baglanti = m_baglantilar[size_t(yuva)];
            runInBackground<T>(
                this, [baglanti, is = std::move(is)]() { return is(*baglanti); },
                [this, yuva, bitti = std::move(bitti)](T& sonuc) {
                    bitti(sonuc);
                    isBitti(yuva);
                },
                &havuz());
        });
        surdur();
    }
    // No job starts any more; those in flight finish. Another ekle() afterwards starts again.
    void durdur();
    bool calisiyor() const { return m_ucusta > 0 || !m_kuyruk.empty(); }
    int ucusta() const { return m_ucusta; }
    int genislik() const { return int(m_baglantilar.size()); }
    // Connections opened so far by all slots (keep-alive keeps this at the width).
    int baglantiSayisi() const;

Q_SIGNALS:
    // Nothing in flight and nothing waiting (after the last completion, or after durdur()).
    void bosaldi();

private:
    void surdur();
    void isBitti(int yuva);
    // The quick order's own workers (the global pool may be as small as the processor count).
    static QThreadPool& havuz();

    std::vector<std::shared_ptr<ServerConnection>> m_baglantilar;
    std::vector<bool> m_dolu;
    std::deque<std::function<void(int)>> m_kuyruk;
    int m_ucusta = 0;
};

} // namespace kestrova
