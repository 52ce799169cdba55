#pragma once

// Every dialog is opened through openDialog, which answers its result or nothing:
//
//   if (const auto dates = openDialog<Ttarihsec>(this, Ttarihsec::TekTarih))
//       RaporAl(6, carino, name, dates->tarih1, dates->tarih1);
//
// A dialog class declares `using Result = …;` (or a struct Result) and `std::optional<Result> answer()
// const`, which is read only after the dialog was accepted; a `void prepare()`, when it has one, runs
// right before the dialog is shown (loads that belong to the showing, not to the construction). Dialogs hand
// their outcome back this way instead of writing the caller's records; the caller decides what to do with it.
// The dialog lives only while it is shown.

#include <QDialog>
#include <optional>
#include <utility>

namespace kestrova {

template <class D, class... Args> std::optional<typename D::Result> openDialog(Args&&... args)
{
    D dialog(std::forward<Args>(args)...);
    if constexpr (requires { dialog.prepare(); })
        dialog.prepare();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.answer();
}

} // namespace kestrova
