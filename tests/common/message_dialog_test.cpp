/*
 * Tests ShowMessageDialog and the MessageDialog controls. The real QMessageBox is driven by a
 * zero-delay timer that inspects it and clicks a button. Queued answers and unattended mode return
 * without a window and are logged as Shown entries. A RecordingSound installed through
 * Sound::setInstance captures the code played for each call, queued or not. MessageDialog::reset
 * runs before and after each test so queues, logs and settings stay within one test.
 */
#include "common/MessageDialog.h"
#include "common/Sound.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

class RecordingSound final : public Sound
{
public:
    // Records each code instead of playing it.
    void play(int code) override { codes.append(code); }
    QList<int> codes;
};

class MessageDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageDialog::reset();
        Sound::setInstance(&m_sound);
    }
    void TearDown() override
    {
        // The sound is unhooked before the fixture destroys the member it points to.
        Sound::setInstance(nullptr);
        MessageDialog::reset();
    }

    // Runs `inspect` on the message box once it is up, and presses the button captioned `press`.
    static void whenShown(std::function<void(QMessageBox*)> inspect, const QString& press)
    {
        // The zero-delay timer fires once ShowMessageDialog has entered its modal loop, so the box
        // is the active modal widget. An ASSERT failure only leaves the lambda. If no button
        // matches, reject closes the box so the test does not hang.
        QTimer::singleShot(0, [inspect, press] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            inspect(box);
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == press) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            }
            ADD_FAILURE() << "no button " << press.toStdString();
            box->reject();
        });
    }

    static QStringList captions(QMessageBox* box)
    {
        QStringList texts;
        for (QAbstractButton* button : box->buttons())
            texts.append(button->text());
        // Sorted so comparisons ignore button order.
        texts.sort();
        return texts;
    }

    RecordingSound m_sound;
};

TEST_F(MessageDialogTest, ErrorWithOkShowsHataAndTamamAndPlaysTheStopSound)
{
    whenShown(
        [](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), u"Hata");
            EXPECT_EQ(box->text(), u"Bağlantı Kurulamıyor");
            EXPECT_EQ(captions(box), QStringList{u"Tamam"_qs});
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            // The default message font is 15 points.
            EXPECT_EQ(box->font().pointSize(), 15);
        },
        u"Tamam"_qs);
    // OK is the only button and holds focus. The Error kind sets the title, the critical icon and
    // sound code 16.
    const int result = ShowMessageDialog(u"Bağlantı Kurulamıyor"_qs, MsgKind::Error, mbOK, 0, MsgButton::OK);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(m_sound.codes, QList<int>{16});
}

struct QuestionCase
{
    MsgButton focus;
    const char16_t* focusedCaption;
    const char16_t* press;
    int expected;
};

class QuestionTest : public MessageDialogTest, public ::testing::WithParamInterface<QuestionCase>
{
};

TEST_P(QuestionTest, FocusesTheChosenButtonAndAnswersSixOrSeven)
{
    const QuestionCase& c = GetParam();
    whenShown(
        [&c](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), u"Soru");
            EXPECT_EQ(captions(box), (QStringList{u"Evet"_qs, u"Hayır"_qs}));
            auto* focused = qobject_cast<QPushButton*>(box->focusWidget());
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(focused->text(), QString::fromUtf16(c.focusedCaption));
            EXPECT_TRUE(focused->isDefault());
        },
        QString::fromUtf16(c.press));
    // Yes answers 6 and No answers 7, whichever button holds focus. The focus argument only picks
    // the default button.
    EXPECT_EQ(ShowMessageDialog(u"Silinsin mi?"_qs, MsgKind::Question, mbYesNo, 0, c.focus), c.expected);
    EXPECT_EQ(m_sound.codes, QList<int>{32});
}

INSTANTIATE_TEST_SUITE_P(YesNo, QuestionTest,
                         ::testing::Values(QuestionCase{MsgButton::No, u"Hayır", u"Evet", 6},
                                           QuestionCase{MsgButton::No, u"Hayır", u"Hayır", 7},
                                           QuestionCase{MsgButton::Yes, u"Evet", u"Hayır", 7}));

TEST_F(MessageDialogTest, EveryButtonGetsItsCaptionAndADistinctResult)
{
    // Bits 0 to 10 are all set, one per button code, giving 11 buttons. The test checks ten
    // captions by name and the total count of 11.
    const ButtonSet all = ButtonSet::fromBits(0x7ff); // codes 0..10
    whenShown(
        [](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), u"Bilgi");
            const QStringList texts = captions(box);
            for (const char16_t* caption : {u"Evet", u"Hayır", u"Tamam", u"Vazgeç", u"İptal", u"Tekrar",
                                            u"Atla", u"Tümüne Hayır", u"Tümüne Evet", u"Yardım"})
                EXPECT_TRUE(texts.contains(QString::fromUtf16(caption)))
                    << QString::fromUtf16(caption).toStdString();
            EXPECT_EQ(texts.size(), 11);
        },
        u"Tümüne Evet"_qs);
    EXPECT_EQ(ShowMessageDialog(u"x"_qs, MsgKind::Information, all, 0, MsgButton::OK), mrYesToAll);

    QList<int> results;
    // Codes 0 to 11 are mapped. After sorting, neighbours must differ, so no two buttons share a
    // result, and none may be mrNone.
    for (int code = 0; code <= 11; ++code)
        results.append(modalResultOf(MsgButton(code)));
    std::sort(results.begin(), results.end());
    EXPECT_EQ(std::adjacent_find(results.begin(), results.end()), results.end());
    EXPECT_FALSE(results.contains(mrNone));
}

