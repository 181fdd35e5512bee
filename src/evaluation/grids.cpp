/*
 * Holds the table of evaluation grids: one general grid and eleven specific ones, each keyed by
 * modality code and variant, along with the table of modalities. It also derives every control,
 * band and key name from a grid and an item letter. The editor, the evaluation form and the report
 * template all build names through these functions, so a naming change must keep them consistent.
 */
#include "grids.h"

#include <QStringList>

namespace eval {

namespace {

Grid specific(const char *code, const char *variant, int items)
{
    // Builds a specific grid. For example, ("AM", "CGE", 7) gives table "TBCEA_AM_CGE" and
    // "Calcula_TBCEA_AM_CGE".
    const QString c = QString::fromLatin1(code);
    const QString v = QString::fromLatin1(variant);
    const QString tab = QStringLiteral("TBCEA_") + c + QLatin1Char('_') + v;
    return Grid{false, c, v, items, tab, QStringLiteral("Calcula_") + tab};
}

// The piece of a specific grid's box names between "ECEA_" and the role: the code, plus "_CGE" for that variant.
QString boxMid(const Grid &g)
{
    // "AM" with "SGE" gives "AM"; "AM" with "CGE" gives "AM_CGE".
    return g.variant == QLatin1String("CGE") ? g.code + QStringLiteral("_CGE") : g.code;
}

QString suffix(const Grid &g)
{
    // "AM" and "SGE" give "_AM_SGE".
    return QLatin1Char('_') + g.code + QLatin1Char('_') + g.variant;
}

QString lower(QChar l)
{
    return QString(l.toLower());
}

QString upper(QChar l)
{
    return QString(l.toUpper());
}

} // namespace

const std::vector<Grid> &grids()
{
    // Built once on first use and kept for the program's life, so the returned pointers and
    // references stay valid. The general grid must stay first for generalGrid.
    static const std::vector<Grid> all = {
        Grid{true, {}, {}, 12, QStringLiteral("TBCGA"), QStringLiteral("Calcula_TBCGA")},
        specific("AM", "SGE", 5),
        specific("AM", "CGE", 7),
        specific("AD", "SGE", 5),
        specific("EF", "SGE", 6),
        specific("AT", "SGE", 5),
        specific("AT", "CGE", 7),
        specific("CA", "SGE", 6),
        specific("PV", "SGE", 5),
        specific("PV", "CGE", 7),
        specific("CR", "SGE", 5),
        specific("OA", "SGE", 5),
    };
    return all;
}

const Grid &generalGrid()
{
    return grids().front();
}

const Grid *specificGrid(const QString &code, const QString &variant)
{
    // Linear search that returns the first match. A pair not in the table, such as ("AD", "CGE"),
    // returns null.
    for (const Grid &g : grids())
        if (!g.general && g.code == code && g.variant == variant)
            return &g;
    return nullptr;
}

const Grid *gridOfKey(const QString &key)
{
    // Only the first three parts matter. "CEA_AM_CGE_A" gives grid AM/CGE, "CGA_..." always gives
    // the general grid, and "CGA_X" has too few parts and gives null.
    const QStringList parts = key.split(QLatin1Char('_'));
    if (parts.size() < 3)
        return nullptr;
    if (parts[0] == QLatin1String("CGA"))
        return &generalGrid();
    if (parts[0] == QLatin1String("CEA"))
        return specificGrid(parts[1], parts[2]);
    return nullptr;
}

QChar letter(int item)
{
    // Item 0 gives 'a' and item 11 gives 'l'; there is no range check.
    return QChar(u'a' + item);
}

QString groupBoxName(const Grid &g, QChar l)
{
    // General item 'a' gives "GBCGA_A"; AM/CGE item 'b' gives "GBCEA_AM_CGE_B".
    return g.general ? QStringLiteral("GBCGA_") + upper(l)
                     : QStringLiteral("GBCEA_") + boxMid(g) + QLatin1Char('_') + upper(l);
}

QString descName(const Grid &g, QChar l)
{
    // The spellings differ between general ("Aline") and specific ("Alinea"). They must match the
    // form's controls exactly. AM/SGE item 'a' gives "L_CEA_Desc_Alinea_a_AM_SGE".
    return g.general ? QStringLiteral("L_CGA_Desc_Aline_") + lower(l)
                     : QStringLiteral("L_CEA_Desc_Alinea_") + lower(l) + suffix(g);
}

QString scaleName(const Grid &g, QChar l)
{
    // General uses "EscAval" and specific uses "EscVal".
    return g.general ? QStringLiteral("L_CGA_EscAval_") + lower(l)
                     : QStringLiteral("L_CEA_EscVal_") + lower(l) + suffix(g);
}

QString legendName(const Grid &g, QChar l)
{
    return g.general ? QStringLiteral("M_CGA_Leg_Aline_") + lower(l)
                     : QStringLiteral("M_CEA_Leg_Aline_") + lower(l) + suffix(g);
}

QString buttonName(const Grid &g, QChar l)
{
    return g.general ? QStringLiteral("B_CGA_Aline_") + lower(l)
                     : QStringLiteral("B_CEA_Aline_") + lower(l) + suffix(g);
}

QString pointsName(const Grid &g, QChar l)
{
    // General item 'c' gives "ECGPontAtrib_AlinieC"; specific names use boxMid, so AM/CGE gives
    // "ECEA_AM_CGE_PontAtrib_AlinieC".
    return g.general ? QStringLiteral("ECGPontAtrib_Alinie") + upper(l)
                     : QStringLiteral("ECEA_") + boxMid(g) + QStringLiteral("_PontAtrib_Alinie") + upper(l);
}

QString weightName(const Grid &g, QChar l)
{
    return g.general ? QStringLiteral("ECGFatorPond_Alinie") + upper(l)
                     : QStringLiteral("ECEA_") + boxMid(g) + QStringLiteral("_FatorPond_Alinie") + upper(l);
}

QString scoreName(const Grid &g, QChar l)
{
    return g.general ? QStringLiteral("ECGPontPond_Alinie") + upper(l)
                     : QStringLiteral("ECEA_") + boxMid(g) + QStringLiteral("_PontPond_Alinie") + upper(l);
}

QString totalWeightName(const Grid &g)
{
    // AT/CGE gives "ECEA_AT_CGE_TOT_FT_POND".
    return g.general ? QStringLiteral("ECGA_TOT_FT_POND")
                     : QStringLiteral("ECEA_") + boxMid(g) + QStringLiteral("_TOT_FT_POND");
}

QString totalScoreName(const Grid &g)
{
    return g.general ? QStringLiteral("ECGA_TOT_PONT_POND")
                     : QStringLiteral("ECEA_") + boxMid(g) + QStringLiteral("_TOT_PONT_POND");
}

QString headerPanelName(const Grid &g)
{
    return g.general ? QStringLiteral("PCABE_GA") : QStringLiteral("PCABE_") + boxMid(g);
}

QString footerPanelName(const Grid &g)
{
    return g.general ? QStringLiteral("PRODA_GA") : QStringLiteral("PRODA_") + boxMid(g);
}

QString keyPrefix(const QString &group, const QString &code, const QString &variant)
{
    // ("CEA", "AM", "SGE") gives "CEA_AM_SGE_"; itemKey then appends the upper-case letter, giving
    // the same shape as the editor's key.
    return group + QLatin1Char('_') + code + QLatin1Char('_') + variant + QLatin1Char('_');
}

QString itemKey(const QString &prefix, QChar l)
{
    return prefix + upper(l);
}

const std::vector<Modality> &modalities()
{
    // Each code here must equal a specific grid's code for the lookups by code to find it.
    static const std::vector<Modality> all = {
        {u'M', QStringLiteral("Associações de música"), QStringLiteral("AM")},
        {u'D', QStringLiteral("Associações de dança"), QStringLiteral("AD")},
        {u'E', QStringLiteral("Associações de etnografia e folclore"), QStringLiteral("EF")},
        {u'T', QStringLiteral("Associações de teatro"), QStringLiteral("AT")},
        {u'A', QStringLiteral("Associações de cinema e audiovisual"), QStringLiteral("CA")},
        {u'P', QStringLiteral("Associações de artes plásticas e visuais"), QStringLiteral("PV")},
        {u'C', QStringLiteral("Associações de cultura e recreio"), QStringLiteral("CR")},
        {u'O', QStringLiteral("Outras associações cujas atividades evidenciam interesse cultural"),
         QStringLiteral("OA")},
    };
    return all;
}

const Modality *modalityByLetter(const QString &letter)
{
    for (const Modality &m : modalities())
        if (letter.size() == 1 && letter[0] == m.letter)
            return &m;
    return nullptr;
}

} // namespace eval
