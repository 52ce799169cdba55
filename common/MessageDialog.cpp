/*
 * Shows a message box with Turkish captions, or answers it from a test seam without a window.
 * ShowMessageDialog records each call in a process-wide list and takes the next queued answer if
 * there is one. Otherwise, when unattended, it warns and answers mrNone; only failing both does
 * showBox build a real box from the button and kind tables, play the kind's sound and wait for a
 * click. The same tables serve modalResultOf, messageTitle, buttonCaption and messageSoundCode,
 * which give empty or zero for codes they lack.
 */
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

// One static state shared by all calls; reset clears the answers and the record but keeps the font
// and the unattended flag.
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

// Every button: code, the toolkit button it is built from, Turkish caption (none: the toolkit's own),
// and the result it gives. In the order the buttons are added.
struct ButtonInfo
{
    MsgButton code;
    QMessageBox::StandardButton standard;
    const char16_t* caption;
    int result;
};
// showBox walks this table in order, adding each button the set contains; a code missing here is
// never shown, and modalResultOf gives mrNone for it.
constexpr ButtonInfo kButtons[] = {
    {MsgButton::Yes, QMessageBox::Yes, u"Evet", mrYes},
    {MsgButton::No, QMessageBox::No, u"Hayır", mrNo},
    {MsgButton::OK, QMessageBox::Ok, u"Tamam", mrOk},
    {MsgButton::Cancel, QMessageBox::Cancel, u"Vazgeç", mrCancel},
    {MsgButton::Abort, QMessageBox::Abort, u"İptal", mrAbort},
    {MsgButton::Retry, QMessageBox::Retry, u"Tekrar", mrRetry},
    {MsgButton::Ignore, QMessageBox::Ignore, u"Atla", mrIgnore},
    {MsgButton::All, QMessageBox::SaveAll, nullptr, mrAll}, // the toolkit has no plain "All"
    {MsgButton::NoToAll, QMessageBox::NoToAll, u"Tümüne Hayır", mrNoToAll},
    {MsgButton::YesToAll, QMessageBox::YesToAll, u"Tümüne Evet", mrYesToAll},
    {MsgButton::Help, QMessageBox::Help, u"Yardım", mrHelp},
    {MsgButton::Close, QMessageBox::Close, nullptr, mrClose},
};

// The row of `table` whose `member` equals `key`, or nullptr.
template <class Row, std::size_t N, class Key>
const Row* findRow(const Row (&table)[N], Key Row::*member, Key key)
{
    for (const Row& row : table) {
        if (row.*member == key)
            return &row;
    }
    return nullptr;
}

const ButtonInfo* buttonInfo(MsgButton code)
{
    return findRow(kButtons, &ButtonInfo::code, code);
}

struct KindInfo
{
    MsgKind kind;
    QMessageBox::Icon icon;
    const char16_t* title;
    int sound;
};
constexpr KindInfo kKinds[] = {
    {MsgKind::Warning, QMessageBox::Warning, u"Uyarı", soundExclamation},
    {MsgKind::Error, QMessageBox::Critical, u"Hata", soundStop},
    {MsgKind::Information, QMessageBox::Information, u"Bilgi", soundAsterisk},
    {MsgKind::Question, QMessageBox::Question, u"Soru", soundQuestion},
};

const KindInfo* kindInfo(MsgKind kind)
{
    return findRow(kKinds, &KindInfo::kind, kind);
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
        // Nothing is moved when the box has no parent or the parent is hidden.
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
    // Top-level widgets are checked in the order Qt lists them, and the first visible main window
    // wins. With none visible, the active window, possibly null, becomes the parent.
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
    const KindInfo* kindOf = kindInfo(kind);
    // A kind missing from the table gives no icon, and its empty title leaves the window title
    // unset.
    box.setIcon(kindOf ? kindOf->icon : QMessageBox::NoIcon);
    box.setText(text);
    box.setFont(MessageDialog::messageFont());
    const QString title = messageTitle(kind);
    if (!title.isEmpty())
        box.setWindowTitle(title);

    QHash<QAbstractButton*, MsgButton> codes;
    for (const ButtonInfo& info : kButtons) {
        if (!buttons.contains(info.code))
            continue;
        // The null check skips a button the toolkit cannot make. A focus button the set lacks
        // leaves the choice of default to the toolkit.
        QPushButton* button = box.addButton(info.standard);
        if (!button)
            continue;
        if (info.caption)
            button->setText(QString::fromUtf16(info.caption));
        else if (info.code == MsgButton::All)
            button->setText(QMessageBox::tr("All"));
        codes.insert(button, info.code);
        if (info.code == focusButton)
            box.setDefaultButton(button);
    }
    if (codes.isEmpty()) { // a box without buttons could not be closed
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        ok->setText(buttonCaption(MsgButton::OK));
        codes.insert(ok, MsgButton::OK);
    }

    if (const int sound = messageSoundCode(kind))
        Sound::instance().play(sound);
    box.exec();
    // A clicked button not in the map, or none at all, gives mrCancel.
    const auto pressed = codes.constFind(box.clickedButton());
    return pressed == codes.constEnd() ? mrCancel : modalResultOf(*pressed);
}

} // namespace

int modalResultOf(MsgButton button)
{
    const ButtonInfo* info = buttonInfo(button);
    return info ? info->result : mrNone;
}

QString messageTitle(MsgKind kind)
{
    const KindInfo* info = kindInfo(kind);
    return info ? QString::fromUtf16(info->title) : QString();
}

QString buttonCaption(MsgButton button)
{
    const ButtonInfo* info = buttonInfo(button);
    return info && info->caption ? QString::fromUtf16(info->caption) : QString();
}

int messageSoundCode(MsgKind kind)
{
    const KindInfo* info = kindInfo(kind);
    return info ? info->sound : 0;
}

int ShowMessageDialog(const QString& text, MsgKind kind, ButtonSet buttons, int helpContext,
                      MsgButton focusButton)
{
    (void)helpContext;
    SeamState& state = seam();
    MessageDialog::Shown shown{text, kind, buttons, focusButton, mrNone};
    // A queued answer is returned without a box, but it still plays the kind's sound and is
    // recorded with that result; queued answers win even when unattended.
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
    // An index is kept, and checked, rather than a reference, because the list may grow or be
    // emptied by reset while the box runs its own event loop.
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
    // A font set through setMessageFont stays for the process; otherwise the application font at
    // 15 points is taken afresh on each call.
    if (seam().font)
        return *seam().font;
    QFont font = QApplication::font();
    font.setPointSize(15);
    return font;
}

} // namespace kestrova
