#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <initializer_list>
#include <optional>

namespace kestrova {

// Message kinds; the number is the kind's code.
enum class MsgKind : int { Warning = 0, Error = 1, Information = 2, Question = 3, Custom = 4 };

// Dialog buttons; the number is the button's code (bit of a ButtonSet, first-focus choice).
enum class MsgButton : int {
    Yes = 0,
    No = 1,
    OK = 2,
    Cancel = 3,
    Abort = 4,
    Retry = 5,
    Ignore = 6,
    All = 7,
    NoToAll = 8,
    YesToAll = 9,
    Help = 10,
    Close = 11,
};

// A set of buttons as a bit set over their codes: {OK} is 4, {Yes, No} is 3.
class ButtonSet
{
public:
    constexpr ButtonSet() = default;
    constexpr ButtonSet(std::initializer_list<MsgButton> buttons)
    {
        for (MsgButton b : buttons)
            m_bits |= 1u << unsigned(b);
    }
    static constexpr ButtonSet fromBits(unsigned bits)
    {
        ButtonSet set;
        set.m_bits = bits;
        return set;
    }
    constexpr unsigned bits() const { return m_bits; }
    constexpr bool contains(MsgButton b) const { return (m_bits >> unsigned(b)) & 1u; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    friend constexpr bool operator==(ButtonSet, ButtonSet) = default;

private:
    unsigned m_bits = 0;
};

inline constexpr ButtonSet mbOK{MsgButton::OK};
inline constexpr ButtonSet mbYesNo{MsgButton::Yes, MsgButton::No};
inline constexpr ButtonSet mbOKCancel{MsgButton::OK, MsgButton::Cancel};
inline constexpr ButtonSet mbYesNoCancel{MsgButton::Yes, MsgButton::No, MsgButton::Cancel};

// Modal results; callers test mrYes (6) and mrNo (7).
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

// The result a button gives when pressed.
int modalResultOf(MsgButton button);
// "Uyarı", "Hata", "Bilgi", "Soru"; empty for a kind outside the table.
QString messageTitle(MsgKind kind);
// "Evet", "Hayır", "Tamam", ...; empty for the buttons that keep the toolkit's caption (All, Close).
QString buttonCaption(MsgButton button);
// The system sound code played before the dialog: 48, 16, 64, 32; 0 for none.
int messageSoundCode(MsgKind kind);

// Shows a modal message box: the kind's title, icon and sound, the buttons of `buttons` with Turkish
// captions, `focusButton` focused first when it is in the set, centred over the main window.
// Answers the modal result of the pressed button (mrCancel when closed without one).
// `helpContext` is accepted for the callers' sake and not used.
int ShowMessageDialog(const QString& text, MsgKind kind, ButtonSet buttons, int helpContext = 0,
                      MsgButton focusButton = MsgButton::OK);

// Test seam and app-wide settings of ShowMessageDialog.
class MessageDialog
{
public:
    struct Shown
    {
        QString text;
        MsgKind kind = MsgKind::Warning;
        ButtonSet buttons;
        MsgButton focus = MsgButton::OK;
        int result = mrNone;
    };

    // Queues the answer of the next call: that call plays its sound, records itself and returns
    // `answer` without showing a window. Answers are used in the order queued.
    static void setNextAnswer(int answer);
    static int pendingAnswers();
    // Unattended (tests that drive whole screens): a call without a queued answer shows no window,
    // warns, records itself and answers mrNone, instead of waiting for a click that never comes.
    static void setUnattended(bool unattended);
    // Drops queued answers and the record of shown messages.
    static void reset();
    // Every message asked for (queued answer or real dialog), oldest first.
    static QList<Shown> shown();
    static std::optional<Shown> lastShown();

    // The font of all message dialogs; by default the application font at 15 points.
    static void setMessageFont(const QFont& font);
    static QFont messageFont();
};

} // namespace kestrova
