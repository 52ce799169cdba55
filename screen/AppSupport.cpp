/*
 * Helpers shared by the screens. They end the process, upper-case typed text, check file names,
 * draw a rotating SVG spinner, and show message boxes, all of which go through ShowMessageDialog.
 * They also load Qt's Turkish texts and read the server address from the command line. The helpers
 * are independent of each other; Busy drives Spinner through start and stop.
 */
#include "screen/AppSupport.h"

#include "common/MessageDialog.h"
#include "common/Shell.h"
#include "common/Sound.h"
#include "screen/Remote.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

namespace kestrova {

void endProcess()
{
    // std::_Exit runs no static destructors or atexit handlers, so the C stdio buffers are flushed
    // by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

QString windowsUpperCase(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper) {
        // Surrogate halves are left alone, so characters outside the BMP never change and the
        // result keeps the input's length.
        if (!c.isSurrogate())
            c = c.toUpper(); // the simple mapping: one unit for one, whatever the locale
    }
    return upper;
}

QValidator::State UpperCaseValidator::validate(QString& input, int& pos) const
{
    // Always Acceptable: typed text is corrected rather than refused.
    input = windowsUpperCase(input); // same length, so the cursor stays where it was
    Q_UNUSED(pos);
    return Acceptable;
}

void forceUpperCase(QLineEdit* edit)
{
    // The validator is parented to the edit, so it is deleted along with it.
    edit->setValidator(new UpperCaseValidator(edit));
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        // Each UTF-16 unit is checked on its own, and characters such as * or ? pass.
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

Spinner::Spinner(QWidget* parent, int size)
    : QWidget(parent), m_picture(new QSvgRenderer(QStringLiteral(":/kestrova/spinner.svg"), this)),
      m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setInterval(60);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Each 60 ms tick turns the picture by 30 degrees, so one full turn takes 12 ticks, 720
        // ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::start()
{
    m_timer->start();
}
void Spinner::stop()
{
    m_timer->stop();
}
bool Spinner::isAnimating() const
{
    return m_timer->isActive();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rotates about the widget's centre: the origin moves to the centre, the painter turns, and
    // the origin moves back before the SVG fills the whole rect.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_angle);
    painter.translate(-width() / 2.0, -height() / 2.0);
    m_picture->render(&painter, QRectF(rect()));
}

void warnBox(const QString& text)
{
    ShowMessageDialog(text, MsgKind::Warning, mbOK, 0, MsgButton::OK);
}
void errorBox(const QString& text)
{
    ShowMessageDialog(text, MsgKind::Error, mbOK, 0, MsgButton::OK);
}
void infoBox(const QString& text)
{
    ShowMessageDialog(text, MsgKind::Information, mbOK, 0, MsgButton::OK);
}

void announceSavedFile(const QString& path)
{
    // The file is opened before the box appears, and the box adds a hint when opening failed.
    const bool opened = Shell::instance().open(path);
    QString text = QStringLiteral("Dosya kaydedildi:\r\n") + QDir::toNativeSeparators(path);
    if (!opened)
        text += QStringLiteral("\r\nDosya açılamadı; bulunduğu klasörden açabilirsiniz.");
    infoBox(text);
}

QTranslator* loadQtTranslations()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Looks for qtbase files for the Turkish locale in Qt's translations folder. If loading or
    // installing fails, the translator is deleted and null is returned; otherwise the application
    // object owns it.
    if (!translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

bool questionBox(const QString& text)
{
    // True only when the dialog returns mrYes; closing it any other way counts as No.
    return ShowMessageDialog(text, MsgKind::Question, mbYesNo, 0, MsgButton::Yes) == mrYes;
}

void plainWarning(const QString& text)
{
    // The stop sound plays before the modal box opens.
    Sound::instance().play(soundStop);
    ShowMessageDialog(text, MsgKind::Warning, mbOK, 0, MsgButton::OK);
}

ServerAddress productionServer()
{
    QStringList args = QCoreApplication::arguments();
    ServerAddress address;
    // An unresolvable address in the arguments falls back to defaultServerAddress without any
    // message.
    if (!resolveServerAddress(args, address))
        return defaultServerAddress();
    return address;
}

} // namespace kestrova
