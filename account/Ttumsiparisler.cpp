#include "account/Ttumsiparisler.h"

#include "account/Tayrinti_siparis.h"
#include "catalogue/SiparisOzeti.h"
#include "common/TableHelpers.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"
#include "screen/ColumnRules.h"
#include "screen/ScreenHost.h"
#include "widgets/grid/DataGrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

constexpr int kLayoutReserve = 30;

QList<GridColumn> allOrderColumns()
{
    QList<GridColumn> c = Tayrinti_siparis::kolonlar();
    c += {
        GridColumn::number(u"ILKFIYAT", u"İlk Fiyat").withheld(),
        GridColumn::number(u"STOKHAR_NO").withheld(),
        GridColumn::number(u"ALINANSIPARIS", kAlinanSiparisCaption).withheld(),
        GridColumn::number(u"VERILENSIPARIS", kVerilenSiparisCaption).withheld(),
        GridColumn::number(u"ELDEKI", u"Eldeki").withheld(),
        GridColumn::picture(u"DURUM", u"Durum", PictureSet::Status),
    };
    return c;
}

} // namespace

const QList<GridColumn>& Ttumsiparisler::kolonlar()
{
    static const QList<GridColumn> columns = allOrderColumns();
    return columns;
}

Ttumsiparisler::Ttumsiparisler(QWidget* owner, const TSonucBilgisi& bilgi,
                               std::unique_ptr<ServerConnection> bagim, int stokno)
    : QDialog(owner), m_bilgi(bilgi), m_bagim(std::move(bagim)), m_stokno(stokno)
{
    setObjectName(QStringLiteral("tumsiparisler"));
    setWindowTitle(QStringLiteral("Sipariş Hareketleri"));
    auto* layout = new QVBoxLayout(this);
    cxGrid1 = new DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setAccessibleName(QStringLiteral("Sipariş Hareketleri"));
    cxGrid1->setColumns(kolonlar());
    cxGrid1->setFooterItems(siparisSatiriAltBilgisi());
    cxGrid1->attach(&bakiyesepet);
    allOrderRules().applyAccountKind(*cxGrid1, kolonlar(), accountKindOf(m_bilgi.MusteriTipi()));
    cxGrid1->installEventFilter(this);
    layout->addWidget(cxGrid1, 1);

    layout->addLayout(tusSirasi(this, excelkaydet, "excelkaydet", QStringLiteral("Excel Kaydet"), kapat,
                                "kapat", QStringLiteral("Kapat")));
    connect(excelkaydet, &QPushButton::clicked, this, &Ttumsiparisler::ExcelKaydetClick);
    connect(kapat, &QPushButton::clicked, this, &QDialog::close);
    kapat->setDefault(true); // Enter closes, as Escape does
}

Ttumsiparisler::~Ttumsiparisler()
{
    cxGrid1->detach();
}

bool Ttumsiparisler::Getir()
{
    const int carino = m_bilgi.CARINO();
    const int stokno = m_stokno;
    auto outcome = callOn<MemTable>(*m_bagim, Connect::OpenOnce,
                                    [carino, stokno](TServerMethods1Client& c, MemTable& out) {
                                        return c.TumSiparislerVer(carino, stokno, out);
                                    });
    if (!outcome.succeeded()) {
        errorBox(outcome.error);
        return false;
    }
    FormatFloatFields(outcome.value);
    cxGrid1->beginUpdate();
    bakiyesepet = std::move(outcome.value);
    cxGrid1->endUpdate();
    KolonGenislikDagit();
    return true;
}

void Ttumsiparisler::KolonGenislikDagit()
{
    cxGrid1->beginUpdate();
    cxGrid1->fitColumnsToWidth(kLayoutReserve);
    cxGrid1->endUpdate();
}

bool Ttumsiparisler::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cxGrid1 && event->type() == QEvent::Resize)
        KolonGenislikDagit();
    return QDialog::eventFilter(watched, event);
}

void Ttumsiparisler::Goster()
{
    DialoguYerlestir(this);
}

void Ttumsiparisler::ExcelKaydetClick()
{
    ExcelKaydet(*cxGrid1);
}

bool TumSiparisleriGoster(ScreenHost& host, QWidget* owner, int stokno)
{
    Ttumsiparisler dialog(owner ? owner : host.window(), host.sbilgi(), host.cloneConnection(), stokno);
    if (!dialog.Getir())
        return false;
    dialog.Goster();
    dialog.exec();
    return true;
}

} // namespace kestrova
