#include "MessageDialog.h"

#include "Sound.h"

#include <QApplication>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>

namespace kestrova {

namespace {

struct SeamState
{
    QQueue<int> answers;
    QList<MessageDialog::Shown> shown;
    std::optional<QFont> font;
    bool unattended = false;
};

SeamState& seam()
{
    static SeamState state;
    return state;
}

constexpr MsgButton kAllButtons[] = {
    MsgButton::Yes,     MsgButton::No,       MsgButton::OK,     MsgButton::Cancel,
    MsgButton::Abort,   MsgButton::Retry,    MsgButton::Ignore, MsgButton::All,
    MsgButton::NoToAll, MsgButton::YesToAll, MsgButton::Help,   MsgButton::Close,
};

QMessageBox::StandardButton standardButton(MsgButton button)
{
    switch (button) {
    case MsgButton::Yes:
        return QMessageBox::Yes;
    case MsgButton::No:
        return QMessageBox::No;
    case MsgButton::OK:
        return QMessageBox::Ok;
    case MsgButton::Cancel:
        return QMessageBox::Cancel;
    case MsgButton::Abort:
        return QMessageBox::Abort;
    case MsgButton::Retry:
        return QMessageBox::Retry;
    case MsgButton::Ignore:
        return QMessageBox::Ignore;
    case MsgButton::All:
        return QMessageBox::SaveAll; // the toolkit has no plain "All"; caption set below
    case MsgButton::NoToAll:
        return QMessageBox::NoToAll;
    case MsgButton::YesToAll:
        return QMessageBox::YesToAll;
    case MsgButton::Help:
        return QMessageBox::Help;
    case MsgButton::Close:
        return QMessageBox::Close;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon iconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        return QMessageBox::Warning;
    case MsgKind::Error:
        return QMessageBox::Critical;
    case MsgKind::Information:
        return QMessageBox::Information;
    case MsgKind::Question:
        return QMessageBox::Question;
    case MsgKind::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

// The box sizes itself when shown, after the dialog has placed it by its earlier size, so it is
// centred again once its size is final.
class CentredMessageBox final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (QWidget* over = parentWidget(); over && over->isVisible()) {
            QRect frame = frameGeometry();
            frame.moveCenter(over->frameGeometry().center());
            move(frame.topLeft());
        }
    }
};

// The main window when it is on screen, so that the box centres over it; else the active window.
QWidget* dialogParent()
{
    const auto topLevels = QApplication::topLevelWidgets();
    for (QWidget* widget : topLevels) {
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible())
            return widget;
    }
    return QApplication::activeWindow();
}

int showBox(const QString& text, MsgKind kind, ButtonSet buttons, MsgButton focusButton)
{
    CentredMessageBox box(dialogParent());
    box.setIcon(iconOf(kind));
    box.setText(text);
    box.setFont(MessageDialog::messageFont());
    const QString title = messageTitle(kind);
    if (!title.isEmpty())
        box.setWindowTitle(title);

    QHash<QAbstractButton*, MsgButton> codes;
    for (MsgButton code : kAllButtons) {
        if (!buttons.contains(code))
            continue;
        QPushButton* button = box.addButton(standardButton(code));
        if (!button)
            continue;
        const QString caption = buttonCaption(code);
        if (!caption.isEmpty())
            button->setText(caption);
        else if (code == MsgButton::All)
            button->setText(QMessageBox::tr("All"));
        codes.insert(button, code);
        if (code == focusButton)
            box.setDefaultButton(button);
    }
    if (codes.isEmpty())
        codes.insert(box.addButton(QMessageBox::Ok), MsgButton::OK);

    if (const int sound = messageSoundCode(kind))
        Sound::instance().play(sound);
    box.exec();
    const auto pressed = codes.constFind(box.clickedButton());
    return pressed == codes.constEnd() ? mrCancel : modalResultOf(*pressed);
}

} // namespace

