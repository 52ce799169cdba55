#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace kestrova {

// The file chooser of the screens, with a test seam: a queued file name (or cancel) is answered by
// the next call without showing a window.
class FileDialog
{
public:
    // Filters may be written either the Qt way ("Excel (*.xls*)") or as pairs of description and
    // masks separated by '|' ("Excel|*.xls*"). An empty answer means cancelled.
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir = {},
                                   const QString& filter = {});
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir = {},
                                   const QString& filter = {});

    // Test seam --------------------------------------------------------------------------------
    static void setNextFileName(const QString& fileName);
    static void setNextCancel() { setNextFileName(QString()); }
    static int pendingAnswers();
    // Unattended (tests): a call without a queued answer shows no window, warns and answers cancel.
    static void setUnattended(bool unattended);
    struct Request
    {
        enum class Kind { Save, Open };
        Kind kind = Kind::Save;
        QString caption;
        QString dir;
        QString filter; // as given by the caller
    };
    static QList<Request> requests(); // every call, oldest first
    static void reset();              // drops queued answers and the record of calls

    // "Excel|*.xls*|Tümü|*.*" -> "Excel (*.xls*);;Tümü (*.*)"; a filter without '|' is returned as is.
    static QString toQtFilter(const QString& filter);
};

} // namespace kestrova
