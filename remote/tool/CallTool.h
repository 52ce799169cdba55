#pragma once

// kestrova-call: calls any server method through the same client the program uses.
//
//   kestrova-call [--server HOST:PORT] [--machine-id ID] [--csv] [--out FILE] [--timeout MS] METHOD ARG…
//   kestrova-call --list
//
// Before the call it signs its session in with BuyukGetir and the machine identifier (--machine-id,
// default this computer's), as the program does, so that account data answers.
// Arguments are the method's inputs in declaration order: text as it stands, numbers with '.',
// true/false, "null". A record argument is its JSON text, @file.json, or FIELD=value pairs joined by
// commas (e.g. CARINO=1203,Sirano=5) over a fresh record. Records and JSON values print as JSON,
// tables as aligned columns (CSV with --csv), streams are saved to --out (default METHOD.bin).

#include <QProcessEnvironment>
#include <QStringList>
#include <QTextStream>

namespace kestrova {

// Exit codes: 0 success, 1 the call failed, 2 wrong usage.
int runCallTool(QStringList args, QTextStream& out, QTextStream& err,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

} // namespace kestrova
