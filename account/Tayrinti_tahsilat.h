#pragma once

// "Evrak Ayrıntı": a collection or payment (TAH, whose column names are the captions) and, for a
// collection made through the virtual POS, its receipt as a PDF file ("PDF Al").

#include "account/EvrakAyrinti.h"
#include "screen/Busy.h"

#include <QList>
#include <QString>

namespace kestrova {

class ServerConnection;
struct GridColumn;

// Where the receipt of `sirano` is saved: <documents>/sanalposodeme<sirano>.pdf.
QString makbuzYolu(const QString& documents, int sirano);

// Fetches receipt `sirano` on `con` (opened once, no retries) and writes it to `path` only when the
// whole announced byte count arrived, through a temporary file. The earlier file at `path` is deleted
// first. Answers false with `error` set only when the connection could not be opened; a failed or
// short transfer leaves no file and no error, as the dialog shows nothing for it.
bool MakbuzKaydet(ServerConnection& con, int sirano, const QString& path, QString* error);

class Tayrinti_tahsilat final : public EvrakAyrinti
{
public:
    // `con` is the main connection; it must outlive the dialog.
    Tayrinti_tahsilat(QWidget* owner, MemTable tah, int sirano, ServerConnection& con);
    ~Tayrinti_tahsilat() override;

    static const QList<GridColumn>& columns();

    // Best fit and the money format.
    void EnIyile();
    // "PDF Al": the receipt fetched and saved in the background (the button waits meanwhile), then
    // opened.
    void belgeyazClick();
    // True while the receipt is on its way.
    bool makbuzYolda() const { return m_busy.isBusy(); }

    MemTable TAH;
    int sirano = 0;
    QPushButton* belgeyaz = nullptr;

private:
    ServerConnection& m_con;
    Busy m_busy;
};

} // namespace kestrova
