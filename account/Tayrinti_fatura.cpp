/*
 * Builds the invoice detail dialog on top of EvrakAyrinti. The constructor gives the grid its
 * columns and footer and attaches it to the fatura table that the dialog owns. It then adds an
 * "Evrak Bilgileri" panel of label pairs and finishes with EnIyile. EnIyile fills the five
 * right-hand totals from row 0 of alt and the five left-hand facts from row 0 of fatura, then
 * sizes the dialog to its screen. The grid keeps the address of the member fatura until the
 * destructor detaches it.
 */
#include "account/Tayrinti_fatura.h"

#include "common/NumberFormat.h"
#include "common/TableHelpers.h"
#include "widgets/grid/DataGrid.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>

namespace kestrova {

namespace {

// Parenting the label to `parent` makes it a Qt child, so it is deleted together with the panel.
// Mouse selection lets the user copy a value out of the panel.
QLabel* valueLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The row's display text of a column of the current (first) row, "" when there is none.
QString firstText(const DataGrid& grid, const MemTable& table, QStringView field)
{
    // The row count is checked before the grid is asked for row 0. An empty fatura leaves every
    // left-hand label blank. Text comes from the grid's cell text, not from the raw table.
    return table.rowCount() > 0 ? grid.cellText(0, field) : QString();
}

// Reads the raw number of `field` from row 0 of the table and formats it with the money format. A
// missing column (index below 0) or an empty table gives 0.0, so the label shows a formatted zero,
// where firstText would leave a blank.
QString firstAmount(const MemTable& table, QStringView field)
{
    const int c = table.columnIndex(field);
    // Example: if alt has TOPLAM at column 3 and row 0 holds 1250.5, the value is 1250.5. If alt
    // has no rows, the value is 0.0.
    const double value = table.rowCount() > 0 && c >= 0 ? table.doubleAt(0, c) : 0.0;
    return formatFloat(kMoneyFormat, value);
}

} // namespace

// Quantities, prices, rates and amounts are numbers: right-aligned like every amount of the program.
const QList<GridColumn>& Tayrinti_fatura::columns()
{
    // The list is built on the first call and shared by every dialog. Its order is the order
    // handed to setColumns. The first seventeen entries carry no hidden() or withheld() mark;
    // every later one does. EnIyile reads five of the hidden fields by name through the grid: the
    // date, type, seller, document number and term.
    static const QList<GridColumn> list = {
        GridColumn::text(u"OEMNO", u"Oem No"),
        GridColumn::text(u"STOKADI", u"Açıklama"),
        GridColumn::text(u"FINISHKOD", u"Finish Kod"),
        GridColumn::text(u"MARKA", u"Marka"),
        GridColumn::text(u"MODEL", u"Model"),
        GridColumn::text(u"ANAGRUP", u"Ana Grup"),
        GridColumn::text(u"BIRIM", u"Birim"),
        GridColumn::number(u"STOKHAR_MIKTAR", u"Miktar"),
        GridColumn::number(u"STOKHAR_TLBIRIMFIYATI", u"Birim Fiyat"),
        GridColumn::number(u"STOKHAR_TLTUTAR", u"Tutar"),
        GridColumn::number(u"STOKHAR_INDIRIM1", u"%İnd1 "),
        GridColumn::number(u"STOKHAR_INDIRIM2", u"%İnd2"),
        GridColumn::number(u"KDV", u"Kdv"),
        GridColumn::number(u"STOKHAR_TOPLAMINDIRIM", u"İndirim Tutarı"),
        GridColumn::number(u"STOKHAR_TOPLAMMASRAF", u"Masraf Toplamı"),
        GridColumn::number(u"STOKHAR_NETTLBIRIMFIYATI", u"Net Birim Fiyat"),
        GridColumn::number(u"STOKHAR_NETTLTUTAR", u"Net Tutar"),
        GridColumn::text(u"OZELKOD", u"Özel Kod").hidden(),
        GridColumn::text(u"BARKOD", u"Barkod").hidden(),
        GridColumn::text(u"STOKHAR_HAREKETTARIHI", u"Tarih").hidden(),
        GridColumn::text(u"STOKHAR_HAREKETTIPI2", u"Türü").hidden(),
        GridColumn::text(u"EVRAKNO", u"Evrak No").hidden(),
        GridColumn::number(u"STOKHAR_TLVERGI", u"Vergi").hidden(),
        GridColumn::number(u"STOKHAR_INDIRIM3", u"%İnd3").hidden(),
        GridColumn::number(u"STOKHAR_INDIRIM4", u"%İnd4").hidden(),
        GridColumn::number(u"STOKHAR_INDIRIM5", u"%İnd5").hidden(),
        GridColumn::number(u"STOKHAR_INDIRIM6", u"%İnd6").hidden(),
        GridColumn::number(u"STOKHAR_INDIRIM7", u"%İnd7").hidden(),
        GridColumn::number(u"STOKHAR_INDIRIM8", u"%İnd8").hidden(),
        GridColumn::number(u"STOKHAR_DOVIZBIRIMFIYATI", u"Döviz Birim Fiyat").hidden(),
        GridColumn::number(u"STOKHAR_DOVIZVERGI", u"Döviz Vergi").hidden(),
        GridColumn::number(u"STOKHAR_DOVIZTUTAR", u"Döviz Tutar").hidden(),
        GridColumn::text(u"IRSALIYEEVRAKNO", u"İrsaliye No").hidden(),
        GridColumn::text(u"STOKHAR_IRSTARIHI", u"İrsaliye Tarihi").hidden(),
        GridColumn::text(u"STOKHAR_PARTI", u"Parti").hidden(),
        GridColumn::text(u"STOKHAR_BEDEN", u"Beden").hidden(),
        GridColumn::text(u"STOKHAR_RENK", u"Renk").hidden(),
        GridColumn::text(u"SATIRACIKLMASI", u"Açıklama").hidden(),
        GridColumn::number(u"STOKHAR_MASRAF1", u"%Masraf1").hidden(),
        GridColumn::number(u"STOKHAR_MASRAF2", u"%Masraf2").hidden(),
        GridColumn::number(u"STOKHAR_DOVIZTOPLAMINDIRIM", u"Döviz İndirim Tutar").hidden(),
        GridColumn::number(u"STOKHAR_DOVIZTOPLAMMASRAF", u"Döviz Masraf Tutarı").hidden(),
        GridColumn::text(u"STOKHAR_SAAT", u"Saat").hidden(),
        GridColumn::number(u"STOKHAR_NETDOVIZBIRIMFIYATI", u"Net Döviz Birim Fiyat").hidden(),
        GridColumn::number(u"STOKHAR_NETDOVIZTUTAR", u"Net Döviz Tutar").hidden(),
        GridColumn::number(u"STOKHAR_KURTL", u"KurTL").hidden(),
        GridColumn::number(u"STOKHAR_VADE", u"Vade(Gün)").hidden(),
        GridColumn::text(u"SIPARISTIPI").withheld(),
        GridColumn::text(u"SIPARISEVRAKNO", u"Sipariş EvrakNo").hidden(),
        GridColumn::text(u"SIPARISTARIHI", u"Sipariş Tarihi").hidden(),
        GridColumn::text(u"IRSALIYETIPINO").withheld(),
        GridColumn::text(u"IRSALIYETIP2", u"İrsaliye Tipi").hidden(),
        GridColumn::text(u"STOKCARIKOD").withheld(),
        GridColumn::text(u"SUBE_NO").withheld(),
        GridColumn::text(u"STOKHAR_CARINO").withheld(),
        GridColumn::text(u"KUR_KURSIMGE").withheld(),
        GridColumn::text(u"SATICIADI", u"Satıcısı").hidden(),
        GridColumn::text(u"URETICIKODU").withheld(),
        GridColumn::text(u"DPKOD").withheld(),
        GridColumn::text(u"ENADI").withheld(),
        GridColumn::text(u"PKOD").withheld(),
        GridColumn::text(u"BELGENO").withheld(),
        GridColumn::text(u"IDNO").withheld(),
    };
    return list;
}

// Both tables are taken by value and moved into members, so the dialog owns its data. The grid is
// attached to the member, never to the argument.
Tayrinti_fatura::Tayrinti_fatura(QWidget* owner, MemTable faturaRows, MemTable altRows)
    : EvrakAyrinti(owner, QStringLiteral("Evrak Ayrıntısı")), fatura(std::move(faturaRows)),
      alt(std::move(altRows))
{
    setObjectName(QStringLiteral("ayrinti_fatura"));
    // Only fatura goes through FormatFloatFields, and it does so before the grid is attached. The
    // amounts of alt are formatted one at a time by firstAmount instead.
    FormatFloatFields(fatura);
    grid->setColumns(columns());
    // Example: three lines with quantities 2, 5 and 1 give a footer count of 3 under OEMNO and a
    // sum of 8 under STOKHAR_MIKTAR.
    grid->setFooterItems({{"OEMNO", FooterKind::Count}, {"STOKHAR_MIKTAR", FooterKind::Sum}});
    grid->attach(&fatura);

    auto* panel = new QGroupBox(QStringLiteral("Evrak Bilgileri"), this);
    panel->setObjectName(QStringLiteral("evrakbilgileri"));
    auto* layout = new QGridLayout(panel);
    tarihlbl = valueLabel("tarihlbl", panel);
    cinslbl = valueLabel("cinslbl", panel);
    temsilcilbl = valueLabel("temsilcilbl", panel);
    evraknolbl = valueLabel("evraknolbl", panel);
    vadelbl = valueLabel("vadelbl", panel);
    toplamlbl = valueLabel("toplamlbl", panel);
    indirimlbl = valueLabel("indirimlbl", panel);
    aratoplamlbl = valueLabel("aratoplamlbl", panel);
    vergilbl = valueLabel("vergilbl", panel);
    geneltoplamlbl = valueLabel("geneltoplamlbl", panel);
    // The left and right lists are read by the same index in the loop below, so they must stay the
    // same length (five each).
    const QList<std::pair<const char*, QLabel*>> left = {{"Tarih:", tarihlbl},
                                                         {"Evrak Cinsi:", cinslbl},
                                                         {"Temsilci:", temsilcilbl},
                                                         {"Evrak No:", evraknolbl},
                                                         {"Vade (Gün):", vadelbl}};
    const QList<std::pair<const char*, QLabel*>> right = {{"Toplam:", toplamlbl},
                                                          {"İndirim Toplam:", indirimlbl},
                                                          {"Ara Toplam:", aratoplamlbl},
                                                          {"Vergi:", vergilbl},
                                                          {"Genel Toplam:", geneltoplamlbl}};
    // Row i holds left[i] in columns 0 (caption) and 1 (value), and right[i] in columns 3
    // (caption) and 4 (value). Column 2 stays empty.
    for (int i = 0; i < left.size(); ++i) {
        layout->addWidget(new QLabel(QString::fromUtf8(left[i].first), panel), i, 0);
        layout->addWidget(left[i].second, i, 1);
        layout->addWidget(new QLabel(QString::fromUtf8(right[i].first), panel), i, 3, Qt::AlignRight);
        right[i].second->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(right[i].second, i, 4);
    }
    // Column 2 holds no widget, and its stretch of 1 takes all the spare width. This pushes the
    // totals against the right edge.
    layout->setColumnStretch(2, 1);
    // Keeps a total of 140 pixels or more wide when the dialog is narrow.
    layout->setColumnMinimumWidth(4, 140);
    // Index 1 places the panel after the first item of the base dialog's layout.
    m_layout->insertWidget(1, panel);
    // Runs last because it writes every label and fits the grid, so both must exist by then.
    EnIyile();
}

Tayrinti_fatura::~Tayrinti_fatura()
{
    // The grid is a child widget and is deleted only by the base destructors. Those run after
    // fatura, a member of this class, has been destroyed. Detaching here keeps the grid from
    // holding fatura's address past that point.
    grid->detach();
}

void Tayrinti_fatura::EnIyile()
{
    // Fitting comes first, after the attach, so the widths follow the attached lines.
    grid->bestFit();
    toplamlbl->setText(firstAmount(alt, u"TOPLAM"));
    indirimlbl->setText(firstAmount(alt, u"TOPLAMINDIRIM"));
    aratoplamlbl->setText(firstAmount(alt, u"MATRAH"));
    geneltoplamlbl->setText(firstAmount(alt, u"KDVDAHIL"));
    vergilbl->setText(firstAmount(alt, u"KDVTUTAR"));
    tarihlbl->setText(firstText(*grid, fatura, u"STOKHAR_HAREKETTARIHI"));
    cinslbl->setText(firstText(*grid, fatura, u"STOKHAR_HAREKETTIPI2"));
    temsilcilbl->setText(firstText(*grid, fatura, u"SATICIADI"));
    evraknolbl->setText(firstText(*grid, fatura, u"EVRAKNO"));
    // STOKHAR_VADE is declared as a number column, but it is read here as the grid's display text.
    vadelbl->setText(firstText(*grid, fatura, u"STOKHAR_VADE"));
    // Prefers the owner's screen, so on several monitors the dialog opens where its owner is. It
    // falls back to its own screen when there is no owner.
    const QScreen* screen = (parentWidget() ? parentWidget()->screen() : this->screen());
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Leaves 40 pixels on each side, 75 at the top and 75 at the bottom. Example: an available
        // area of 1920x1040 at (0,0) gives x 40, y 75, width 1840 and height 890.
        setGeometry(area.left() + 40, area.top() + 75, area.width() - 80, area.height() - 150);
    }
}

} // namespace kestrova
