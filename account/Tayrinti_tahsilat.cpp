/*
 * Shows a collection's rows and saves its virtual POS receipt as a PDF. The constructor attaches
 * the grid to TAH, adds "PDF Al" for a positive sirano, and runs EnIyile. belgeyazClick builds the
 * path under the documents folder, marks the button busy, and runs MakbuzKaydet on a cloned
 * connection in the background. The completion then reports from the connection result and from
 * whether the file now exists.
 */
#include "account/Tayrinti_tahsilat.h"

#include "common/Folders.h"
#include "common/TableHelpers.h"
#include "remote/BackgroundJob.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>

namespace kestrova {

const QList<GridColumn>& Tayrinti_tahsilat::columns()
{
    // The table's column names are its captions.
    static const QList<GridColumn> list = {
        GridColumn::text(u"Tarih"),
        GridColumn::text(u"Türü"),
        GridColumn::text(u"Cins"),
        GridColumn::text(u"Vade"),
        GridColumn::number(u"Tutar"),
        GridColumn::text(u"Açıklama", {}, 3),
        GridColumn::text(u"EvrakNo").hidden(),
        GridColumn::text(u"Kur").hidden(),
        GridColumn::number(u"KurTL").hidden(),
        GridColumn::number(u"Döviz Tutar").hidden(),
        GridColumn::text(u"Ref").hidden(),
        GridColumn::text(u"Saat").hidden(),
    };
    return list;
}

QString makbuzYolu(const QString& documents, int sirano)
{
    // Example: documents folder D and sirano 42 give D/sanalposodeme42.pdf.
    return QDir(documents).filePath(QStringLiteral("sanalposodeme") + QString::number(sirano) +
                                    QStringLiteral(".pdf"));
}

bool MakbuzKaydet(ServerConnection& con, int sirano, const QString& path, QString* error)
{
    // Removing the old file first means that a file present after the call was written by this
    // fetch. belgeyazClick relies on that check.
    if (QFile::exists(path))
        QFile::remove(path);
    struct Receipt
    {
        QByteArray bytes;
        qint64 boy = 0;
    };
    const CallOutcome<Receipt> got =
        callOn<Receipt>(con, Connect::OpenOnce, [sirano](TServerMethods1Client& c, Receipt& out) {
            auto bytes = c.SAnalPosPdfVer(sirano, out.boy);
            if (!bytes)
                return false;
            out.bytes = std::move(*bytes);
            return true;
        });
    if (!got.connected) {
        if (error)
            *error = got.error;
        return false;
    }
    // A transfer error, nothing announced or a short transfer: no file, and nothing to say.
    if (!got.ok || got.value.boy == 0 || got.value.bytes.size() != got.value.boy)
        return true;
    // Creates the target folder if it is missing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file, and only commit puts it at `path`. A failed open or
    // short write skips the commit, so no file appears.
    if (file.open(QIODevice::WriteOnly) && file.write(got.value.bytes) == got.value.bytes.size())
        file.commit();
    return true;
}

Tayrinti_tahsilat::Tayrinti_tahsilat(QWidget* owner, MemTable tah, int receipt, ServerConnection& con)
    : EvrakAyrinti(owner, QStringLiteral("Evrak Ayrıntı")), TAH(std::move(tah)), sirano(receipt), m_con(con)
{
    setObjectName(QStringLiteral("ayrinti_tahsilat"));
    resize(900, 320);
    grid->setColumns(columns());
    grid->attach(&TAH);
    belgeyaz = new QPushButton(QStringLiteral("PDF Al"), this);
    belgeyaz->setObjectName(QStringLiteral("belgeyaz"));
    // The same positive-sirano rule guards belgeyazClick.
    belgeyaz->setVisible(sirano > 0);
    m_buttons->insertWidget(1, belgeyaz); // after the stretch, before "Excel Kaydet": the reading order
    // Tab order follows the screen order: grid, PDF Al, Excel Kaydet, Kapat.
    setTabOrder(grid, belgeyaz);
    setTabOrder(belgeyaz, excelkaydet);
    setTabOrder(excelkaydet, kapat);
    connect(belgeyaz, &QPushButton::clicked, this, &Tayrinti_tahsilat::belgeyazClick);
    m_busy.setWidgets({belgeyaz});
    EnIyile();
}

Tayrinti_tahsilat::~Tayrinti_tahsilat()
{
    grid->detach();
}

void Tayrinti_tahsilat::EnIyile()
{
    FormatFloatFields(TAH);
    grid->attach(&TAH);
    grid->bestFit();
}

void Tayrinti_tahsilat::belgeyazClick()
{
    // Repeated here because the method is public and can be called without the button.
    if (sirano <= 0)
        return;
    const QString documents = DocumentsFolder();
    if (documents.isEmpty()) {
        errorBox(QStringLiteral("Belgelerim klasörü bulunamadı."));
        return;
    }
    // begin answers false while a receipt is already being fetched.
    if (!m_busy.begin())
        return; // the receipt asked for is on its way
    struct Kayit
    {
        bool connected = false;
        QString error;
    };
    const QString path = makbuzYolu(documents, sirano);
    runInBackground<Kayit>(
        this,
        [con = std::shared_ptr<ServerConnection>(m_con.clone()), receipt = sirano, path] {
            Kayit k;
            k.connected = MakbuzKaydet(*con, receipt, path, &k.error);
            return k;
        },
        [this, path](Kayit& k) {
            // end comes first, so the button returns on every outcome.
            m_busy.end();
            if (!k.connected)
                errorBox(k.error);
            else if (QFile::exists(path))
                announceSavedFile(path);
            else
                errorBox(QStringLiteral("Makbuz alınamadı."));
        });
}

} // namespace kestrova
