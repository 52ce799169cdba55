#pragma once

// "Evrak Ayrıntısı": the lines of an invoice (fatura) and its totals (alt), with the document's facts
// in the bottom panel.

#include "account/EvrakAyrinti.h"

#include <QList>

class QLabel;

namespace kestrova {

struct GridColumn;

class Tayrinti_fatura final : public EvrakAyrinti
{
public:
    // Opened through openDialog<Tayrinti_fatura>(owner, fatura, alt) once both tables are loaded;
    // ready to show when constructed (EnIyile has run).
    Tayrinti_fatura(QWidget* owner, MemTable fatura, MemTable alt);
    ~Tayrinti_fatura() override;

    static const QList<GridColumn>& columns();

    // Fits the columns, fills the labels from the first rows of alt and fatura, places the dialog.
    void EnIyile();

    MemTable fatura;
    MemTable alt;

    // Value labels of "Evrak Bilgileri".
    QLabel* tarihlbl = nullptr;
    QLabel* cinslbl = nullptr;
    QLabel* temsilcilbl = nullptr;
    QLabel* evraknolbl = nullptr;
    QLabel* vadelbl = nullptr;
    QLabel* toplamlbl = nullptr;
    QLabel* indirimlbl = nullptr;
    QLabel* aratoplamlbl = nullptr;
    QLabel* vergilbl = nullptr;
    QLabel* geneltoplamlbl = nullptr;
};

} // namespace kestrova
