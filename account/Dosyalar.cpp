/*
 * Lists the downloadable documents in a grid and downloads one at a time to the desktop. The
 * loader fills dosyatable from DosyaListesi2 and adds a type code and a zero progress value to
 * each row. A row's button, or Enter, asks for confirmation and calls BelgeyiIndir, which flags
 * the download and runs BelgeIndirIs on a worker. Each new percent is posted back to the GUI
 * thread, where setIleri writes it into the row with that SIRANO. The flag blocks a reload and a
 * second download until the result comes back and is shown.
 */
#include "account/Dosyalar.h"

#include "common/Sound.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "screen/TableScreen.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridPictures.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace kestrova {

// The files list's columns that the screen reads by name (the declaration uses them too).
namespace DosyaKolon {
inline constexpr QStringView SIRANO = u"SIRANO";
inline constexpr QStringView TUR = u"TUR";
inline constexpr QStringView ACIKLAMA = u"ACIKLAMA";
inline constexpr QStringView ILERI = u"ILERI";
inline constexpr QStringView DOSYAYOL = u"DOSYAYOL";
} // namespace DosyaKolon

namespace {

// parcaParcaOku stops after a read shorter than this, so this value is also its end-of-data test.
constexpr qint64 kChunk = 1024;

QString hataMetni(const QString& type, const QString& text)
{
    // For example, ("ECallError", "timeout") gives "Hata: ECallError: timeout".
    return QStringLiteral("Hata: ") + type + QStringLiteral(": ") + text;
}

} // namespace

int DosyaTuru(const QString& path)
{
    // Both separators count. With neither present, both lastIndexOf calls give -1, so the whole
    // path is the name.
    const QString name = path.mid(std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1);
    const int dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return 0;
    // The extension runs from the last dot, dot included, and is upper-cased.
    // "C:\belgeler\fiyat.listesi.xlsx" gives ".XLSX" and 6; a name without a dot gives 0.
    const QString ext = name.mid(dot).toUpper();
    if (ext == u".PDF")
        return 4;
    if (ext == u".XLSX" || ext == u".XLS")
        return 6;
    if (ext == u".BMP" || ext == u".PNG" || ext == u".JPG")
        return 2;
    if (ext == u".DOC" || ext == u".DOCX")
        return 3;
    if (ext == u".PPT" || ext == u".PPTX")
        return 5;
    if (ext == u".MDB")
        return 1;
    return 0;
}

int ilerleme(qint64 received, qint64 size)
{
    // The result is truncated: 512 of 2048 gives 25, and 2047 of 2048 gives 99. received × 100 is
    // computed in 64 bits, so large files do not overflow.
    return size > 0 ? int((received * 100) / size) : 0;
}

void parcaParcaOku(QIODevice& stream, qint64 size, QByteArray& buffer,
                   const std::function<void(int)>& progress)
{
    // Starts from the beginning whatever the device's position.
    stream.seek(0);
    char chunk[kChunk];
    for (;;) {
        const qint64 got = stream.read(chunk, kChunk);
        if (got > 0)
            buffer.append(chunk, got);
        if (progress)
            progress(ilerleme(buffer.size(), size));
        // A short read also ends the loop on an error (-1) or at the end of data. A size that is a
        // multiple of 1024 costs one extra read that returns 0. Example: 2500 bytes are read as
        // 1024, 1024 and 452, reporting 40, 81 and 100.
        if (got < kChunk)
            break;
    }
}

QString masaustuKlasoru()
{
    // Empty when the platform has no desktop location; BelgeIndirIs then reports an error instead
    // of saving.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty())
        QDir().mkpath(desktop);
    return desktop;
}