int modalResultOf(MsgButton button)
{
    switch (button) {
    case MsgButton::Yes:
        return mrYes;
    case MsgButton::No:
        return mrNo;
    case MsgButton::OK:
        return mrOk;
    case MsgButton::Cancel:
        return mrCancel;
    case MsgButton::Abort:
        return mrAbort;
    case MsgButton::Retry:
        return mrRetry;
    case MsgButton::Ignore:
        return mrIgnore;
    case MsgButton::All:
        return mrAll;
    case MsgButton::NoToAll:
        return mrNoToAll;
    case MsgButton::YesToAll:
        return mrYesToAll;
    case MsgButton::Help:
        return mrHelp;
    case MsgButton::Close:
        return mrClose;
    }
    return mrNone;
}

QString messageTitle(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        return QStringLiteral("Uyarı");
    case MsgKind::Error:
        return QStringLiteral("Hata");
    case MsgKind::Information:
        return QStringLiteral("Bilgi");
    case MsgKind::Question:
        return QStringLiteral("Soru");
    case MsgKind::Custom:
        break;
    }
    return {};
}

QString buttonCaption(MsgButton button)
{
    switch (button) {
    case MsgButton::Yes:
        return QStringLiteral("Evet");
    case MsgButton::No:
        return QStringLiteral("Hayır");
    case MsgButton::OK:
        return QStringLiteral("Tamam");
    case MsgButton::Cancel:
        return QStringLiteral("Vazgeç");
    case MsgButton::Abort:
        return QStringLiteral("İptal");
    case MsgButton::Retry:
        return QStringLiteral("Tekrar");
    case MsgButton::Ignore:
        return QStringLiteral("Atla");
    case MsgButton::NoToAll:
        return QStringLiteral("Tümüne Hayır");
    case MsgButton::YesToAll:
        return QStringLiteral("Tümüne Evet");
    case MsgButton::Help:
        return QStringLiteral("Yardım");
    case MsgButton::All:
    case MsgButton::Close:
        break;
    }
    return {};
}

int messageSoundCode(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        return soundExclamation;
    case MsgKind::Error:
        return soundStop;
    case MsgKind::Information:
        return soundAsterisk;
    case MsgKind::Question:
        return soundQuestion;
    case MsgKind::Custom:
        break;
    }
    return 0;
}

int ShowMessageDialog(const QString& text, MsgKind kind, ButtonSet buttons, int helpContext,
                      MsgButton focusButton)
{
    (void)helpContext;
    SeamState& state = seam();
    MessageDialog::Shown shown{text, kind, buttons, focusButton, mrNone};
    if (!state.answers.isEmpty()) {
        shown.result = state.answers.dequeue();
        if (const int code = messageSoundCode(kind))
            Sound::instance().play(code);
        state.shown.append(shown);
        return shown.result;
    }
    if (state.unattended) {
        qWarning("ShowMessageDialog without a queued answer: %s", qPrintable(text));
        state.shown.append(shown);
        return mrNone;
    }
    // Recorded before the dialog runs, so a test can see it while the box is open.
    state.shown.append(shown);
    const qsizetype at = state.shown.size() - 1;
    const int result = showBox(text, kind, buttons, focusButton);
    if (at < state.shown.size())
        state.shown[at].result = result;
    return result;
}

void MessageDialog::setNextAnswer(int answer)
{
    seam().answers.enqueue(answer);
}

int MessageDialog::pendingAnswers()
{
    return int(seam().answers.size());
}

void MessageDialog::setUnattended(bool unattended)
{
    seam().unattended = unattended;
}

void MessageDialog::reset()
{
    seam().answers.clear();
    seam().shown.clear();
}

QList<MessageDialog::Shown> MessageDialog::shown()
{
    return seam().shown;
}

std::optional<MessageDialog::Shown> MessageDialog::lastShown()
{
    if (seam().shown.isEmpty())
        return std::nullopt;
    return seam().shown.constLast();
}

void MessageDialog::setMessageFont(const QFont& font)
{
    seam().font = font;
}

QFont MessageDialog::messageFont()
{
    if (seam().font)
        return *seam().font;
    QFont font = QApplication::font();
    font.setPointSize(15);
    return font;
}

} // namespace kestrova
