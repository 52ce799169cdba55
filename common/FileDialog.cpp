/*
 * Sends every open and save request through one process-wide seam state. Each call is recorded
 * first, then answered from the queue of test answers, then answered with an empty name when
 * unattended, and only otherwise shown as the toolkit's dialog. Queued answers are used oldest
 * first, one per call, whatever the kind or caption. reset empties the queue and the record but
 * leaves the unattended flag as it was.
 */
#include "FileDialog.h"

#include <QFileDialog>
#include <QQueue>

namespace kestrova {

namespace {

struct SeamState
{
    QQueue<QString> answers;
    QList<FileDialog::Request> requests;
    bool unattended = false;
};

SeamState& seam()
{
    static SeamState state;
    return state;
}

// The record keeps the caller's filter; only a real window gets it converted.
QString ask(FileDialog::Request::Kind kind, QWidget* parent, const QString& caption, const QString& dir,
            const QString& filter)
{
    SeamState& state = seam();
    state.requests.append({kind, caption, dir, filter});
    if (!state.answers.isEmpty())
        return state.answers.dequeue();
    if (state.unattended) {
        qWarning("File dialog without a queued answer: %s", qPrintable(caption));
        return {};
    }
    const QString qtFilter = FileDialog::toQtFilter(filter);
    return kind == FileDialog::Request::Kind::Save
               ? QFileDialog::getSaveFileName(parent, caption, dir, qtFilter)
               : QFileDialog::getOpenFileName(parent, caption, dir, qtFilter);
}

} // namespace

QString FileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    return ask(Request::Kind::Save, parent, caption, dir, filter);
}

QString FileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    return ask(Request::Kind::Open, parent, caption, dir, filter);
}

void FileDialog::setNextFileName(const QString& fileName)
{
    seam().answers.enqueue(fileName);
}

int FileDialog::pendingAnswers()
{
    return int(seam().answers.size());
}

void FileDialog::setUnattended(bool unattended)
{
    seam().unattended = unattended;
}

QList<FileDialog::Request> FileDialog::requests()
{
    return seam().requests;
}

void FileDialog::reset()
{
    seam().answers.clear();
    seam().requests.clear();
}

QString FileDialog::toQtFilter(const QString& filter)
{
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Parts are taken in pairs, and an odd last part gets the mask '*', so
    // "Excel|*.xls;*.xlsx|Tümü" gives "Excel (*.xls *.xlsx);;Tümü (*)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        // Masks are separated by ';' in this form and by blanks in Qt's.
        const QString masks = i + 1 < parts.size() ? parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ')
                                                   : QStringLiteral("*");
        // Only a blank description with no masks is dropped; a blank description with masks still
        // gives an entry such as " (*)".
        if (description.isEmpty() && masks.isEmpty())
            continue;
        entries.append(QStringLiteral("%1 (%2)").arg(description, masks));
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace kestrova