TEST_F(MessageDialogTest, ButtonSetsAreBitSetsOverTheCodes)
{
    // Bit n stands for code n. mbOK is 4, which is bit 2, and mbYesNo is 3, which is bits 0 and 1.
    EXPECT_EQ(mbOK.bits(), 4u);
    EXPECT_EQ(mbYesNo.bits(), 3u);
    EXPECT_TRUE(mbYesNo.contains(MsgButton::No));
    EXPECT_FALSE(mbYesNo.contains(MsgButton::OK));
}

TEST_F(MessageDialogTest, QueuedAnswersReturnWithoutAWindowAndAreRecorded)
{
    // Answers are consumed first in, first out. The sound still plays for each queued call, 32 and
    // then 64.
    MessageDialog::setNextAnswer(mrNo);
    MessageDialog::setNextAnswer(mrOk);
    EXPECT_EQ(ShowMessageDialog(u"Sepet boşaltılsın mı?"_qs, MsgKind::Question, mbYesNo, 0, MsgButton::No),
              mrNo);
    EXPECT_EQ(ShowMessageDialog(u"Siparişiniz Gönderildi !"_qs, MsgKind::Information, mbOK), mrOk);
    EXPECT_EQ(MessageDialog::pendingAnswers(), 0);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);

    const QList<MessageDialog::Shown> shown = MessageDialog::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, u"Sepet boşaltılsın mı?");
    EXPECT_EQ(shown[0].kind, MsgKind::Question);
    EXPECT_EQ(shown[0].buttons, mbYesNo);
    EXPECT_EQ(shown[0].focus, MsgButton::No);
    EXPECT_EQ(shown[0].result, mrNo);
    EXPECT_EQ(MessageDialog::lastShown()->text, u"Siparişiniz Gönderildi !");
    EXPECT_EQ(m_sound.codes, (QList<int>{32, 64}));
}

TEST_F(MessageDialogTest, UnattendedCallsWithoutAnAnswerShowNothing)
{
    MessageDialog::setUnattended(true);
    // The queued answer serves the first call. The second finds the queue empty, so the unattended
    // call returns mrNone but is still logged.
    MessageDialog::setNextAnswer(mrYes);
    EXPECT_EQ(ShowMessageDialog(u"Birinci"_qs, MsgKind::Question, mbYesNo, 0, MsgButton::Yes), mrYes);
    EXPECT_EQ(ShowMessageDialog(u"İkinci"_qs, MsgKind::Warning, mbOK), mrNone);
    MessageDialog::setUnattended(false);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 0);
    ASSERT_EQ(MessageDialog::shown().size(), 2);
    EXPECT_EQ(MessageDialog::lastShown()->text, u"İkinci");
    EXPECT_EQ(MessageDialog::lastShown()->result, mrNone);
}

TEST_F(MessageDialogTest, TitlesAndSoundsFollowTheKind)
{
    EXPECT_EQ(messageTitle(MsgKind::Warning), u"Uyarı");
    // The Custom kind has no title.
    EXPECT_EQ(messageTitle(MsgKind::Custom), QString());
    EXPECT_EQ(messageSoundCode(MsgKind::Warning), 48);
    EXPECT_EQ(messageSoundCode(MsgKind::Information), 64);
}

TEST_F(MessageDialogTest, CentresOverTheMainWindow)
{
    QMainWindow main;
    main.setGeometry(200, 150, 1000, 700);
    main.show();
    whenShown(
        [&main](QMessageBox* box) {
            // The main window becomes the box's parent.
            EXPECT_EQ(box->parentWidget(), &main);
            const QPoint offset = box->frameGeometry().center() - main.frameGeometry().center();
            // The two centres must lie within four pixels of each other, measured as Manhattan
            // distance.
            EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
        },
        u"Tamam"_qs);
    ShowMessageDialog(u"Siparişiniz Gönderildi !"_qs, MsgKind::Information, mbOK);
}

TEST_F(MessageDialogTest, TheMessageFontCanBeReplaced)
{
    QFont font(u"Sans"_qs, 11);
    MessageDialog::setMessageFont(font);
    whenShown([](QMessageBox* box) { EXPECT_EQ(box->font().pointSize(), 11); }, u"Tamam"_qs);
    ShowMessageDialog(u"x"_qs, MsgKind::Warning, mbOK);
    // Puts back a 15-point font in the application's family so later tests expecting 15 points
    // still pass.
    MessageDialog::setMessageFont(QFont(QApplication::font().family(), 15));
}

} // namespace
