/*
 * Shows a stock item's facts and picture and edits the quantity, unit price and discount rate. The
 * net, VAT-inclusive and total fields are recomputed through `satirHesapla` on each edit. The
 * picture comes from a `ResimIndirici`, started on show and on each activation, whose signals
 * drive the progress bar and the picture; `done` cancels it. Enter accepts from the quantity and
 * moves between price and rate. `accept` checks the fields through `satirReddi` and puts focus
 * back on the field that was refused.
 */
#include "catalogue/Tstokayarinti.h"

#include "catalogue/ResimIndirici.h"
#include "common/MessageDialog.h"
#include "common/NumberFormat.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrova {

namespace {

bool isEnterKey(const QEvent* event)
{
    // Only a key press counts, of either the main Return key or the keypad Enter key.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QLabel* valueLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Bold, wrapping and selectable with the mouse, so the values can be copied.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// The quantity: the arrows keep to 1 to 10,000, while typing takes any whole number, so that a 0 or a
// quantity above 10,000 stays as typed and is refused in words instead of being changed silently.
class AdetKutusu final : public QSpinBox
{
public:
    // The wide range lets a typed 0 or a large number through; only the arrows are bounded.
    explicit AdetKutusu(QWidget* parent) : QSpinBox(parent) { setRange(0, 999999999); }

    void stepBy(int steps) override
    {
        // Worked in `qint64` so that a value near the top of the range cannot overflow. Example: a
        // typed 0 stepped down clamps to `kEnAzAdet`, so the step moves the value up to it.
        const qint64 target = std::clamp<qint64>(qint64(value()) + steps, kEnAzAdet, kEnCokAdet);
        QSpinBox::stepBy(int(target - value()));
    }

protected:
    StepEnabled stepEnabled() const override
    {
        // Each arrow is enabled only while there is room for it inside the arrow bounds.
        StepEnabled enabled = StepNone;
        if (value() > kEnAzAdet)
            enabled |= StepDownEnabled;
        if (value() < kEnCokAdet)
            enabled |= StepUpEnabled;
        return enabled;
    }
};

} // namespace

ResimAlani::ResimAlani(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(360, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(QStringLiteral("Resim"));
}

void ResimAlani::setResim(const QImage& image)
{
    m_image = image;
    update();
}

void ResimAlani::paintEvent(QPaintEvent*)
{
    // With no image yet, nothing is drawn.
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled to fit with its aspect ratio kept, then centred. Example: an 800×400 image in a
    // 360×240 area draws at 360×180, 30 pixels from the top.
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.drawImage(target, m_image);
}

Tstokayarinti::Tstokayarinti(QWidget* owner, const ServerConnection& bagc, const StokAyrintiGirdisi& girdi)
    : QDialog(owner), m_girdi(girdi)
{
    setObjectName(QStringLiteral("stokayarinti"));
    setWindowTitle(QStringLiteral("Sepete Ekle"));
    auto* layout = new QVBoxLayout(this);

    auto* header = new QFormLayout;
    header->addRow(QStringLiteral("Barkod:"), valueLabel(girdi.barkod, this));
    header->addRow(QStringLiteral("Açıklama:"), valueLabel(girdi.aciklama, this));
    header->addRow(QStringLiteral("Finish Kod:"), valueLabel(girdi.finishKod, this));
    header->addRow(QStringLiteral("Marka:"), valueLabel(girdi.marka, this));
    header->addRow(QStringLiteral("Model:"), valueLabel(girdi.model, this));
    layout->addLayout(header);

    resim = new ResimAlani(this);
    resim->setObjectName(QStringLiteral("resim"));
    layout->addWidget(resim, 1);

    auto* editor = new QWidget(this);
    auto* editorLayout = new QVBoxLayout(editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    progress = new QProgressBar(editor);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setAccessibleName(QStringLiteral("Resim indiriliyor"));
    progress->setTextVisible(false);
    progress->hide();
    editorLayout->addWidget(progress);

    auto* grid = new QGridLayout;
    // Editable fields get the validator, a recompute on every edit and the Enter filter. Read-only
    // fields take focus only on a click, so Tab passes them by.
    auto money = [this, editor](const char* name, const QString& accessible, bool editable) {
        auto* field = new QLineEdit(editor);
        field->setObjectName(QString::fromLatin1(name));
        field->setAccessibleName(accessible);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setReadOnly(!editable);
        field->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
        if (editable) {
            // Digits and the separators only; the locale reads them.
            field->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]{0,18}")), field));
            connect(field, &QLineEdit::textEdited, this, &Tstokayarinti::SatirHesapla);
            field->installEventFilter(this);
        }
        return field;
    };
    adet = new AdetKutusu(editor);
    adet->setObjectName(QStringLiteral("adet"));
    adet->setAccessibleName(QStringLiteral("Adet"));
    adet->setAlignment(Qt::AlignRight);
    adet->installEventFilter(this);
    // Price and rate can be edited only when `fiyatDegisir` is set.
    birimfiyat = money("birimfiyat", QStringLiteral("Fiyat"), girdi.fiyatDegisir);
    indoran = money("indoran", QStringLiteral("İndirim oranı"), girdi.fiyatDegisir);
    indtutar = money("indtutar", QStringLiteral("Net fiyat"), false);
    kdvdahiltutar = money("kdvdahiltutar", QStringLiteral("KDV Dahil"), false);
    geneltutar = money("geneltutar", QStringLiteral("Tutar"), false);
    indirimoran = new QLabel(girdi.indirimoran, editor);
    indirimoran->setObjectName(QStringLiteral("indirimoran"));
    grid->addWidget(new QLabel(QStringLiteral("Adet:"), editor), 0, 0);
    grid->addWidget(adet, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fiyat:"), editor), 1, 0);
    grid->addWidget(birimfiyat, 1, 1);
    grid->addWidget(indirimoran, 2, 0);
    grid->addWidget(indoran, 2, 1);
    grid->addWidget(indtutar, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("KDV Dahil:"), editor), 3, 0);
    grid->addWidget(kdvdahiltutar, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tutar:"), editor), 4, 0);
    grid->addWidget(geneltutar, 4, 1);
    editorLayout->addLayout(grid);
    layout->addWidget(editor);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ParcaliTus1 = new QPushButton(QStringLiteral("Sipariş ekle"), this);
    ParcaliTus1->setObjectName(QStringLiteral("ParcaliTus1"));
    ParcaliTus1->setDefault(true);
    ParcaliTus2 = new QPushButton(QStringLiteral("Vazgeç"), this);
    ParcaliTus2->setObjectName(QStringLiteral("ParcaliTus2"));
    buttons->addWidget(ParcaliTus1);
    buttons->addWidget(ParcaliTus2);
    layout->addLayout(buttons);
    // `QDialog::accept` is virtual, so the button goes through the overridden check below.
    connect(ParcaliTus1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ParcaliTus2, &QPushButton::clicked, this, &QDialog::reject);

    // The opening figures are shown as given, not recomputed.
    setMoney(birimfiyat, girdi.birimfiyat);
    setMoney(indoran, girdi.indoran);
    setMoney(indtutar, girdi.indtutar);
    setMoney(kdvdahiltutar, girdi.kdvdahiltutar);
    adet->setValue(girdi.adet);
    // A quantity other than 1 counts as a change of the quantity.
    if (girdi.adet != 1)
        SatirHesapla();
    // Connected only after `setValue`, so setting the opening quantity does not trigger a
    // recompute.
    connect(adet, &QSpinBox::valueChanged, this, &Tstokayarinti::SatirHesapla);
    // Set last, so the opening total is always `acilisTutari`'s figure, even after the recompute
    // above.
    setMoney(geneltutar, acilisTutari(adet->value(), girdi.kdvlifiyat));

    indirici = new ResimIndirici(bagc, girdi.stokno, this);
    connect(indirici, &ResimIndirici::ProgressGoster, this, [this](qint64 boy) {
        // The size is clamped to `INT_MAX` because the progress bar takes an `int`.
        progress->setRange(0, int(std::min<qint64>(boy, INT_MAX)));
        progress->setValue(0);
        progress->show();
    });
    connect(indirici, &ResimIndirici::ProgressIlerle, this,
            [this](qint64 okunan) { progress->setValue(int(std::min<qint64>(okunan, INT_MAX))); });
    connect(indirici, &ResimIndirici::ProgressGizle, progress, &QWidget::hide);
    connect(indirici, &ResimIndirici::resimGeldi, resim, &ResimAlani::setResim);

    resize(720, 640);
    adet->setFocus();
}

Tstokayarinti::~Tstokayarinti() = default;

void Tstokayarinti::setMoney(QLineEdit* field, double value)
{
    field->setText(formatFloat(kMoneyFormat, value));
}

void Tstokayarinti::SatirHesapla()
{
    // The quantity is read from the text, so a typed out-of-range value counts as typed.
    const SatirTutarlari t = satirHesapla(paraOku(birimfiyat->text()), paraOku(indoran->text()),
                                          m_girdi.kdvoran, adetOku(adet->text()));
    setMoney(indtutar, t.indtutar);
    setMoney(kdvdahiltutar, t.kdvdahiltutar);
    setMoney(geneltutar, t.geneltutar);
}

std::optional<Tstokayarinti::Result> Tstokayarinti::answer() const
{
    Result r;
    // The spin box keeps text it could not take (a 0 being typed); the text is what the user saw.
    r.adet = adetOku(adet->text());
    // The price is floored at 0 and the rate held to 0–100; a typed rate of 150 answers 100.
    r.birimfiyat = std::max(0.0, paraOku(birimfiyat->text()));
    r.indoran = std::clamp(paraOku(indoran->text()), 0.0, 100.0);
    return r;
}

void Tstokayarinti::accept()
{
    const SatirReddi red = satirReddi(adet->cleanText(), paraOku(birimfiyat->text()),
                                      paraOku(indoran->text()), m_girdi.fiyatDegisir);
    // With nothing refused, the dialog closes as accepted.
    if (red.alan == SatirAlani::Yok) {
        QDialog::accept();
        return;
    }
    ShowMessageDialog(red.neden, MsgKind::Warning, mbOK);
    // A refusal of anything other than quantity or price puts focus on the rate field.
    if (red.alan == SatirAlani::Adet) {
        adet->setFocus();
        adet->selectAll();
    } else {
        QLineEdit* field = red.alan == SatirAlani::Fiyat ? birimfiyat : indoran;
        field->setFocus();
        field->selectAll();
    }
}

void Tstokayarinti::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    adet->setFocus();
    adet->selectAll();
    // The download is started here, and again on each activation in `event`.
    indirici->start();
}

bool Tstokayarinti::event(QEvent* event)
{
    // Each activation puts focus back on the quantity with its text selected.
    if (event->type() == QEvent::WindowActivate) {
        adet->setFocus();
        adet->selectAll();
        indirici->start();
    }
    return QDialog::event(event);
}

bool Tstokayarinti::eventFilter(QObject* watched, QEvent* event)
{
    if (isEnterKey(event)) {
        // Enter in the quantity goes through the same check as the button.
        if (watched == adet) {
            accept();
            return true;
        }
        // Enter in the price moves to the rate, and Enter in the rate moves back to the price.
        if (watched == birimfiyat) {
            indoran->setFocus();
            indoran->selectAll();
            return true;
        }
        if (watched == indoran) {
            birimfiyat->selectAll();
            birimfiyat->setFocus();
            return true;
        }
    }
    // Enter anywhere else, and all other events, go to the base class.
    return QDialog::eventFilter(watched, event);
}

void Tstokayarinti::done(int result)
{
    // Nothing more reaches the dialog once it is closed.
    indirici->cancel();
    // `done` is reached on accept, reject and close, so the download is cancelled on every way
    // out.
    QDialog::done(result);
}

} // namespace kestrova
