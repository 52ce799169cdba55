#pragma once

// What both document dialogs share: a grid over the document's table, "Excel Kaydet" and "Kapat".

#include "model/MemTable.h"

#include <QDialog>
#include <optional>
#include <variant>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace kestrova {

class DataGrid;

class EvrakAyrinti : public QDialog
{
public:
    using Result = std::monostate; // nothing to hand back: the dialog only shows
    std::optional<Result> answer() const { return Result{}; }

    DataGrid* grid = nullptr;
    QPushButton* excelkaydet = nullptr;
    QPushButton* kapat = nullptr;

protected:
    EvrakAyrinti(QWidget* owner, const QString& caption);
    // "Excel Kaydet": asks for a file and writes the grid's rows into it.
    void ExcelKaydet();

    QVBoxLayout* m_layout = nullptr;
    QHBoxLayout* m_buttons = nullptr; // buttons before the stretch go left of "Excel Kaydet"
};

} // namespace kestrova
