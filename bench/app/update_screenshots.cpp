// Renders the update dialog with each of its messages, and the icon of the client's desktop entry, into
// PNG files; run under xvfb-run (scripts/update-screenshots.sh does). The update runs for real against a
// web host of this program's own and ends the process, so each picture is one run:
//   update_screenshots OUTPUT_FOLDER handed|refused|pending
//   update_screenshots OUTPUT_FOLDER icon PACKAGE_ROOT    (a kestrova package unpacked with dpkg-deb -x)
#include "app/Tdosyaindir.h"
#include "app/Theme.h"
#include "app/UpdatePackage.h"
#include "common/Folders.h"
#include "common/Shell.h"
#include "remote/testing/LocalResponder.h"
#include "tests/support/DebFixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

using namespace kestrova;

namespace {

// The hand-over is only pictured, never done.
class NoShell final : public Shell
{
public:
    bool open(const QString&, const QStringList&) override { return true; }
};

int icon(const QString& out, const QString& root)
{
    QSettings entry(root + QStringLiteral("/usr/share/applications/com.kestrova.Kestrova.desktop"),
                    QSettings::IniFormat);
    const QString name = entry.value(QStringLiteral("Desktop Entry/Name")).toString();
    const QString iconName = entry.value(QStringLiteral("Desktop Entry/Icon")).toString();
    // The files the package puts into the hicolor theme, each at its own size.
    const QString themed = root + QStringLiteral("/usr/share/icons/hicolor/");
    QIcon picture;
    for (const QString& file : {QStringLiteral("48x48/apps/"), QStringLiteral("256x256/apps/")})
        if (QFile::exists(themed + file + iconName + QStringLiteral(".png")))
            picture.addFile(themed + file + iconName + QStringLiteral(".png"));
    const bool scalable =
        QFile::exists(themed + QStringLiteral("scalable/apps/") + iconName + QStringLiteral(".svg"));
    if (name.isEmpty() || picture.isNull() || !scalable) {
        std::fprintf(stderr, "no desktop entry or icon under %s\n", qPrintable(root));
        return 1;
    }
    // As an application grid shows it: the icon at 48 and 256 pixels, the entry's name below.
    QWidget tile;
    tile.setStyleSheet(QStringLiteral("background: #2b2d3a; color: white;"));
    auto* row = new QHBoxLayout(&tile);
    for (const int size : {48, 256}) {
        auto* column = new QVBoxLayout;
        auto* image = new QLabel;
        image->setPixmap(picture.pixmap(size, size));
        image->setAlignment(Qt::AlignCenter);
        auto* caption = new QLabel(name + QStringLiteral("\n(%1 px)").arg(size));
        caption->setAlignment(Qt::AlignCenter);
        column->addWidget(image, 1);
        column->addWidget(caption);
        row->addLayout(column);
    }
    tile.resize(520, 360);
    tile.show();
    QTimer::singleShot(500, [&] {
        tile.grab().save(out + QStringLiteral("/desktop-icon.png"));
        QApplication::quit();
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    applyTheme(app);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: update_screenshots OUTPUT_FOLDER handed|refused|pending|icon [ROOT]\n");
        return 2;
    }
    const QString out = args[1];
    const QString mode = args[2];
    QDir().mkpath(out);
    if (mode == QLatin1String("icon"))
        return args.size() > 3 ? icon(out, args[3]) : 2;

    // A short home, so that the pictured path reads like a user's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/bayi-XXXXXX"));
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CACHE_HOME");
    const QString deb = test::makeDeb(home.path(), QStringLiteral("kestrova_25.deb"),
                                      QStringLiteral("kestrova"), QStringLiteral("25"), 3 * 1024);
    QFile file(deb);
    if (deb.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray body = file.readAll();
    QByteArray sum = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    if (mode == QLatin1String("refused"))
        sum[0] = sum[0] == 'a' ? 'b' : 'a'; // as if damaged on the way
    if (mode == QLatin1String("pending")) {
        const QString cached = QDir(CacheFolder()).filePath(QStringLiteral("kestrova_25.deb"));
        QDir().mkpath(CacheFolder());
        QFile::copy(deb, cached);
        writePendingUpdate(CacheFolder(), {25, cached});
    }
    kestrova::testing::LocalResponder host([&](const kestrova::testing::RawRequest& r) {
        if (r.target == "/deb/kestrova.deb.version")
            return kestrova::testing::CannedAnswer(200, "text/plain", "25\n");
        if (r.target == "/deb/kestrova.deb.sha256")
            return kestrova::testing::CannedAnswer(200, "text/plain", sum.toStdString() + "  kestrova.deb\n");
        return kestrova::testing::CannedAnswer(200, "application/vnd.debian.binary-package",
                                               body.toStdString());
    });
    qputenv("KESTROVA_WEB", QStringLiteral("http://127.0.0.1:%1/").arg(host.port()).toUtf8());
    NoShell shell;
    Shell::setInstance(&shell);

    // The first message box is pictured over the dialog, then answered (No to the question: the
    // process ends either way).
    auto* watcher = new QTimer(&app);
    watcher->setInterval(100);
    QObject::connect(watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        watcher->stop();
        QTimer::singleShot(600, box, [box, out, mode] {
            // Side by side: the dialog (its status line says where things stand) and the message.
            QWidget* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (dynamic_cast<Tdosyaindir*>(w) && w->isVisible())
                    dialog = w;
            const QPixmap left = dialog ? dialog->grab() : QPixmap();
            const QPixmap right = box->grab();
            QPixmap both(left.width() + right.width() + 36, std::max(left.height(), right.height()) + 24);
            both.fill(QColor(0x2b, 0x2d, 0x3a));
            QPainter painter(&both);
            painter.drawPixmap(12, 12, left);
            painter.drawPixmap(left.width() + 24, 12, right);
            painter.end();
            both.save(out + QStringLiteral("/update-") + mode + QStringLiteral(".png"));
            box->reject();
        });
    });
    watcher->start();
    Tdosyaindir dialog(nullptr, 25);
    dialog.exec();
    return 0;
}
