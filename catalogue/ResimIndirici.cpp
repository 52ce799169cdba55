/*
 * ResimIndirici fetches one stock's picture with ResimVer5 on a background job owned by the
 * QObject m_job, using a cloned connection. The worker slices the returned bytes into kParca
 * chunks and sends progress to the UI thread as queued calls. Each call is dropped if the job or
 * the downloader has gone by then. The completion handler releases the job, emits ProgressGizle,
 * and emits resimGeldi only for a picture of the announced size that decodes. start acts once, and
 * cancel or destruction deletes the job.
 */
#include "catalogue/ResimIndirici.h"

#include "remote/RemoteCall.h"

#include <QPointer>

namespace kestrova {

namespace {

struct Sonuc
{
    bool tamam = false; // the announced size arrived whole and decoded
    QImage resim;
};

} // namespace

ResimIndirici::ResimIndirici(const ServerConnection& bagc, int stokno, QObject* parent)
    : QObject(parent), m_bagc(bagc), m_stokno(stokno)
{
}

ResimIndirici::~ResimIndirici()
{
    cancel();
}

void ResimIndirici::cancel()
{
    delete m_job; // raises the worker's cancellation flag; its completion is dropped
    m_job = nullptr;
}

void ResimIndirici::start()
{
    if (m_started)
        return;
    m_started = true;
    // The job is a child of the downloader, and isRunning reports true while it exists.
    m_job = new QObject(this);
    // Updates on their way to the UI thread are looked at there, where the job may have gone.
    QPointer<QObject> job = m_job;
    QPointer<ResimIndirici> self = this;
    // post queues an update onto the application object's thread and applies it only if the
    // QPointers show that both the job and the downloader still exist when it runs.
    auto post = [job, self](auto update) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job, self, update] {
                if (job && self)
                    update(*self);
            },
            Qt::QueuedConnection);
    };
    // The worker captures a cloned connection and a copy of the stock number, so it never reads
    // the downloader's members.
    std::shared_ptr<ServerConnection> clone = m_bagc.clone();
    const int stokno = m_stokno;
    runInBackground<Sonuc>(
        m_job,
        [clone, stokno, post](const JobContext& context) {
            Sonuc sonuc;
            qint64 boy = 0;
            QByteArray stream;
            const CallOutcome<QByteArray> answer =
                callOn<QByteArray>(*clone, Connect::Retry, [stokno, &boy](TServerMethods1Client& client) {
                    return client.ResimVer5(stokno, boy);
                });
            if (!answer.succeeded())
                return sonuc;
            if (boy > 0)
                post([boy](ResimIndirici& r) { Q_EMIT r.ProgressGoster(boy); });
            if (boy == 0)
                return sonuc;
            QByteArray buffer;
            // The reserve is the smaller of the received size and the announced size.
            buffer.reserve(qMin<qsizetype>(answer.value.size(), qsizetype(boy)));
            qsizetype at = 0;
            // Cancellation is checked before each slice. For 2500 bytes the slices are 1024, 1024
            // and 452, and the short one ends the loop; for 2048 bytes a third, empty slice ends
            // it with no progress update.
            for (;;) {
                if (context.cancelled())
                    return sonuc;
                const QByteArray chunk = answer.value.mid(at, kParca);
                at += chunk.size();
                buffer += chunk;
                if (!chunk.isEmpty()) {
                    const qint64 okunan = buffer.size();
                    post([okunan](ResimIndirici& r) { Q_EMIT r.ProgressIlerle(okunan); });
                }
                if (chunk.size() < kParca)
                    break;
            }
            if (buffer.size() != boy)
                return sonuc; // shorter or longer than announced: no picture
            sonuc.resim = QImage::fromData(buffer);
            sonuc.tamam = !sonuc.resim.isNull();
            return sonuc;
        },
        [this](Sonuc& sonuc) {
            m_job->deleteLater(); // after the job's own clean-up, which follows this
            m_job = nullptr;
            Q_EMIT ProgressGizle();
            if (sonuc.tamam)
                Q_EMIT resimGeldi(sonuc.resim);
        });
}

} // namespace kestrova
