/*
 * Holds the fixed table of the eight modalities and lookups over it. Each entry gives its letter,
 * its radio, its type tab, further control names, and its indicator rows. A row has an input, an
 * optional "no" radio for yes/no questions, a justification label and a memo. Kinds walks the
 * table to clear indicators, show the chosen tab and trim state files. The file also holds two
 * document helpers: one builds a type code from a list number, and one rejects server file names
 * that would be unsafe or ambiguous as local file names.
 */
#include "mainform/form/modalities.h"
#include <QRegularExpression>

namespace mainform {

namespace {

// clang-format off
const Modality kModalities[] = {
    {"M", "RB1", "TbApoios4", "AM", "LJustM", "Label154", {
        {"M1", "ECodigoM1", nullptr, "LJM1", "EJustificacaoM1"},
        {"M2", "ECodigoM2", nullptr, "LJM2", "EJustificacaoM2"},
        {"M3", "ECodigoM3", nullptr, "LJM3", "EJustificacaoM3"},
        {"M4", "ECodigoM4", nullptr, "LJM4", "EJustificacaoM4"},
        {"M5", "ECodigoM5", nullptr, "LJM5", "EJustificacaoM5"},
        {"M6", "ECodigoM6", nullptr, "LJM6", "EJustificacaoM6"},
        {"M7", "EIniciativasSM", "EIniciativasNM", "LJM7", "EJustificacaoM7"},
    }},
    {"D", "RB8", "TbApoios11", "AD", "LJustDa", "Label76", {
        {"D1", "ECodigoD1", nullptr, "LJD1", "EJustificacaoD1"},
        {"D2", "ECodigoD2", nullptr, "LJD2", "EJustificacaoD2"},
        {"D3", "ECodigoD3", nullptr, "LJD3", "EJustificacaoD3"},
        {"D4", "ECodigoD4", nullptr, "LJD4", "EJustificacaoD4"},
        {"D5", "ECodigoD5", nullptr, "LJD5", "EJustificacaoD5"},
    }},
    {"E", "RB2", "TbApoios5", "EF", "LJustET", "Label243", {
        {"ET1", "ECodigoET1", nullptr, "Label244", "EJustificacaoET1"},
        {"ET2", "ECodigoET2", nullptr, "Label242", "EJustificacaoET2"},
        {"ET3", "ECodigoET3", nullptr, "Label70", "EJustificacaoET3"},
        {"ET4", "ECodigoET4", nullptr, "Label232", "EJustificacaoET4"},
        {"ET5", "EFolclorSET", "EFolclorNET", "Label231", "EJustificacaoET5"},
        {"ET6", "EiniciatSET", "EiniciatNET", "Label228", "EJustificacaoET6"},
        {"ET7", "EMuseuSET", "EMuseuNET", "Label247", "EJustificacaoET7"},
    }},
    {"T", "RB3", "TbApoios6", "AT", "LJustT", "Label256", {
        {"T1", "ECodigoT1", nullptr, "LJT1", "EJustificacaoT1"},
        {"T2", "ECodigoT2", nullptr, "LJT2", "EJustificacaoT2"},
        {"T3", "ECodigoT3", nullptr, "LJT3", "EJustificacaoT3"},
        {"T4", "ECodigoT4", nullptr, "LJT4", "EJustificacaoT4"},
        {"T5", "ECodigoT5", nullptr, "LJT5", "EJustificacaoT5"},
        {"T6", "ECodigoT6", nullptr, "LJT6", "EJustificacaoT6"},
        {"T7", "ECodigoT7", nullptr, "LJT7", "EJustificacaoT7"},
    }},
    {"A", "RB4", "TbApoios7", "CA", "LJustCA", "Label271", {
        {"CA1", "ECodigoCA1", nullptr, "Label272", "EJustificacaoCA1"},
        {"CA2", "ECodigoCA2", nullptr, "Label270", "EJustificacaoCA2"},
        {"CA3", "ECodigoCA3", nullptr, "Label267", "EJustificacaoCA3"},
        {"CA4", "ECodigoCA4", nullptr, "Label275", "EJustificacaoCA4"},
        {"CA5", "ECodigoCA5", nullptr, "Label277", "EJustificacaoCA5"},
        {"CA6", "ECodigoCA6", nullptr, "Label283", "EJustificacaoCA6"},
        {"CA7", "ECodigoCA7", nullptr, "Label285", "EJustificacaoCA7"},
    }},
    {"P", "RB5", "TbApoios8", "PV", "LJustAPV", "Label280", {
        {"APV1", "ECodigoAPV1", nullptr, "LJAPV1", "EJustificacaoAPV1"},
        {"APV2", "ECodigoAPV2", nullptr, "LJAPV2", "EJustificacaoAPV2"},
        {"APV3", "ECodigoAPV3", nullptr, "LJAPV3", "EJustificacaoAPV3"},
        {"APV4", "ECodigoAPV4", nullptr, "LJAPV4", "EJustificacaoAPV4"},
        {"APV5", "ECodigoAPV5", nullptr, "LJAPV5", "EJustificacaoAPV5"},
        {"APV6", "ECodigoAPV6", nullptr, "LJAPV6", "EJustificacaoAPV6"},
        {"APV7", "ECodigoAPV7", nullptr, "LJAPV7", "EJustificacaoAPV7"},
    }},
    {"C", "RB6", "TbApoios9", "CR", "LJustCR", "Label290", {
        {"CR1", "ECodigoCR1", nullptr, "Label302", "EJustificacaoCR1"},
        {"CR2", "ECodigoCR2", nullptr, "Label300", "EJustificacaoCR2"},
        {"CR3", "ECodigoCR3", nullptr, "Label297", "EJustificacaoCR3"},
        {"CR4", "ECodigoCR4", nullptr, "Label305", "EJustificacaoCR4"},
        {"CR5", "ECodigoCR5", nullptr, "Label307", "EJustificacaoCR5"},
    }},
    {"O", "RB7", "TbApoios10", "OA", "LJustOA", "Label296", {
        {"OA1", "ECodigoOA1", nullptr, "Label315", "EJustificacaoOA1"},
        {"OA2", "ECodigoOA2", nullptr, "Label313", "EJustificacaoOA2"},
        {"OA3", "ECodigoOA3", nullptr, "Label310", "EJustificacaoOA3"},
        {"OA4", "ECodigoOA4", nullptr, "Label318", "EJustificacaoOA4"},
        {"OA5", "ECodigoOA5", nullptr, "Label72", "EJustificacaoOA5"},
    }},
};
// clang-format on

} // namespace

// The table order (M, D, E, T, A, P, C, O) is the order every loop over the modalities follows.
const Modality *modalitiesBegin()
{
    return std::begin(kModalities);
}

const Modality *modalitiesEnd()
{
    return std::end(kModalities);
}

// Linear search by letter. An unknown or empty letter gives nullptr.
const Modality *modalityOf(QStringView letter)
{
    for (const Modality &m : kModalities)
        if (letter == QLatin1String(m.letter))
            return &m;
    return nullptr;
}

// Matches only a row's input name, not its "no" radio or memo, and returns the first match. When
// nothing matches, the result is the default-constructed pair.
IndicatorOfInput indicatorOfInput(QStringView input)
{
    for (const Modality &m : kModalities)
        for (const IndicatorRow &row : m.indicators)
            if (input == QLatin1String(row.input))
                return {&m, &row};
    return {};
}

// The number is zero-padded to two digits after "T0": list 3 gives "T003", list 12 gives "T012",
// and 123 gives "T0123".
QString documentTypeCode(int list)
{
    return QStringLiteral("T0%1").arg(list, 2, 10, QLatin1Char('0'));
}

// Returns the name unchanged when it passes every check, and an empty string when any check fails;
// it never rewrites the name.
QString bareFileName(const QString &serverName)
{
    const QString &n = serverName;
    // Any ".." is refused, even inside a name such as "a..b".
    if (n.isEmpty() || n == QLatin1String(".") || n.contains(QLatin1String("..")))
        return {};
    for (const QChar c : n) {
        // Separators of every system, drive letters and alternate streams, and what Windows refuses in a name.
        if (c.unicode() < 32 || c.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(c))
            return {};
    }
    // Windows drops trailing dots and blanks, which would make two names one file.
    if (n.endsWith(QLatin1Char('.')) || n.endsWith(QLatin1Char(' ')))
        return {};
    // The whole name must be a device name, optionally followed by an extension: "nul.txt" and
    // "COM1.pdf" are refused, while "console.txt" passes. Trailing blanks were refused above, so
    // trimming only lets leading blanks be ignored.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(n.trimmed()).hasMatch())
        return {};
    return n;
}

} // namespace mainform
