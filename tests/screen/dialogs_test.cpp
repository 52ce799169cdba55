/*
 * Tests the screen layer's small dialogs and helpers. These are the Ttarihsec date picker opened
 * through openDialog, SendOnAccept holding a dialog open while its answer is sent, the replaceable
 * Clock, Qt's Turkish labels on the non-native save dialog, and announceSavedFile with a stub
 * Shell and recorded MessageDialog output. Modal dialogs are driven from whenModal: a polling
 * timer finds the active modal widget and acts on it inside the dialog's own event loop. The
 * FixedDay fixture pins "now" to a leap day one minute before midnight and puts the system clock
 * back after each test.
 */
#include "common/Clock.h"
#include "common/MessageDialog.h"
#include "common/Shell.h"
#include "screen/AppSupport.h"
#include "screen/Dialogs.h"
#include "screen/SendOnAccept.h"
#include "screen/Ttarihsec.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Runs `action` on the dialog as soon as it is shown modally.
void whenModal(std::function<void(Ttarihsec*)> action)
{
    // The timer lives on the heap because whenModal returns before the dialog opens; it fires
    // inside the event loop that openDialog runs and deletes itself once it has found the dialog.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // The cast is null while nothing is modal or another widget is on top, so the timer keeps
        // polling every 5 ms until a Ttarihsec shows.
        if (auto* d = dynamic_cast<Ttarihsec*>(QApplication::activeModalWidget())) {
            // Stopping before the action runs means the action runs once, even if it closes the
            // dialog and events are processed again.
            timer->stop();
            timer->deleteLater();
            action(d);
        }
    });
    timer->start();
}

struct FixedDay : ::testing::Test
{
    // 29 Feb 2020 at 23:59, so both start dates in the dialog must come out as that leap day.
    FixedClock clock{QDateTime(QDate(2020, 2, 29), QTime(23, 59))};
    void SetUp() override { Clock::setInstance(&clock); }
    // Passing nullptr brings back the system clock, as the Clock test below checks.
    void TearDown() override { Clock::setInstance(nullptr); }
};

} // namespace

TEST_F(FixedDay, DateDialogStartsAtTodayOfTheClock)
{
    Ttarihsec dialog(nullptr);
    EXPECT_EQ(dialog.tarih1(), QDate(2020, 2, 29));
    EXPECT_EQ(dialog.tarih2(), QDate(2020, 2, 29));
    EXPECT_FALSE(dialog.answer()) << "no answer before it was accepted";
}

TEST_F(FixedDay, OpenDialogAnswersTheDatesOrNothing)
{
    whenModal([](Ttarihsec* d) {
        EXPECT_TRUE(d->DateTimePicker2->isHidden());
        d->DateTimePicker1->setDate(QDate(2019, 12, 31));
        d->secbtn->click();
    });
    // In TekTarih mode the second picker is hidden and the single chosen date fills both ends.
    const auto one = openDialog<Ttarihsec>(nullptr, Ttarihsec::TekTarih);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->tarih1, QDate(2019, 12, 31));
    EXPECT_EQ(one->tarih2, QDate(2019, 12, 31)) << "one date: both ends are that date";

    whenModal([](Ttarihsec* d) {
        EXPECT_FALSE(d->DateTimePicker2->isHidden());
        d->DateTimePicker1->setDate(QDate(2020, 1, 1));
        d->secbtn->click();
    });
    // In the default mode only the first date is changed, so the second keeps its starting value,
    // the clock's 2020-02-29.
    const auto two = openDialog<Ttarihsec>(nullptr);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->tarih1, QDate(2020, 1, 1));
    EXPECT_EQ(two->tarih2, QDate(2020, 2, 29));

    // A rejected dialog gives an empty result, which tests false.
    whenModal([](Ttarihsec* d) { d->reject(); });
    EXPECT_FALSE(openDialog<Ttarihsec>(nullptr));
}

// A dialog that sends its answer from the open dialog (the balance and price dialogs).
struct SendingDialog : QDialog
{
    // field is declared before gonderim, so it already exists when gonderim is built and when
    // setWidgets gets the widgets to disable while sending.
    explicit SendingDialog(SendOnAccept<int>::Send send) : gonderim(*this, std::move(send))
    {
        gonderim.setWidgets({field});
    }
    // With the field's starting text "7", accept hands 7 to SendOnAccept.
    void accept() override { gonderim.accept(field->text().toInt()); }
    void reject() override { gonderim.reject(); }
    QLineEdit* field = new QLineEdit(QStringLiteral("7"), this);
    SendOnAccept<int> gonderim;
};

