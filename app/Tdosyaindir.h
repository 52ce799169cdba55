#pragma once

#include <QDialog>
#include <QFile>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;

namespace kestrova {

class ServerConnection;

// The update download. The dialog never returns: it ends the process after handing the update over,
// after an error (with its message), and when it is closed (Escape, the close box), so an outdated
// client cannot go on.
//
// Two kinds of update, by platform:
// - Installer (Windows): fetches "KestrovaSetup.exe", saves it in the documents folder and starts it
//   with "/silent". A failed, partial or error-status download is never started.
// - Debian package (elsewhere): fetches the package's version and SHA-256 from the web host, then the
//   package into the cache folder; checks its sum, name and version (dpkg-deb) and hands it to the
//   system's installer. A file that fails a check, or a download cut short, is deleted. The next start
//   of a client that is still outdated says that the update was not installed instead of fetching it
//   again.
// Every request carries the connection's DataSnap session, as the other calls of the run do.
class Tdosyaindir final : public QDialog
{
public:
    enum class Kind { Installer, DebianPackage };
    static inline const QString kInstallerName = QStringLiteral("KestrovaSetup.exe");

    Tdosyaindir(QWidget* owner, int serverVersion, const ServerConnection* connection = nullptr);
    ~Tdosyaindir() override;

    // The kind this platform uses; tests may choose the other one.
    static Kind kind();
    static void setKind(Kind kind);

    // The installer's address under a web base ("http://host:port"), and the package's.
    static QUrl installerUrl(const QUrl& webBase);
    static QUrl packageUrl(const QUrl& webBase, const QString& suffix = {});
    // "Bilgi: %50,00  İndirilen: 1,50/3,00 Mb" for 1.5 MB of 3 MB under Turkish settings.
    static QString progressText(qint64 received, qint64 total, const QLocale& locale);

    QLabel* sLabel1 = nullptr;
    QLabel* bilgi = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    bool basladi() const { return m_basladi; }
    // Progress of the download; a total of 0 or less (no length sent) changes nothing.
    void downloadProgress(qint64 received, qint64 total);
    // Escape and the close box: the update cannot be skipped.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void FormActivate();
    QNetworkReply* get(const QUrl& url);
    // The installer.
    void installerFinished();
    // The Debian package, in the order the steps run.
    void startPackageUpdate();
    void fetchText(const QString& suffix, void (Tdosyaindir::*then)(const QByteArray&));
    void servedVersionArrived(const QByteArray& body);
    void servedSumArrived(const QByteArray& body);
    void packageDataArrived();
    void packageFinished();
    [[noreturn]] void checkAndHandOver(const QString& path);
    // A reply's failure as text (network error, error status, length short of the announced one);
    // empty when it arrived whole.
    static QString replyFailure(QNetworkReply* reply, qint64 received);

    [[noreturn]] void fail(const QString& errorText);

    int m_version = 0;
    QString m_session;
    QUrl m_web;
    bool m_basladi = false;
    QNetworkAccessManager* m_http = nullptr;
    QNetworkReply* m_reply = nullptr;
    QString m_folder; // the cache folder of the package
    QString m_reuse;  // a package handed over before, offered again
    QString m_servedVersion;
    QByteArray m_servedSum;
    QFile m_part; // the package while it arrives; removed unless it arrives whole
    qint64 m_received = 0;
};

} // namespace kestrova
