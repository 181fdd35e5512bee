#pragma once
// Number and address checks of the validation and of the identification marks; they read no field of the form.
#include <QString>

namespace mainform {

bool ValidaNIF(const QString &strNIF);
bool ValidaNISS(const QString &strNISS);
bool ValidaIBAN(const QString &iban);
// Remainder modulo 97 of the IBAN's digits (1 for a valid IBAN), 0 when the text cannot be converted.
qint32 CalculaDigitos(const QString &iban);
QString AlteraAlfa(const QString &s);
bool ValidaEmail(const QString &email);

} // namespace mainform
