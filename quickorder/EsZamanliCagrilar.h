#pragma once

// Many small remote calls, a few at a time: up to `genislik` workers, each with a connection of its
// own kept open from one job to the next, take the waiting jobs one after another without waiting for
// the UI thread; the completions run on the UI thread, several per turn of its event loop (a few
// milliseconds at most, then the loop turns again). Nothing runs on the UI thread but the
// completions; at most `genislik` calls are in flight. Stopping starts no new job; the jobs in flight
// finish and complete.

#include "remote/RemoteCall.h"

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>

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
        isEkle([is = std::move(is), bitti = std::move(bitti)](ServerConnection& c) -> std::function<void()> {
            auto sonuc = std::make_shared<T>(is(c));
            return [sonuc, bitti] { bitti(*sonuc); };
        });
    }
    // No job starts any more; those in flight finish. Another ekle() afterwards starts again.
    void durdur();
    bool calisiyor() const;
    int ucusta() const;
    int genislik() const;
    // Connections opened so far by all slots (keep-alive keeps this at the width).
    int baglantiSayisi() const;

    struct Ortak; // shared with the workers

Q_SIGNALS:
    // Nothing in flight and nothing waiting (after the last completion, or after durdur()).
    void bosaldi();

private:
    // The job on the worker answers its completion, which then runs on the UI thread.
    using Gorev = std::function<std::function<void()>(ServerConnection&)>;
    void isEkle(Gorev is);
    static void teslimEt(const std::shared_ptr<Ortak>& ortak);
    // The quick order's own workers (the global pool may be as small as the processor count).
    static QThreadPool& havuz();

    std::shared_ptr<Ortak> m_ortak;
};

} // namespace kestrova
