/*
 * Checks the scripted mode of FileDialog. Answers queued with setNextFileName or setNextCancel are
 * consumed in call order, and no window ever opens. Each call is logged as a Request with its
 * kind, caption, folder and filter. Unattended calls with nothing queued cancel. toQtFilter
 * rewrites pipe filters. reset clears both the queue and the log, so each test calls it before
 * starting and again on leaving.
 */
#include "common/FileDialog.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

TEST(FileDialog, QueuedNamesAndCancelsAnswerInOrderAndCallsAreRecorded)
{
    FileDialog::reset();
    FileDialog::setNextFileName(u"/tmp/siparis.xlsx"_qs);
    // The queued cancel answers the second call, the open dialog, with an empty string, after the
    // first name has been used by the save dialog.
    FileDialog::setNextCancel();
    EXPECT_EQ(FileDialog::getSaveFileName(nullptr, u"Excel Kaydet"_qs, u"/tmp"_qs, u"Excel|*.xls*"_qs),
              u"/tmp/siparis.xlsx");
    EXPECT_EQ(FileDialog::getOpenFileName(nullptr, u"Aç"_qs), QString());
    EXPECT_EQ(FileDialog::pendingAnswers(), 0);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());

    const auto requests = FileDialog::requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].kind, FileDialog::Request::Kind::Save);
    EXPECT_EQ(requests[0].caption, u"Excel Kaydet");
    EXPECT_EQ(requests[0].dir, u"/tmp");
    EXPECT_EQ(requests[0].filter, u"Excel|*.xls*");
    EXPECT_EQ(requests[1].kind, FileDialog::Request::Kind::Open);
    FileDialog::reset();
    EXPECT_TRUE(FileDialog::requests().isEmpty());
}

TEST(FileDialog, UnattendedCallsWithoutAnAnswerCancel)
{
    FileDialog::reset();
    FileDialog::setUnattended(true);
    // Nothing is queued, so unattended mode answers with an empty name as a cancel, but the call
    // is still logged as a request.
    EXPECT_EQ(FileDialog::getSaveFileName(nullptr, u"Excel Kaydet"_qs), QString());
    FileDialog::setUnattended(false);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_EQ(FileDialog::requests().size(), 1);
    FileDialog::reset();
}

TEST(FileDialog, PipeFiltersBecomeQtFilters)
{
    EXPECT_EQ(FileDialog::toQtFilter(u"Excel|*.xls*"_qs), u"Excel (*.xls*)");
    // Each description|patterns pair becomes "description (patterns)" with semicolons turned into
    // spaces, and pairs are joined by ";;". A filter without a pipe passes through unchanged, and
    // an empty one stays empty.
    EXPECT_EQ(FileDialog::toQtFilter(u"Excel|*.xls;*.xlsx|Tümü|*.*"_qs), u"Excel (*.xls *.xlsx);;Tümü (*.*)");
    EXPECT_EQ(FileDialog::toQtFilter(u"PDF (*.pdf)"_qs), u"PDF (*.pdf)");
    EXPECT_EQ(FileDialog::toQtFilter(QString()), QString());
}

} // namespace