IndirmeSonucu BelgeIndirIs(ServerConnection& con, int sirano, const QString& desktop,
                           const std::function<void(int)>& progress)
{
    struct Belge
    {
        QByteArray bytes;
        qint64 size = 0;
        QString adi;
    };
    const CallOutcome<Belge> got =
        callOn<Belge>(con, Connect::OpenOnce, [sirano](TServerMethods1Client& c, Belge& out) {
            auto bytes = c.BelgeIndir(sirano, out.size, out.adi);
            if (!bytes)
                return false;
            out.bytes = std::move(*bytes);
            return true;
        });
    // A connection that did not open and a failed call get different error types in the message.
    if (!got.connected)
        return {hataMetni(QStringLiteral("EConnectionError"), got.error), {}};
    if (!got.ok)
        return {hataMetni(QStringLiteral("ECallError"), got.error), {}};
    const Belge& belge = got.value;
    // A size of zero gives an empty result, which the GUI side reports as a failed download.
    if (belge.size == 0)
        return {};
    QByteArray received;
    // QBuffer needs a non-const pointer; opened read-only, it only reads the bytes.
    QBuffer stream(const_cast<QByteArray*>(&belge.bytes));
    stream.open(QIODevice::ReadOnly);
    parcaParcaOku(stream, belge.size, received, progress);
    // If fewer or more bytes arrived than announced, nothing is written.
    if (received.size() != belge.size)
        return {};
    if (desktop.isEmpty())
        return {hataMetni(QStringLiteral("Exception"),
                          QStringLiteral("SHGetPathFromIDList failed : invalid pidl")),
                {}};
    // The name comes from the server: only a plain name inside the desktop folder is accepted.
    if (!isPlainFileName(belge.adi))
        return {
            hataMetni(QStringLiteral("EInvalidFileName"), QStringLiteral("Geçersiz dosya adı: ") + belge.adi),
            {}};
    const QString path = QDir(desktop).filePath(belge.adi);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file, and only commit puts it under `path`. A short write or
    // a failed commit therefore leaves no partial file with that name.
    if (!file.open(QIODevice::WriteOnly) || file.write(received) != received.size() || !file.commit())
        return {hataMetni(QStringLiteral("EFCreateError"), file.errorString() + QStringLiteral(": ") + path),
                {}};
    return {{}, path};
}

const QList<GridColumn>& Dosyalar::columns()
{
    // SIRANO and DOSYAYOL are withheld but still read by the code; TUR and ILERI are filled by the
    // load.
    static const QList<GridColumn> list = {
        GridColumn::text(DosyaKolon::SIRANO).withheld(),
        GridColumn::picture(DosyaKolon::TUR, u"Tür", PictureSet::FileType).fixed(79),
        GridColumn::text(DosyaKolon::ACIKLAMA, u"Dosya Açıklama").wrapped().fixed(522),
        GridColumn::text(u"INDIR", u"İndir").button(u"İndir", kDownloadPicture).fixed(113).unoffered(),
        GridColumn::text(DosyaKolon::DOSYAYOL).withheld(),
        GridColumn::text(DosyaKolon::ILERI, u"İlerleme").as(CellKind::Progress).fixed(250),
    };
    return list;
}

Dosyalar::Dosyalar(ScreenHost& host) : QObject(&host), m_host(host)
{
    QWidget* page = host.page(Tab::Dosyalar);
    auto* layout = new QVBoxLayout(page);
    grid = new DataGrid(page);
    grid->setObjectName(QStringLiteral("dosyagrid"));
    grid->setAccessibleName(QStringLiteral("Dosyalar"));
    grid->setColumns(columns());
    grid->setRowHeight(58);
    grid->setHeaderHeight(40);
    grid->setRowSelect(true);
    grid->setFilterButtons(false);
    grid->attach(&dosyatable);
    layout->addWidget(grid);
    connect(grid, &DataGrid::buttonClicked, this,
            [this](int row, const QString&) { ViewMasterBUTTONPropertiesButtonClick(row); });
    // The row's button, for the keyboard (Enter) and assistive tools (the grid's menu).
    auto* menu = new QMenu(grid);
    QAction* indir = menu->addAction(QStringLiteral("İndir"));
    indir->setShortcut(QKeySequence(Qt::Key_Return));
    // The focused row may be -1; the handler rejects it.
    connect(indir, &QAction::triggered, this, [this] { ViewMasterBUTTONPropertiesButtonClick(grid->focusedRow()); });
    grid->setPopupMenu(menu);

    TableLoad load;
    load.tab = Tab::Dosyalar;
    load.grid = grid;
    load.table = &dosyatable;
    load.trigger = LoadTrigger::FirstShowing;
    // No reload while a download runs, because the download writes its progress into the rows by
    // SIRANO.
    load.allowed = [this] { return !indirmeyapiliyormu(); };
    load.call = [](TServerMethods1Client& c, const TSonucBilgisi&, MemTable& out) {
        if (!c.DosyaListesi2(out))
            return false;
        // TUR and ILERI are added when the server's table lacks them, so the grid's picture and
        // progress columns have data.
        const int tur = out.hasColumn(DosyaKolon::TUR)
                            ? out.columnIndex(DosyaKolon::TUR)
                            : out.addColumn(DosyaKolon::TUR.toString(), FieldType::Int32);
        const int ileri = out.hasColumn(DosyaKolon::ILERI)
                              ? out.columnIndex(DosyaKolon::ILERI)
                              : out.addColumn(DosyaKolon::ILERI.toString(), FieldType::Int32);
        const int yol = out.columnIndex(DosyaKolon::DOSYAYOL);
        for (int r = 0; r < out.rowCount(); ++r) {
            // Without a DOSYAYOL column, each row gets type 0.
            out.setValue(r, tur, DosyaTuru(yol >= 0 ? out.textAt(r, yol) : QString()));
            out.setValue(r, ileri, 0);
        }
        return true;
    };
    m_loader = new TableLoader(host, std::move(load), this);
}

