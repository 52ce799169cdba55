/*
 * Builds the dialog both document views share: a row-selecting grid that takes all spare height,
 * above a button row where a stretch pushes "Excel Kaydet" and "Kapat" to the right. "Excel
 * Kaydet" writes the grid's rows to a file, and "Kapat" accepts the dialog.
 */
#include "account/EvrakAyrinti.h"

#include "screen/AppSupport.h"
#include "widgets/grid/DataGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

EvrakAyrinti::EvrakAyrinti(QWidget* owner, const QString& caption) : QDialog(owner)
{
    setWindowTitle(caption);
    m_layout = new QVBoxLayout(this);
    grid = new DataGrid(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setAccessibleName(caption);
    grid->setRowSelect(true);
    m_layout->addWidget(grid, 1);
    m_buttons = new QHBoxLayout;
    m_buttons->addStretch(1);
    excelkaydet = new QPushButton(QStringLiteral("Excel Kaydet"), this);
    excelkaydet->setObjectName(QStringLiteral("excelkaydet"));
    kapat = new QPushButton(QStringLiteral("Kapat"), this);
    kapat->setObjectName(QStringLiteral("kapat"));
    m_buttons->addWidget(excelkaydet);
    m_buttons->addWidget(kapat);
    m_layout->addLayout(m_buttons);
    connect(excelkaydet, &QPushButton::clicked, this, &EvrakAyrinti::ExcelKaydet);
    connect(kapat, &QPushButton::clicked, this, &QDialog::accept);
    kapat->setDefault(true); // Enter closes, as Escape does
}

void EvrakAyrinti::ExcelKaydet()
{
    QString error;
    // An error box appears only when the save fails and leaves a message; a failure with an empty
    // message shows nothing.
    if (!grid->saveToExcel(&error) && !error.isEmpty())
        errorBox(error);
}

} // namespace kestrova
