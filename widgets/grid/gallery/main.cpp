// A window that shows every cell kind of the data grid, for looking at them.
// `kestrova-grid-gallery --grab file.png` saves the window as a picture and ends.
#include "model/MemTable.h"
#include "widgets/grid/DataGrid.h"
#include "widgets/grid/GridPictures.h"

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTableView>
#include <QVBoxLayout>

using namespace kestrova;

namespace {

// Builds a small in-memory JPEG: a 64x48 image in the given colour with a white circle, to fill
// the Bytes column.
QByteArray sampleJpeg(const QColor& colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(18, 10, 28, 28));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer must be open for writing before image.save can put the encoded bytes into
    // `bytes`.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

void fill(MemTable& t)
{
    t.setColumns({{"DURUM", FieldType::Int32},
                  {"STOKKODU", FieldType::Text},
                  {"ADI", FieldType::Text},
                  {"RESIM", FieldType::Int32},
                  {"Y", FieldType::Int32},
                  {"K", FieldType::Int32},
                  {"SEC", FieldType::Int32},
                  {"LISTEFIYAT1", FieldType::Double},
                  {"KAMPFIYAT", FieldType::Double},
                  {"INDIRIM", FieldType::Double},
                  {"NETFIYAT", FieldType::Double},
                  {"KDVDAHIL", FieldType::Double},
                  {"TUR", FieldType::Int32},
                  {"ILERI", FieldType::Int32},
                  {"FOTO", FieldType::Bytes}});
    // Columns 7 to 11 are the five Double columns, from LISTEFIYAT1 through KDVDAHIL.
    for (int c : {7, 8, 9, 10, 11})
        t.setDisplayFormat(c, QStringLiteral("#,###,##0.00"));
    const struct
    {
        const char* code;
        const char* name;
        double list, campaign, discount;
    } rows[] = {
        {"FB-100", "FREN BALATASI ÖN TAKIM, SERAMİK", 1250.5, 0, 0},
        {"YF-200", "YAĞ FİLTRESİ", 85.25, 79.9, 10},
        {"AM-300", "AMORTİSÖR ARKA SOL, GAZLI", 2300, 0, 15},
        {"SB-400", "SİLECEK SÜPÜRGESİ 600 MM", 99.9, 89.0, 0},
        {"TR-500", "TRİGER SETİ, DEVİRDAİM POMPALI", 4100, 3850, 5},
        {"BJ-600", "BUJİ, İRİDYUM UÇLU", 145.75, 0, 0},
        {"RD-700", "RADYATÖR", 3150, 0, 8},
    };
    const QColor photos[] = {QColor(0x3b, 0x6e, 0xa8), QColor(0xc0, 0x39, 0x2b), QColor(0x27, 0xae, 0x60)};
    int i = 0;
    for (const auto& row : rows) {
        const int r = t.appendRow();
        // For example, AM-300 gives 2300 * (1 - 15/100) = 1955, and KDVDAHIL becomes 1955 * 1.2 =
        // 2346.
        const double net = row.list * (1 - row.discount / 100);
        // DURUM cycles 0..5, so each of the six Status pictures appears.
        t.setInt(r, 0, i % 6);
        t.setText(r, 1, QString::fromUtf8(row.code));
        t.setText(r, 2, QString::fromUtf8(row.name));
        // RESIM alternates 0 and 1, and only 1 shows the flag picture.
        t.setInt(r, 3, i % 2);
        // Y is 1 for rows 0, 3 and 6.
        t.setInt(r, 4, i % 3 == 0);
        // K is 1 only where a campaign price is set: YF-200, SB-400 and TR-500.
        t.setInt(r, 5, row.campaign > 0);
        t.setInt(r, 6, i % 2 == 0);
        t.setDouble(r, 7, row.list);
        t.setDouble(r, 8, row.campaign);
        t.setDouble(r, 9, row.discount);
        t.setDouble(r, 10, net);
        t.setDouble(r, 11, net * 1.2);
        // TUR runs 0..6, one row for each of the seven FileType pictures.
        t.setInt(r, 12, i);
        // ILERI stays within 0..100, e.g. row 3 gives 111 % 101 = 10.
        t.setInt(r, 13, (i * 37) % 101);
        // Only the first three rows get a photo, so the rest show an empty image cell.
        if (i < 3)
            t.setBytes(r, 14, sampleJpeg(photos[i]));
        ++i;
    }
}

// The price-information cell: list, campaign, discount, net and VAT-inclusive prices on lines.
void drawPriceCell(const CustomCell& c)
{
    const GridRow& row = *c.row;
    // A default-constructed QLocale picks up the default set in main, so the amounts use that
    // locale's separators.
    const QLocale locale;
    auto money = [&](QStringView f) { return locale.toString(row.number(f), 'f', 2); };
    QStringList lines;
    lines << QStringLiteral("Liste Fiyatı: ") + money(u"LISTEFIYAT1");
    // The campaign and discount lines appear only for positive values, so the cell shows three to
    // five lines.
    if (row.number(u"KAMPFIYAT") > 0)
        lines << QStringLiteral("Kampanyalı Fiyat: ") + money(u"KAMPFIYAT");
    if (row.number(u"INDIRIM") > 0)
        lines << QStringLiteral("İskonto %: ") + money(u"INDIRIM");
    lines << QStringLiteral("NetFiyat: ") + money(u"NETFIYAT");
    lines << QStringLiteral("KDV li Fiyat: ") + money(u"KDVDAHIL");
    // The text is inset by 10 pixels on each side, right-aligned and centred vertically in the
    // cell.
    c.painter->drawText(c.rect.adjusted(10, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, lines.join(u'\n'));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // This is set before any drawing, so the grid's number formats and drawPriceCell's QLocale
    // both use it.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    MemTable table;
    fill(table);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Kestrova tablo örnekleri"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(
        new QLabel(QStringLiteral("Her hücre türü bir sütunda: durum, metin, işaretler, onay kutusu, "
                                  "sayı, çizilen fiyat hücresi, dosya türü, ilerleme, düğme, resim.")));
    auto* grid = new DataGrid(&window);
    layout->addWidget(grid, 1);
    // FIYATBILGISI and INDIR are not table columns. Their cells come from the custom draw function
    // and the button settings, not from stored values.
    grid->setColumns({
        GridColumn{.field = "DURUM", .caption = "Durum", .kind = CellKind::Picture},
        GridColumn{.field = "STOKKODU", .caption = "Stok Kod", .weight = 2},
        GridColumn{.field = "ADI", .caption = "Açıklama", .weight = 3, .wrap = true},
        GridColumn{
            .field = "RESIM", .caption = "Resim", .kind = CellKind::Picture, .pictures = PictureSet::Photo},
        GridColumn{.field = "Y", .caption = "Yeni", .kind = CellKind::Picture, .pictures = PictureSet::New},
        GridColumn{.field = "K",
                   .caption = "Kampanyalı",
                   .kind = CellKind::Picture,
                   .pictures = PictureSet::Campaign},
        GridColumn{.field = "SEC", .caption = "Seç", .offered = false, .kind = CellKind::Check},
        GridColumn{.field = "NETFIYAT", .caption = "Net Fiyatı", .weight = 2, .kind = CellKind::Number},
        GridColumn{
            .field = "FIYATBILGISI", .caption = "Fiyat Bilgisi", .weight = 3, .kind = CellKind::Custom},
        GridColumn{
            .field = "TUR", .caption = "Tür", .kind = CellKind::Picture, .pictures = PictureSet::FileType},
        GridColumn{.field = "ILERI", .caption = "İlerleme", .weight = 2, .kind = CellKind::Progress},
        GridColumn{.field = "INDIR",
                   .caption = "İndir",
                   .weight = 2,
                   .kind = CellKind::Button,
                   .buttonText = QStringLiteral("İndir"),
                   .buttonIcon = kDownloadPicture.toString()},
        GridColumn{.field = "FOTO", .caption = "Fotoğraf", .weight = 2, .kind = CellKind::Image},
    });
    // The drawing function is tied to the declared column by its field name.
    grid->setCustomDraw(u"FIYATBILGISI", drawPriceCell);
    grid->setFilterButtons(true);
    grid->setHeaderHeight(40);
    grid->setRowHeight(100);
    grid->setFooterItems({{"STOKKODU", FooterKind::Count}, {"NETFIYAT", FooterKind::Sum}});
    auto* popup = new QMenu(&window);
    popup->addAction(QStringLiteral("Sepete Ekle"));
    grid->setPopupMenu(popup);
    grid->attach(&table);
    // The row number from the signal is passed straight to the table, and column 2 (ADI) gives the
    // message text.
    QObject::connect(grid, &DataGrid::buttonClicked, &window, [&](int row, const QString&) {
        QMessageBox::information(&window, QStringLiteral("İndir"), table.textAt(row, 2));
    });

    window.resize(1400, 860);
    window.show();
    grid->applyWeightLayout(30);
    grid->setFocusedRow(1);

    const QStringList args = app.arguments();
    const qsizetype grab = args.indexOf(QStringLiteral("--grab"));
    // Index 0 is the program name, so `--grab` only counts after it and only when a file name
    // follows. Pending events are processed so the window is laid out and painted before it is
    // grabbed. The exit code is 0 if the picture was saved, else 1.
    if (grab > 0 && grab + 1 < args.size()) {
        QApplication::processEvents();
        return window.grab().save(args[grab + 1]) ? 0 : 1;
    }
    return app.exec();
}