TEST(SendOnAccept, SentOnceAndClosedOnlyWhenTheServerTookIt)
{
    // The same sequence runs once with the server taking the answer and once with it refusing.
    for (const bool taken : {true, false}) {
        int sent = 0;
        int answer = 0;
        QObject* owner = nullptr;
        SendOnAccept<int>::Done done;
        // The sender keeps the Done callback instead of calling it, standing in for a server
        // answer that arrives later.
        SendingDialog dialog([&](QObject* o, const int& a, SendOnAccept<int>::Done d) {
            ++sent;
            owner = o;
            answer = a;
            done = std::move(d);
        });
        dialog.show();
        dialog.accept();
        // Neither the second accept nor the reject may send again or close the dialog while the
        // first answer is pending.
        dialog.accept(); // a second "Değiştir" while the first is on its way
        dialog.reject(); // Escape meanwhile
        EXPECT_EQ(sent, 1) << taken;
        EXPECT_EQ(answer, 7);
        EXPECT_EQ(owner, &dialog) << "the dialog owns the call";
        EXPECT_TRUE(dialog.gonderim.sending());
        EXPECT_TRUE(dialog.isVisible()) << "it waits for the answer";
        EXPECT_FALSE(dialog.field->isEnabled());
        ASSERT_TRUE(done);
        // done(true) closes the dialog as Accepted; done(false) re-enables the field and keeps the
        // dialog open with result Rejected.
        done(taken);
        EXPECT_FALSE(dialog.gonderim.sending());
        EXPECT_TRUE(dialog.field->isEnabled());
        EXPECT_EQ(dialog.isVisible(), !taken) << "a refusal leaves it open with what was typed";
        EXPECT_EQ(dialog.result(), taken ? QDialog::Accepted : QDialog::Rejected);
        if (!taken) {
            dialog.reject();
            EXPECT_FALSE(dialog.isVisible()) << "Escape closes it again once the answer came";
        }
    }
}

TEST(SendOnAccept, WithoutASenderItClosesWithItsAnswer)
{
    // An empty sender makes accept close the dialog at once as Accepted.
    SendingDialog dialog({});
    dialog.show();
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(Clock, SystemClockIsBackAfterTheTest)
{
    FixedClock fixed{QDateTime(QDate(2001, 1, 1), QTime(0, 0))};
    Clock::setInstance(&fixed);
    EXPECT_EQ(Clock::instance().today(), QDate(2001, 1, 1));
    Clock::setInstance(nullptr);
    EXPECT_EQ(Clock::instance().today(), QDate::currentDate());
}

// The file dialogs ("Excel Kaydet") are Qt's own; their labels come from Qt's Turkish translations.
TEST(QtTranslations, TheSaveDialogSpeaksTurkish)
{
    // A non-null translator is installed; it is removed and deleted at the end of the test.
    QTranslator* translator = loadQtTranslations();
    ASSERT_NE(translator, nullptr) << "Qt's Turkish translations (qt6-translations-l10n) are missing";
    QFileDialog dialog(nullptr, QStringLiteral("Excel Kaydet"), QString(), QStringLiteral("Excel (*.xlsx)"));
    // The non-native dialog is a Qt widget tree, so its button box and labels can be found and
    // read.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    const struct
    {
        QDialogButtonBox::StandardButton button;
        const char* text;
    } cases[] = {{QDialogButtonBox::Cancel, "İptal"}, {QDialogButtonBox::Save, "Kaydet"}};
    for (const auto& c : cases) {
        QPushButton* button = buttons->button(c.button);
        ASSERT_NE(button, nullptr) << c.text;
        // Mnemonic ampersands are dropped before comparing, so "&Kaydet" matches "Kaydet".
        EXPECT_EQ(button->text().remove(u'&'), QString::fromUtf8(c.text));
    }
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text().remove(u'&');
    // No label may still carry the English "File name:"; the joined label list is printed if one
    // does.
    EXPECT_FALSE(labels.contains(QStringLiteral("File name:"))) << labels.join(u'|').toStdString();
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// A file saved for the user is opened, and the user hears where it went, opened or not.
TEST(SavedFiles, AreOpenedAndAnnouncedWithTheirPlace)
{
    // Records each target it is asked to open and returns the configured answer.
    struct StubShell final : Shell
    {
        bool open(const QString& target, const QStringList&) override
        {
            opened << target;
            return answer;
        }
        bool answer = true;
        QStringList opened;
    };
    // Message lines are joined with "\r\n"; a failed open adds a line saying to open the file from
    // its folder.
    const struct
    {
        bool opens;
        QString text;
    } cases[] = {
        {true, QStringLiteral("Dosya kaydedildi:\r\n/ev/Belgeler/sanalposodeme12.pdf")},
        {false, QStringLiteral("Dosya kaydedildi:\r\n/ev/Belgeler/sanalposodeme12.pdf\r\n"
                               "Dosya açılamadı; bulunduğu klasörden açabilirsiniz.")},
    };
    for (const auto& c : cases) {
        StubShell shell;
        shell.answer = c.opens;
        Shell::setInstance(&shell);
        MessageDialog::reset();
        // The recorded dialog answers mrOk, so announceSavedFile does not wait for a user.
        MessageDialog::setNextAnswer(mrOk);
        announceSavedFile(QStringLiteral("/ev/Belgeler/sanalposodeme12.pdf"));
        // The stub is unregistered before any assertion, so a failing ASSERT cannot leave Shell
        // pointing at a destroyed stack object.
        Shell::setInstance(nullptr);
        EXPECT_EQ(shell.opened, QStringList{QStringLiteral("/ev/Belgeler/sanalposodeme12.pdf")});
        ASSERT_EQ(MessageDialog::shown().size(), 1);
        EXPECT_EQ(MessageDialog::shown()[0].kind, MsgKind::Information);
        EXPECT_EQ(MessageDialog::shown()[0].text, c.text);
    }
    // Clears the recorded messages so they do not carry into later tests.
    MessageDialog::reset();
}
