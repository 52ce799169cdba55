/*
 * Downloads the client update the server asks for, and ends the process on every outcome. Showing
 * or activating the dialog queues FormActivate, which runs once. For the installer kind it fetches
 * the setup program into the documents folder, saves it and starts it silently. For the package
 * kind it chains callbacks: first the served version text, then the SHA-256 text, then the package
 * streamed into a ".part" file, which is renamed, checked and handed to the system installer. All
 * requests go through get(), which keeps the one live reply in m_reply, and any failure goes
 * through fail(), which never returns.
 */
#include "app/Tdosyaindir.h"

#include "app/Tgirisform.h"
#include "app/UpdatePackage.h"
#include "common/Folders.h"
#include "common/Shell.h"
#include "screen/AppSupport.h"
#include "screen/Remote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include <cstdio>

namespace kestrova {

namespace {

// Used as both the manager's and each request's transfer timeout: a transfer that stalls this long
// is aborted with a network error, which replyFailure then reports.
constexpr int kTimeoutMs = 60000;

#ifdef Q_OS_WIN
// One kind for the whole process, chosen at build time; FormActivate reads it when the download
// starts, so setKind affects dialogs shown afterwards.
Tdosyaindir::Kind g_kind = Tdosyaindir::Kind::Installer;
#else
Tdosyaindir::Kind g_kind = Tdosyaindir::Kind::DebianPackage;
#endif

// Every message of the update also goes to the error output: a user who calls support after the
// program ended can still read what it said.
void logLine(const QString& text)
{
    QString line = text;
    // Only CR LF pairs are joined, so each multi-line message stays on one line of the error
    // output.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // Flushed at once because the process ends right after most messages.
    std::fprintf(stderr, "kestrova: güncelleme: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

Tdosyaindir::Kind Tdosyaindir::kind()
{
    return g_kind;
}

void Tdosyaindir::setKind(Kind kind)
{
    g_kind = kind;
}

// Builds the labels and the bar but starts nothing; the download begins only when the dialog is
// shown or activated.
Tdosyaindir::Tdosyaindir(QWidget* owner, int serverVersion, const ServerConnection* connection)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_version(serverVersion)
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
    sLabel1->setAccessibleName(QStringLiteral("Güncelleme"));
    layout->addWidget(sLabel1, 1);

    bilgi = new QLabel(this);
    bilgi->setObjectName(QStringLiteral("bilgi"));
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPixelSize(13);
    bold.setBold(true);
    bilgi->setFont(bold);
    bilgi->setWordWrap(true);
    bilgi->setAccessibleName(QStringLiteral("İndirme durumu"));
    layout->addWidget(bilgi);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName(QStringLiteral("İndirme"));
    layout->addWidget(ProgressBar1);

    // The web base always comes from productionServer(); the connection, when given, supplies only
    // its session id.
    m_web = productionServer().webBase;
    if (connection)
        m_session = connection->sessionId();

    // Centres the dialog on the primary screen's free area; with no screen it keeps its default
    // position.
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

// The suffix extends the file name itself: ".version" gives ".../deb/kestrova.deb.version", and an
// empty suffix gives the package.
QUrl Tdosyaindir::packageUrl(const QUrl& webBase, const QString& suffix)
{
    QUrl base = webBase;
    if (!base.path().endsWith(u'/'))
        base.setPath(base.path() + u'/');
    return base.resolved(QUrl(QStringLiteral("deb/kestrova.deb") + suffix));
}

// The caller must pass a positive total, as downloadProgress does. Group separators are left out,
// so large sizes stay as plain digits. For example, 524288 of 2097152 bytes under the C locale
// gives "Bilgi: %25.00  İndirilen: 0.50/2.00 Mb".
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
    // Show and WindowActivate can both arrive, and activation can come again later, so
    // FormActivate relies on m_basladi to start only once.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) {
        // Queued, so that the dialog is painted before the download starts.
        QTimer::singleShot(0, this, &Tdosyaindir::FormActivate);
    }
    return handled;
}

QNetworkReply* Tdosyaindir::get(const QUrl& url)
{
    // The manager is created on first use and parented to the dialog. NoLessSafeRedirectPolicy
    // follows redirects but not those from https to http.
    if (!m_http) {
        m_http = new QNetworkAccessManager(this);
        m_http->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        m_http->setTransferTimeout(kTimeoutMs);
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,"
                                   "image/apng,*/*;q=0.8");
    // Qt adds "Accept-Encoding: gzip, deflate" itself and then also decodes the body; setting the
    // header by hand would hand us the compressed bytes.
    request.setRawHeader("Accept-Language", "en-US,tr-TR;q=0.8,tr;q=0.6,en;q=0.4");
    request.setRawHeader("User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                       "(KHTML, like Gecko) Chrome/60.0.3112.32 Safari/537.36");
    if (!m_session.isEmpty())
        request.setRawHeader("Pragma", "dssession=" + m_session.toUtf8());
    // With manual cookie control, no cookies are loaded into or saved from the manager's jar.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(kTimeoutMs);
    // Each call replaces m_reply. The steps run strictly one after another, so only one reply is
    // live at a time, and the completion handlers rely on that. Progress is wired for every
    // request, including the short text ones.
    m_reply = m_http->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Tdosyaindir::downloadProgress);
    return m_reply;
}

void Tdosyaindir::FormActivate()
{
    if (m_basladi)
        return;
    m_basladi = true;

    if (kind() == Kind::DebianPackage) {
        startPackageUpdate();
        return;
    }
    const QString folder = DocumentsFolder();
    // fail does not return, so mkpath never runs with an empty folder.
    if (folder.isEmpty())
        fail(QStringLiteral("Belgeler klasörü bulunamadı."));
    QDir().mkpath(folder); // a fresh account may have no documents folder yet
    // An installer left from an earlier run is removed first, so only a file saved by this run can
    // be started.
    QFile::remove(QDir(folder).filePath(kInstallerName));
    connect(get(installerUrl(m_web)), &QNetworkReply::finished, this, &Tdosyaindir::installerFinished);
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

// The checks run in order: network error, status outside 200–299, length mismatch, empty body. The
// length check is skipped when a Content-Encoding is present, because the decoded body differs
// from the announced length. For example, Content-Length 1000 with 600 bytes received gives
// "İndirme yarım kaldı: 600 / 1000 bayt.".
QString Tdosyaindir::replyFailure(QNetworkReply* reply, qint64 received)
{
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        return QStringLiteral("Sunucu %1 durum kodu ile yanıt verdi (%2).")
            .arg(status)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool encoded = !reply->rawHeader("Content-Encoding").isEmpty();
    if (length.isValid() && !encoded && length.toLongLong() != received)
        return QStringLiteral("İndirme yarım kaldı: %1 / %2 bayt.").arg(received).arg(length.toLongLong());
    if (received == 0)
        return QStringLiteral("İndirilen dosya boş.");
    return {};
}

void Tdosyaindir::installerFinished()
{
    // The reply is taken out of m_reply so that reject cannot abort a finished reply. deleteLater
    // keeps it readable for the rest of this handler.
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    if (const QString failure = replyFailure(reply, body.size()); !failure.isEmpty())
        fail(failure);

    if (!isPlainFileName(kInstallerName))
        fail(QStringLiteral("Geçersiz dosya adı: ") + kInstallerName);
    const QString path = QDir(DocumentsFolder()).filePath(kInstallerName);
    // QSaveFile writes to a temporary file, and only commit puts it under the final name, so a
    // failed write leaves no partial installer at path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
        fail(QStringLiteral("Dosya kaydedilemedi: ") + path + QStringLiteral(" (") + file.errorString() +
             u')');
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);

    // The installer is started with "/silent", and the process then ends without returning to the
    // caller.
    Shell::instance().open(path, {QStringLiteral("/silent")});
    endProcess();
}

void Tdosyaindir::startPackageUpdate()
{
    m_folder = CacheFolder();
    // An empty cache folder, or one that cannot be created, ends the update before any file is
    // touched.
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        fail(QStringLiteral("Önbellek klasörü bulunamadı ya da oluşturulamadı: ") + m_folder);
    // Pieces of a download that was cut short by the end of the process.
    const QStringList parts = QDir(m_folder).entryList({QStringLiteral("*.part")}, QDir::Files);
    for (const QString& part : parts)
        QFile::remove(QDir(m_folder).filePath(part));

    // A record from an earlier run is reused only when it names this same version and its file
    // still exists; otherwise the record is cleared.
    const auto pending = readPendingUpdate(m_folder);
    if (pending && pending->version == m_version && QFile::exists(pending->file)) {
        // Handed over before and still not installed: no second download in a loop.
        const QString text = QStringLiteral("Güncelleme kurulmamış: bu program %1 sürümü, sunucu %2 sürümünü "
                                            "istiyor.\r\nDaha önce indirilen paket: %3\r\n\r\nPaket yeniden "
                                            "kurulum için açılsın mı? (Hayır: program kapanır)")
                                 .arg(Tgirisform::kClientVersion)
                                 .arg(m_version)
                                 .arg(pending->file);
        logLine(text);
        // "No" ends the process. "Yes" only marks the file for reuse: the version and sum are
        // still fetched, so the old file is checked against the current sum.
        if (!questionBox(text))
            endProcess();
        m_reuse = pending->file;
    } else {
        // A package of another version, kept in our folder, is of no use any more.
        if (pending && QFileInfo(pending->file).absolutePath() == QDir(m_folder).absolutePath())
            QFile::remove(pending->file);
        clearPendingUpdate(m_folder);
    }
    bilgi->setText(QStringLiteral("Sunucudan paket bilgisi alınıyor..."));
    fetchText(QStringLiteral(".version"), &Tdosyaindir::servedVersionArrived);
}

void Tdosyaindir::fetchText(const QString& suffix, void (Tdosyaindir::*then)(const QByteArray&))
{
    QNetworkReply* reply = get(packageUrl(m_web, suffix));
    // The lambda captures its own reply instead of reading m_reply. The next step runs only when
    // the body arrived whole and holds at most 4096 bytes.
    connect(reply, &QNetworkReply::finished, this, [this, reply, then] {
        m_reply = nullptr;
        reply->deleteLater();
        const QByteArray body = reply->readAll();
        if (const QString failure = replyFailure(reply, body.size()); !failure.isEmpty())
            fail(failure);
        if (body.size() > 4096) // a version or a sum; anything longer is not what was asked for
            fail(QStringLiteral("Sunucunun yanıtı beklenmedik: ") + reply->url().toString());
        (this->*then)(body);
    });
}

void Tdosyaindir::servedVersionArrived(const QByteArray& body)
{
    m_servedVersion = QString::fromUtf8(body).trimmed();
    // The version part of the served text must equal the requested version written in decimal. The
    // error message shows at most 40 characters of the served text.
    if (upstreamVersion(m_servedVersion) != QString::number(m_version))
        fail(QStringLiteral("Sunucudaki güncelleme paketi \"%1\" sürümü; sunucunun istediği sürüm %2.")
                 .arg(m_servedVersion.left(40))
                 .arg(m_version));
    fetchText(QStringLiteral(".sha256"), &Tdosyaindir::servedSumArrived);
}

void Tdosyaindir::servedSumArrived(const QByteArray& body)
{
    // An empty result means the answer held no usable sum.
    m_servedSum = sha256FromLine(body);
    if (m_servedSum.isEmpty())
        fail(QStringLiteral("Sunucu paketin SHA-256 özetini vermedi."));
    // checkAndHandOver never returns, so the download below runs only when no earlier package is
    // being reused.
    if (!m_reuse.isEmpty())
        checkAndHandOver(m_reuse);

    // The part file is named by version. Truncate discards any content, although
    // startPackageUpdate already removed old ".part" files.
    m_part.setFileName(QDir(m_folder).filePath(QStringLiteral("kestrova_%1.deb.part").arg(m_version)));
    if (!m_part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Dosya kaydedilemedi: ") + m_part.fileName() + QStringLiteral(" (") +
             m_part.errorString() + u')');
    // Reset before the download; replyFailure compares this count against the announced length.
    m_received = 0;
    QNetworkReply* reply = get(packageUrl(m_web));
    // Data is written to disk on each readyRead instead of being held in memory like the
    // installer.
    connect(reply, &QNetworkReply::readyRead, this, &Tdosyaindir::packageDataArrived);
    connect(reply, &QNetworkReply::finished, this, &Tdosyaindir::packageFinished);
}

void Tdosyaindir::packageDataArrived()
{
    const QByteArray data = m_reply->readAll();
    // On a short write, the reply is disconnected before abort so that its finished signal cannot
    // reach packageFinished. Then fail removes the part file.
    if (m_part.write(data) != data.size()) {
        m_reply->disconnect(this);
        m_reply->abort();
        fail(QStringLiteral("Dosya kaydedilemedi: ") + m_part.fileName() + QStringLiteral(" (") +
             m_part.errorString() + u')');
    }
    // Counts the bytes written, which is what the length check in replyFailure needs.
    m_received += data.size();
}

void Tdosyaindir::packageFinished()
{
    // Drains any bytes that arrived after the last readyRead before the reply is checked.
    packageDataArrived();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    if (const QString failure = replyFailure(reply, m_received); !failure.isEmpty())
        fail(failure);
    if (!m_part.flush())
        fail(QStringLiteral("Dosya kaydedilemedi: ") + m_part.fileName());
    m_part.close();
    const QString path = QDir(m_folder).filePath(QStringLiteral("kestrova_%1.deb").arg(m_version));
    // QFile::rename fails when the target exists, so an older file of the same name is removed
    // first.
    QFile::remove(path);
    if (!QFile::rename(m_part.fileName(), path))
        fail(QStringLiteral("Dosya kaydedilemedi: ") + path);
    checkAndHandOver(path);
}

// A rejected file and its record are both deleted before fail. On success, the record is written
// before the handover, so a later start of a still-outdated client finds this file instead of
// downloading again. The process ends whether or not the installer could be started; if it could
// not, a manual install command is shown.
void Tdosyaindir::checkAndHandOver(const QString& path)
{
    bilgi->setText(QStringLiteral("Paket doğrulanıyor..."));
    if (const QString problem = checkClientPackage(path, m_servedSum, m_version); !problem.isEmpty()) {
        QFile::remove(path);
        clearPendingUpdate(m_folder);
        fail(QStringLiteral("İndirilen güncelleme paketi reddedildi: ") + problem +
             QStringLiteral("\r\nDosya silindi: ") + path);
    }
    writePendingUpdate(m_folder, {m_version, path});
    bilgi->setText(QStringLiteral("Paket doğrulandı: ") + path);
    const QString handing = QStringLiteral("Güncelleme paketi indirildi ve doğrulandı (SHA-256, paket adı ve "
                                           "sürüm %1).\r\nDosya: %2\r\n\r\nPaket şimdi sistemin paket "
                                           "yükleyicisine veriliyor; yönetici parolanız sorulabilir. Program "
                                           "kapanacak; kurulum bitince yeniden başlatın.")
                                .arg(m_version)
                                .arg(path);
    logLine(handing);
    infoBox(handing);
    if (!handOverPackage(path)) {
        const QString manual =
            QStringLiteral("Paket yükleyicisi başlatılamadı.\r\nPaketi kendiniz kurabilirsiniz:"
                           "\r\nsudo apt install %1")
                .arg(path);
        logLine(manual);
        errorBox(manual);
    }
    endProcess();
}

// Escape and the close box both end the process through fail, with a message saying the update was
// abandoned.
void Tdosyaindir::reject()
{
    if (m_reply) { // no late completion may start the installer behind the message
        m_reply->disconnect(this);
        m_reply->abort();
    }
    fail(QStringLiteral("Güncelleme yarıda bırakıldı; program kapanıyor."));
}

// m_part has a file name only on the package path. After the rename, the ".part" file no longer
// exists, so a verified package is never removed here; checkAndHandOver removes rejected ones
// itself.
void Tdosyaindir::fail(const QString& errorText)
{
    // A package cut short is never left behind for anyone to install.
    if (!m_part.fileName().isEmpty() && QFile::exists(m_part.fileName())) {
        m_part.close();
        QFile::remove(m_part.fileName());
    }
    const QString text = QStringLiteral("Hata Oluştu !\r\nHata: ") + errorText;
    logLine(text);
    errorBox(text);
    endProcess();
}

} // namespace kestrova
