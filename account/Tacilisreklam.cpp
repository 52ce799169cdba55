#include "account/Tacilisreklam.h"

#include "account/AramaUygula.h"
#include "remote/RemoteCall.h"
#include "screen/AppSupport.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

namespace kestrova {

namespace {

constexpr int kClientWidth = 606;
constexpr int kClientHeight = 480;
// Zoom in percent of the size that fits the view.
constexpr int kZoomFit = 100;
constexpr int kZoomMax = 400;

} // namespace

// One advert as the worker hands it over: the picture is decoded there already.
struct Tacilisreklam::Reklam
{
    QString baslik;
    QString arama;
    bool hasPicture = false;
    QImage picture;
};

Tacilisreklam::Tacilisreklam(QWidget* owner, const ServerConnection& connection)
    : QDialog(owner), con(connection.clone())
{
    setObjectName(QStringLiteral("acilisreklam"));
    setWindowTitle(QString());
    setFixedSize(kClientWidth, kClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont titleFont = Label1->font();
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    layout->addWidget(Label1);

    m_pictureArea = new QScrollArea(this);
    m_pictureArea->setObjectName(QStringLiteral("resim"));
    m_pictureArea->setAccessibleName(QStringLiteral("Reklam resmi")); // it takes the focus first
    m_pictureArea->setAlignment(Qt::AlignCenter);
    m_pictureArea->setFrameShape(QFrame::NoFrame);
    cxImage1 = new QLabel;
    cxImage1->setObjectName(QStringLiteral("cxImage1"));
    cxImage1->setAccessibleName(QStringLiteral("Reklam"));
    cxImage1->setAlignment(Qt::AlignCenter);
    cxImage1->setCursor(Qt::PointingHandCursor);
    m_pictureArea->setWidget(cxImage1);
    m_pictureArea->setWidgetResizable(false);
    layout->addWidget(m_pictureArea, 1);

    zoom = new QSlider(Qt::Horizontal, this);
    zoom->setObjectName(QStringLiteral("zoom"));
    zoom->setAccessibleName(QStringLiteral("Yakınlaştır"));
    zoom->setRange(kZoomFit, kZoomMax);
    zoom->setValue(kZoomFit);
    connect(zoom, &QSlider::valueChanged, this, [this] { showPicture(); });
    layout->addWidget(zoom);

    auto* bar = new QHBoxLayout;
    Button1 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), QString(), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAccessibleName(QStringLiteral("Önceki"));
    Button1->setToolTip(QStringLiteral("Önceki"));
    Button2 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QString(), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAccessibleName(QStringLiteral("Sonraki"));
    Button2->setToolTip(QStringLiteral("Sonraki"));
    gifstokara = new Spinner(this, 28);
    gifstokara->setObjectName(QStringLiteral("gifstokara"));
    gifstokara->hide();
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Button1xxx = new QPushButton(QStringLiteral("Kapat"), this);
    Button1xxx->setObjectName(QStringLiteral("Button1xxx"));
    Button1xxx->setAutoDefault(false);
    Button1xxx->setDefault(true); // Enter closes, like every key but the arrows
    for (QPushButton* b : {Button1, Button2})
        b->setAutoDefault(false);
    bar->addWidget(Button1);
    bar->addWidget(Button2);
    bar->addWidget(gifstokara);
    bar->addWidget(Label2);
    bar->addStretch(1);
    bar->addWidget(Button1xxx);
    layout->addLayout(bar);

    connect(Button1, &QPushButton::clicked, this, &Tacilisreklam::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tacilisreklam::Button2Click);
    connect(Button1xxx, &QPushButton::clicked, this, &Tacilisreklam::Button1xxxClick);

    // The dialog sees every key first, whichever control has the focus; the picture takes clicks.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    sirasi = 1;
    REsimGoster(sirasi);
}

Tacilisreklam::~Tacilisreklam() = default;

void Tacilisreklam::showLoading(bool loading)
{
    m_loading = loading;
    Button1->setEnabled(!loading);
    Button2->setEnabled(!loading);
    gifstokara->setVisible(loading);
    if (loading)
        gifstokara->start();
    else
        gifstokara->stop();
}

void Tacilisreklam::REsimGoster(int position)
{
    showLoading(true);
    // The count and the advert need nothing of each other: asked at once, one round trip. The
    // server counts from 0. A picture that does not decode fails the load like any other error; so
    // does a count that fails, as before.
    struct Load
    {
        int pending = 2;
        std::optional<qint32> adet;
        std::optional<Reklam> reklam;
    };
    auto load = std::make_shared<Load>();
    auto answered = [this, load] {
        if (--load->pending > 0)
            return;
        if (load->adet && load->reklam) {
            Reklam& r = *load->reklam;
            adet = *load->adet;
            Label1->setText(r.baslik);
            if (r.hasPicture) {
                m_picture = std::move(r.picture);
                showPicture();
            }
            arama = r.arama;
            writePosition();
        }
        showLoading(false);
    };
    callInBackground<qint32>(
        this, *con, Connect::RetrySilently,
        [](TServerMethods1Client& client, qint32& count) {
            const std::optional<qint32> answer = client.AcilisReklamAdet();
            count = answer.value_or(0);
            return answer.has_value();
        },
        [load, answered](CallOutcome<qint32>& count) {
            if (count.succeeded())
                load->adet = count.value;
            answered();
        });
    callInBackground<Reklam>(
        this, *con, Connect::Retry,
        [sira = position - 1](TServerMethods1Client& client, Reklam& out) {
            const std::optional<TAcilisEkran> ekran = client.AcilisREklamVer(sira);
            if (!ekran)
                return false;
            out.baslik = ekran->Baslik();
            out.arama = ekran->Arama();
            if (!ekran->Resim().trimmed().isEmpty()) {
                const std::optional<QByteArray> bytes = HexCoz(ekran->Resim());
                if (!bytes)
                    return false;
                out.picture = QImage::fromData(*bytes, "JPEG");
                if (out.picture.isNull())
                    return false;
                out.hasPicture = true;
            }
            return true;
        },
        [load, answered](CallOutcome<Reklam>& outcome) {
            if (outcome.succeeded())
                load->reklam = std::move(outcome.value);
            answered();
        });
}

void Tacilisreklam::writePosition()
{
    Label2->setText(QString::number(sirasi) + QStringLiteral(" / ") + QString::number(adet));
}

void Tacilisreklam::showPicture()
{
    if (m_picture.isNull()) {
        cxImage1->clear();
        return;
    }
    const QSize view = m_pictureArea->viewport()->size();
    const QSize fit = m_picture.size().scaled(view, Qt::KeepAspectRatio);
    const QSize size = fit * zoom->value() / kZoomFit;
    const qreal dpr = devicePixelRatioF();
    QPixmap pixmap =
        QPixmap::fromImage(m_picture.scaled(size * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    cxImage1->setPixmap(pixmap);
    cxImage1->resize(size);
}

void Tacilisreklam::Button1Click()
{
    if (m_loading || sirasi <= 1)
        return;
    --sirasi;
    REsimGoster(sirasi);
    writePosition();
}

void Tacilisreklam::Button2Click()
{
    // Also stops when the server's count shrank below the position shown.
    if (m_loading || sirasi >= adet)
        return;
    ++sirasi;
    REsimGoster(sirasi);
    writePosition();
}

void Tacilisreklam::cxImage1Click()
{
    if (AdresAc(arama))
        return;
    if (arama.trimmed().isEmpty())
        reject();
    else
        accept();
}

void Tacilisreklam::Button1xxxClick()
{
    reject();
}

bool Tacilisreklam::FormKeyDown(int key)
{
    // Tab and Shift+Tab walk the controls, so that the keyboard reaches them like the mouse does; a
    // modifier pressed on its own (the Shift of Shift+Tab, a screen reader's key) is not a key press.
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return false;
    default:
        break;
    }
    // While an advert loads the other keys rest, as the paging buttons do; Escape and Enter close at
    // once (a server that does not answer must not hold the dialog on the screen).
    const bool closes = key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (m_loading && !closes)
        return true;
    if (key == Qt::Key_Left)
        Button1Click();
    else if (key == Qt::Key_Right)
        Button2Click();
    else
        reject();
    return true;
}

bool Tacilisreklam::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return FormKeyDown(static_cast<QKeyEvent*>(event)->key());
    if (watched == cxImage1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        cxImage1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tacilisreklam::keyPressEvent(QKeyEvent* event)
{
    if (!FormKeyDown(event->key()))
        QDialog::keyPressEvent(event);
}

void Tacilisreklam::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    showPicture();
}

} // namespace kestrova
