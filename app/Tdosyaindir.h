#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;

namespace kestrova {

// The update download: fetches the installer from the download host, saves it in the documents
// folder, starts it with "/silent" and ends the process. An error ends the process too, after its
// message; a failed, partial or error-status download is never started. The dialog never returns:
// closing it (Escape, the close box) ends the process as well, so an outdated client cannot go on.
class Tdosyaindir final : public QDialog
{
public:
    static inline const QString kInstallerName = QStringLiteral("KestrovaSetup.exe");

    Tdosyaindir(QWidget* owner, int serverVersion);
    ~Tdosyaindir() override;

    // The installer's address under a web base ("http://host:port").
    static QUrl installerUrl(const QUrl& webBase);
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
    void finished();
    [[noreturn]] void fail(const QString& errorText);

    QUrl m_url;
    bool m_basladi = false;
    QNetworkAccessManager* m_http = nullptr;
    QNetworkReply* m_reply = nullptr;
};

} // namespace kestrova
