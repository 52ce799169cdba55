/*
 * Tests the date dialog Ttarihsec against a clock fixed by FixedDay, and that resetting the Clock
 * instance to null brings back the system clock. whenModal must be called before openDialog, which
 * blocks in the dialog's modal loop; the polling timer then finds the dialog, sets the pickers and
 * accepts or rejects it. openDialog's result tests false after a reject and carries tarih1 and
 * tarih2 after an accept.
 */
#include "app/Dialogs.h"
#include "app/Ttarihsec.h"
#include "common/Clock.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Runs `action` on the dialog as soon as it is shown modally.
void whenModal(std::function<void(Ttarihsec*)> action)
{
    // Parentless timer: it frees itself with deleteLater once it has found the dialog.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // Null while no Ttarihsec is modal, so the timer keeps polling every 5 ms.
        if (auto* d = dynamic_cast<Ttarihsec*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(d);
        }
    });
    timer->start();
}

struct FixedDay : ::testing::Test
{
    // A leap day one minute before midnight, so the start dates must come from this clock.
    FixedClock clock{QDateTime(QDate(2020, 2, 29), QTime(23, 59))};
    void SetUp() override { Clock::setInstance(&clock); }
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
    const auto one = openDialog<Ttarihsec>(nullptr, Ttarihsec::TekTarih);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->tarih1, QDate(2019, 12, 31));
    EXPECT_EQ(one->tarih2, QDate(2019, 12, 31)) << "one date: both ends are that date";

    whenModal([](Ttarihsec* d) {
        EXPECT_FALSE(d->DateTimePicker2->isHidden());
        d->DateTimePicker1->setDate(QDate(2020, 1, 1));
        d->secbtn->click();
    });
    const auto two = openDialog<Ttarihsec>(nullptr);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->tarih1, QDate(2020, 1, 1));
    // Only the first picker was changed, so the second end keeps the clock's day.
    EXPECT_EQ(two->tarih2, QDate(2020, 2, 29));

    whenModal([](Ttarihsec* d) { d->reject(); });
    EXPECT_FALSE(openDialog<Ttarihsec>(nullptr));
}

TEST(Clock, SystemClockIsBackAfterTheTest)
{
    FixedClock fixed{QDateTime(QDate(2001, 1, 1), QTime(0, 0))};
    Clock::setInstance(&fixed);
    EXPECT_EQ(Clock::instance().today(), QDate(2001, 1, 1));
    // Passing null restores the system clock, which the next check compares with
    // QDate::currentDate.
    Clock::setInstance(nullptr);
    EXPECT_EQ(Clock::instance().today(), QDate::currentDate());
}
