#pragma once

// The files tab (dosyalar): the documents the distributor offers, each with its type icon, an
// "İndir" button and a progress bar; a download lands on the user's desktop and is opened.

#include "model/MemTable.h"
#include "screen/ScreenHost.h"
#include "widgets/grid/GridColumn.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QIODevice;

namespace kestrova {

class DataGrid;
class ServerConnection;
class TableLoader;

// File type code 0..6 of a path by its upper-cased extension (the part from the last '.').
int DosyaTuru(const QString& path);

// Percent of `received` out of `size`, in 64-bit arithmetic (0 when size is not positive).
int ilerleme(qint64 received, qint64 size);

// Reads `stream` from its start in chunks of 1024 bytes into `buffer`, reporting the percent after
// every read, and stops after the first read that returns fewer than 1024 bytes.
void parcaParcaOku(QIODevice& stream, qint64 size, QByteArray& buffer,
                   const std::function<void(int)>& progress);

// The user's desktop folder as the platform reports it (created when missing); empty when unknown.
QString masaustuKlasoru();

// The outcome of one download.
struct IndirmeSonucu
{
    QString hata; // the error message to show; empty when none
    QString yol;  // the saved file; empty when nothing was saved
};

// The download of document `sirano` on `con` (opened once, no retries), saved as `desktop`/adi only
// when the whole announced size arrived, through a temporary file. Runs on a worker: `progress` is
// called there.
IndirmeSonucu BelgeIndirIs(ServerConnection& con, int sirano, const QString& desktop,
                           const std::function<void(int)>& progress);

class Dosyalar final : public QObject
{
    Q_OBJECT
public:
    explicit Dosyalar(ScreenHost& host);
    ~Dosyalar() override;

    static const QList<GridColumn>& columns();

    // The "İndir" button of a row: asks, then downloads.
    void ViewMasterBUTTONPropertiesButtonClick(int row);
    // Starts the download of `sirano` in the background; false while another one runs.
    bool BelgeyiIndir(int sirano);
    // A download runs (one at a time).
    bool indirmeyapiliyormu() const { return m_indirmeyapiliyormu; }

    DataGrid* grid = nullptr;
    MemTable dosyatable;
    TableLoader* loader() const { return m_loader; }

Q_SIGNALS:
    void indirmeDurumuDegisti(bool indiriliyor);

private:
    void setIleri(int sirano, int percent);
    void setIndirmeyapiliyormu(bool value);

    ScreenHost& m_host;
    TableLoader* m_loader = nullptr;
    bool m_indirmeyapiliyormu = false;
};

void createDosyalar(ScreenHost& host);

} // namespace kestrova
