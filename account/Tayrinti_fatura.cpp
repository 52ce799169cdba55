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
    return table.rowCount() > 0 ? grid.cellText(0, field) : QString();
}

QString firstAmount(const MemTable& table, QStringView field)
{
    const int c = table.columnIndex(field);
    const double value = table.rowCount() > 0 && c >= 0 ? table.doubleAt(0, c) : 0.0;
    return formatFloat(kMoneyFormat, value);
}

} // namespace

// Quantities, prices, rates and amounts are numbers: right-aligned like every amount of the program.
const QList<GridColumn>& Tayrinti_fatura::columns()
{
    static const QList<GridColumn> list = {
        {.field = "OEMNO", .caption = "Oem No"},
        {.field = "STOKADI", .caption = "Açıklama"},
        {.field = "FINISHKOD", .caption = "Finish Kod"},
        {.field = "MARKA", .caption = "Marka"},
        {.field = "MODEL", .caption = "Model"},
        {.field = "ANAGRUP", .caption = "Ana Grup"},
        {.field = "BIRIM", .caption = "Birim"},
        {.field = "STOKHAR_MIKTAR", .caption = "Miktar", .kind = CellKind::Number},
        {.field = "STOKHAR_TLBIRIMFIYATI", .caption = "Birim Fiyat", .kind = CellKind::Number},
        {.field = "STOKHAR_TLTUTAR", .caption = "Tutar", .kind = CellKind::Number},
        {.field = "STOKHAR_INDIRIM1", .caption = "%İnd1 ", .kind = CellKind::Number},
        {.field = "STOKHAR_INDIRIM2", .caption = "%İnd2", .kind = CellKind::Number},
        {.field = "KDV", .caption = "Kdv", .kind = CellKind::Number},
        {.field = "STOKHAR_TOPLAMINDIRIM", .caption = "İndirim Tutarı", .kind = CellKind::Number},
        {.field = "STOKHAR_TOPLAMMASRAF", .caption = "Masraf Toplamı", .kind = CellKind::Number},
        {.field = "STOKHAR_NETTLBIRIMFIYATI", .caption = "Net Birim Fiyat", .kind = CellKind::Number},
        {.field = "STOKHAR_NETTLTUTAR", .caption = "Net Tutar", .kind = CellKind::Number},
        {.field = "OZELKOD", .caption = "Özel Kod", .visible = false},
        {.field = "BARKOD", .caption = "Barkod", .visible = false},
        {.field = "STOKHAR_HAREKETTARIHI", .caption = "Tarih", .visible = false},
        {.field = "STOKHAR_HAREKETTIPI2", .caption = "Türü", .visible = false},
        {.field = "EVRAKNO", .caption = "Evrak No", .visible = false},
        {.field = "STOKHAR_TLVERGI", .caption = "Vergi", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_INDIRIM3", .caption = "%İnd3", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_INDIRIM4", .caption = "%İnd4", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_INDIRIM5", .caption = "%İnd5", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_INDIRIM6", .caption = "%İnd6", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_INDIRIM7", .caption = "%İnd7", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_INDIRIM8", .caption = "%İnd8", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_DOVIZBIRIMFIYATI",
         .caption = "Döviz Birim Fiyat",
         .visible = false,
         .kind = CellKind::Number},
        {.field = "STOKHAR_DOVIZVERGI", .caption = "Döviz Vergi", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_DOVIZTUTAR", .caption = "Döviz Tutar", .visible = false, .kind = CellKind::Number},
        {.field = "IRSALIYEEVRAKNO", .caption = "İrsaliye No", .visible = false},
        {.field = "STOKHAR_IRSTARIHI", .caption = "İrsaliye Tarihi", .visible = false},
        {.field = "STOKHAR_PARTI", .caption = "Parti", .visible = false},
        {.field = "STOKHAR_BEDEN", .caption = "Beden", .visible = false},
        {.field = "STOKHAR_RENK", .caption = "Renk", .visible = false},
        {.field = "SATIRACIKLMASI", .caption = "Açıklama", .visible = false},
        {.field = "STOKHAR_MASRAF1", .caption = "%Masraf1", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_MASRAF2", .caption = "%Masraf2", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_DOVIZTOPLAMINDIRIM",
         .caption = "Döviz İndirim Tutar",
         .visible = false,
         .kind = CellKind::Number},
        {.field = "STOKHAR_DOVIZTOPLAMMASRAF",
         .caption = "Döviz Masraf Tutarı",
         .visible = false,
         .kind = CellKind::Number},
        {.field = "STOKHAR_SAAT", .caption = "Saat", .visible = false},
        {.field = "STOKHAR_NETDOVIZBIRIMFIYATI",
         .caption = "Net Döviz Birim Fiyat",
         .visible = false,
         .kind = CellKind::Number},
        {.field = "STOKHAR_NETDOVIZTUTAR",
         .caption = "Net Döviz Tutar",
         .visible = false,
         .kind = CellKind::Number},
        {.field = "STOKHAR_KURTL", .caption = "KurTL", .visible = false, .kind = CellKind::Number},
        {.field = "STOKHAR_VADE", .caption = "Vade(Gün)", .visible = false, .kind = CellKind::Number},
        {.field = "SIPARISTIPI", .visible = false, .offered = false},
        {.field = "SIPARISEVRAKNO", .caption = "Sipariş EvrakNo", .visible = false},
        {.field = "SIPARISTARIHI", .caption = "Sipariş Tarihi", .visible = false},
        {.field = "IRSALIYETIPINO", .visible = false, .offered = false},
        {.field = "IRSALIYETIP2", .caption = "İrsaliye Tipi", .visible = false},
        {.field = "STOKCARIKOD", .visible = false, .offered = false},
        {.field = "SUBE_NO", .visible = false, .offered = false},
        {.field = "STOKHAR_CARINO", .visible = false, .offered = false},
        {.field = "KUR_KURSIMGE", .visible = false, .offered = false},
        {.field = "SATICIADI", .caption = "Satıcısı", .visible = false},
        {.field = "URETICIKODU", .visible = false, .offered = false},
        {.field = "DPKOD", .visible = false, .offered = false},
        {.field = "ENADI", .visible = false, .offered = false},
        {.field = "PKOD", .visible = false, .offered = false},
        {.field = "BELGENO", .visible = false, .offered = false},
        {.field = "IDNO", .visible = false, .offered = false},
    };
    return list;
}

Tayrinti_fatura::Tayrinti_fatura(QWidget* owner, MemTable faturaRows, MemTable altRows)
    : EvrakAyrinti(owner, QStringLiteral("Evrak Ayrıntısı")), fatura(std::move(faturaRows)),
      alt(std::move(altRows))
{
    setObjectName(QStringLiteral("ayrinti_fatura"));
    FormatFloatFields(fatura);
    grid->setColumns(columns());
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
    for (int i = 0; i < left.size(); ++i) {
        layout->addWidget(new QLabel(QString::fromUtf8(left[i].first), panel), i, 0);
        layout->addWidget(left[i].second, i, 1);
        layout->addWidget(new QLabel(QString::fromUtf8(right[i].first), panel), i, 3, Qt::AlignRight);
        right[i].second->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(right[i].second, i, 4);
    }
    layout->setColumnStretch(2, 1);
    layout->setColumnMinimumWidth(4, 140);
    m_layout->insertWidget(1, panel);
    EnIyile();
}

Tayrinti_fatura::~Tayrinti_fatura()
{
    grid->detach();
}

void Tayrinti_fatura::EnIyile()
{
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
    vadelbl->setText(firstText(*grid, fatura, u"STOKHAR_VADE"));
    const QScreen* screen = (parentWidget() ? parentWidget()->screen() : this->screen());
    if (screen) {
        const QRect area = screen->availableGeometry();
        setGeometry(area.left() + 40, area.top() + 75, area.width() - 80, area.height() - 150);
    }
}

} // namespace kestrova