Dosyalar::~Dosyalar()
{
    grid->detach();
}

void Dosyalar::ViewMasterBUTTONPropertiesButtonClick(int row)
{
    // Also rejects a row outside the table, such as -1 from the keyboard when no row is focused.
    if (indirmeyapiliyormu() || row < 0 || row >= dosyatable.rowCount())
        return;
    const int sirano = dosyatable.value(row, DosyaKolon::SIRANO).toInt();
    const QString aciklama = dosyatable.value(row, DosyaKolon::ACIKLAMA).toString();
    if (questionBox(QStringLiteral("Belge: ") + aciklama + QStringLiteral("\r\nİndirmek İstiyor musunuz ?")))
        BelgeyiIndir(sirano);
}

void Dosyalar::setIndirmeyapiliyormu(bool value)
{
    // The signal is emitted only on a real change.
    if (m_indirmeyapiliyormu == value)
        return;
    m_indirmeyapiliyormu = value;
    Q_EMIT indirmeDurumuDegisti(value);
}

bool Dosyalar::BelgeyiIndir(int sirano)
{
    if (indirmeyapiliyormu())
        return false;
    // Flagged before the work starts, so a second click is turned away at once.
    setIndirmeyapiliyormu(true);
    setIleri(sirano, 0);
    // The shared pointer copied into the job keeps the connection alive until the job ends.
    std::shared_ptr<ServerConnection> con = m_host.cloneConnection();
    const QPointer<Dosyalar> self(this);
    // Runs on the worker, posts the percent to this object's thread and drops repeats. last starts
    // at -1, so the first 0 gets through. The QPointer check skips the update if this object is
    // gone by then.
    auto progress = [self, sirano, last = -1](int percent) mutable {
        if (percent == last)
            return; // one update per step of the bar
        last = percent;
        QMetaObject::invokeMethod(
            self.data(),
            [self, sirano, percent] {
                if (self)
                    self->setIleri(sirano, percent);
            },
            Qt::QueuedConnection);
    };
    runInBackground<IndirmeSonucu>(
        this,
        [con, sirano, desktop = masaustuKlasoru(), progress]() mutable {
            return BelgeIndirIs(*con, sirano, desktop, progress);
        },
        [this](IndirmeSonucu& result) {
            // Cleared first, whatever the outcome, so the tab can reload and download again.
            setIndirmeyapiliyormu(false);
            if (!result.hata.isEmpty()) {
                errorBox(result.hata);
                return;
            }
            if (result.yol.isEmpty()) {
                // nothing came, or not all of it: no file was written
                errorBox(QStringLiteral("Dosya indirilemedi."));
                return;
            }
            Sound::instance().play(soundAsterisk);
            announceSavedFile(result.yol);
        });
    return true;
}

void Dosyalar::setIleri(int sirano, int percent)
{
    // The row is found by SIRANO, not by row number; nothing happens when the columns or the row
    // are missing.
    const int key = dosyatable.columnIndex(DosyaKolon::SIRANO);
    const int ileri = dosyatable.columnIndex(DosyaKolon::ILERI);
    if (key < 0 || ileri < 0)
        return;
    const int row = dosyatable.findRow(key, sirano);
    if (row >= 0)
        dosyatable.setValue(row, ileri, percent);
}

void createDosyalar(ScreenHost& host)
{
    new Dosyalar(host);
}

} // namespace kestrova
