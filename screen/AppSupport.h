#pragma once

#include <QString>
#include <QValidator>
#include <QWidget>
#include <functional>

class QLineEdit;
class QTranslator;
class QSvgRenderer;
class QTimer;

namespace kestrova {

// Ends the process at once with exit code 0, without clean-up: the login's refusals to go on,
// the update, the exit notice. Output streams are flushed first.
[[noreturn]] void endProcess();

// Upper case as a Windows upper-case edit control makes it: each letter by its own simple mapping,
// so i and ı both become I and İ stays; nothing changes length (ß stays ß). The search field's own
// replacement table (ı → I, İ → I, ğ → g, …) lands on the same letters.
QString windowsUpperCase(const QString& text);

// Forces typed text to upper case by windowsUpperCase, keeping the cursor where it was.
class UpperCaseValidator final : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
void forceUpperCase(QLineEdit* edit);

// Answers whether `name` may be used as a file name inside a folder we chose: not empty, no path
// separator, no drive colon, not "." or "..", no control characters.
bool isPlainFileName(const QString& name);

// The busy picture: the product's spinner, turned while animated, hidden when idle.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget* parent = nullptr, int size = 66);
    void start();
    void stop();
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* m_picture;
    QTimer* m_timer;
    int m_angle = 0;
};

// Message boxes of the screens, all through ShowMessageDialog so that tests can answer them.
void warnBox(const QString& text);     // warning, OK
void errorBox(const QString& text);    // error, OK
void infoBox(const QString& text);     // information, OK
bool questionBox(const QString& text); // question, Yes/No with Yes first; true for Yes
// A file the program saved for the user (a receipt, a downloaded document): it is opened with the
// system's program for it, and the user is told where it went (and that it could not be opened).
void announceSavedFile(const QString& path);

// Qt's own texts (the file dialog's labels, standard buttons, edit menus) in Turkish, from Qt's
// translations (Debian's qt6-translations-l10n), installed on the application; null when they are
// not installed.
QTranslator* loadQtTranslations();

// The plain warning box of the login's Enter keys, after the system error sound.
void plainWarning(const QString& text);

} // namespace kestrova
