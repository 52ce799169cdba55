#pragma once

// A stock's picture, downloaded with ResimVer5 on a worker: the announced size first (progress
// range), then the bytes in chunks of 1024 with the progress after each. The picture is decoded only
// when exactly the announced number of bytes arrived. Cancelling (or destroying the downloader)
// stops the worker at its next chunk and drops every update still on its way.

#include <QImage>
#include <QObject>
#include <memory>

namespace kestrova {

class ServerConnection;

class ResimIndirici final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kParca = 1024;

    ResimIndirici(const ServerConnection& bagc, int stokno, QObject* parent = nullptr);
    ~ResimIndirici() override;

    // Starts the download once; later calls do nothing.
    void start();
    void cancel();
    bool isRunning() const { return m_job != nullptr; }
    bool isStarted() const { return m_started; }

Q_SIGNALS:
    void ProgressGoster(qint64 boy);      // the size is known and above 0
    void ProgressIlerle(qint64 okunan);   // bytes read so far
    void ProgressGizle();                 // the download ended, whatever the outcome
    void resimGeldi(const QImage& resim); // only a whole, decodable picture

private:
    const ServerConnection& m_bagc;
    int m_stokno;
    bool m_started = false;
    QObject* m_job = nullptr; // the worker's owner: deleting it cancels the worker
};

} // namespace kestrova
