#include "app/Tdosyaindir.h"

#include "app/AppSupport.h"
#include "app/Remote.h"
#include "common/Folders.h"
#include "common/Shell.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova {

namespace {
constexpr int kTimeoutMs = 60000;
}

Tdosyaindir::Tdosyaindir(QWidget* owner, int serverVersion)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dosyaindir"));
    setWindowTitle(QStringLiteral("Dosya İndir"));
    setFixedSize(543, 309);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    auto* layout = new QVBoxLayout(this);
    sLabel1 = new QLabel(this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    QFont big(QStringLiteral("Tahoma"));
    big.setPixelSize(27);
    sLabel1->setFont(big);
    sLabel1->setAlignment(Qt::AlignCenter);
    sLabel1->setWordWrap(true);
    sLabel1->setStyleSheet(QStringLiteral("color: #434c58;")); // 5786691 as BGR
    sLabel1->setText(QStringLiteral("Kestrova Online Sipariş Programı Programının\r\n"
                                    "Yeni versiyonu indirilecektir\r\nLütfen Bekleyiniz...!\r\nVersion: ") +
                     QString::number(serverVersion) + QStringLiteral("-24"));
    layout->addWidget(sLabel1, 1);

    bilgi = new QLabel(this);
    bilgi->setObjectName(QStringLiteral("bilgi"));
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPixelSize(13);
    bold.setBold(true);
    bilgi->setFont(bold);
    layout->addWidget(bilgi);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(ProgressBar1);

    m_url = installerUrl(productionServer().webBase);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tdosyaindir::~Tdosyaindir() = default;

QUrl Tdosyaindir::installerUrl(const QUrl& webBase)
{
    QUrl base = webBase;
    if (!base.path().endsWith(u'/'))
        base.setPath(base.path() + u'/');
    return base.resolved(QUrl(QStringLiteral("exe/") + kInstallerName));
}

QString Tdosyaindir::progressText(qint64 received, qint64 total, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const double percent = double(received) / double(total) * 100.0;
    const double readMb = double(received) / 1024.0 / 1024.0;
    const double totalMb = double(total) / 1024.0 / 1024.0;
    return QStringLiteral("Bilgi: %") + plain.toString(percent, 'f', 2) + QStringLiteral("  İndirilen: ") +
           plain.toString(readMb, 'f', 2) + u'/' + plain.toString(totalMb, 'f', 2) + QStringLiteral(" Mb");
}

bool Tdosyaindir::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) {
        // Queued, so that the dialog is painted before the download starts.
        QTimer::singleShot(0, this, &Tdosyaindir::FormActivate);
    }
    return handled;
}

void Tdosyaindir::FormActivate()
{
    if (m_basladi)
        return;
    m_basladi = true;

    const QString folder = DocumentsFolder();
    if (folder.isEmpty())
        fail(QStringLiteral("Belgeler klasörü bulunamadı."));
    QDir().mkpath(folder); // a fresh account may have no documents folder yet
    QFile::remove(QDir(folder).filePath(kInstallerName));

    m_http = new QNetworkAccessManager(this);
    m_http->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_http->setTransferTimeout(kTimeoutMs);
    QNetworkRequest request(m_url);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,"
                                   "image/apng,*/*;q=0.8");
    // Qt adds "Accept-Encoding: gzip, deflate" itself and then also decodes the body; setting the
    // header by hand would hand us the compressed bytes.
    request.setRawHeader("Accept-Language", "en-US,tr-TR;q=0.8,tr;q=0.6,en;q=0.4");
    request.setRawHeader("User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                       "(KHTML, like Gecko) Chrome/60.0.3112.32 Safari/537.36");
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(kTimeoutMs);
    m_reply = m_http->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Tdosyaindir::downloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &Tdosyaindir::finished);
}

void Tdosyaindir::downloadProgress(qint64 received, qint64 total)
{
    if (total <= 0)
        return;
    bilgi->setText(progressText(received, total, QLocale()));
    // The bar works in kilobytes so that installers above 2 GB still fit its int range.
    ProgressBar1->setMaximum(int(total / 1024) + 1);
    ProgressBar1->setValue(int(received / 1024));
}

void Tdosyaindir::finished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        fail(reply->errorString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        fail(QStringLiteral("Sunucu %1 durum kodu ile yanıt verdi (%2).")
                 .arg(status)
                 .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
    }
    const QByteArray body = reply->readAll();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool encoded = !reply->rawHeader("Content-Encoding").isEmpty();
    if (length.isValid() && !encoded && length.toLongLong() != body.size())
        fail(QStringLiteral("İndirme yarım kaldı: %1 / %2 bayt.").arg(body.size()).arg(length.toLongLong()));
    if (body.isEmpty())
        fail(QStringLiteral("İndirilen dosya boş."));

    if (!isPlainFileName(kInstallerName))
        fail(QStringLiteral("Geçersiz dosya adı: ") + kInstallerName);
    const QString path = QDir(DocumentsFolder()).filePath(kInstallerName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
        fail(QStringLiteral("Dosya kaydedilemedi: ") + path + QStringLiteral(" (") + file.errorString() +
             u')');
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);

    Shell::instance().open(path, {QStringLiteral("/silent")});
    endProcess();
}

void Tdosyaindir::reject()
{
    if (m_reply) { // no late completion may start the installer behind the message
        m_reply->disconnect(this);
        m_reply->abort();
    }
    fail(QStringLiteral("Güncelleme yarıda bırakıldı; program kapanıyor."));
}

void Tdosyaindir::fail(const QString& errorText)
{
    errorBox(QStringLiteral("Hata Oluştu !\r\nHata: ") + errorText);
    endProcess();
}

} // namespace kestrova
