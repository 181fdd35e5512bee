/*
 * Accepts one fixed UPDATE shape without executing it. The tokenizer turns the text into words,
 * quoted literals with doubled quotes undone, digit runs, and the symbols '=' and '.', and gives
 * up on any other character. The parser then walks those tokens with a cursor that moves only when
 * a token matches. Any deviation yields nullopt rather than a partial result.
 */
#include "server/operations/justificacoes.h"

#include <QList>

namespace kzq {

namespace {

struct Token
{
    // Bracketed names also become Word tokens, so [Ano] matches exactly as Ano does.
    enum Kind { Word, Literal, Number, Symbol } kind;
    QString text;
};

std::optional<QList<Token>> tokenize(const QString &s)
{
    QList<Token> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if ((c == QLatin1Char('N') || c == QLatin1Char('n')) && i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
            ++i; // national-character prefix of the literal that follows
        } else if (c == QLatin1Char('\'')) {
            QString lit;
            ++i;
            bool closed = false;
            // A doubled quote stands for one quote, so 'it''s' becomes it's; text that ends before
            // a closing quote rejects the whole statement.
            while (i < n) {
                if (s.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                        lit += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                lit += s.at(i++);
            }
            if (!closed)
                return std::nullopt;
            out.append({Token::Literal, lit});
        } else if (c.isDigit()) {
            QString num;
            while (i < n && s.at(i).isDigit() && s.at(i).unicode() < 128)
                num += s.at(i++);
            out.append({Token::Number, num});
        } else if (c == QLatin1Char('[')) {
            // The text between the brackets is taken verbatim, with no escape for ']', and a '['
            // with no ']' rejects the statement.
            const qsizetype end = s.indexOf(QLatin1Char(']'), i);
            if (end < 0)
                return std::nullopt;
            out.append({Token::Word, s.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if ((c.unicode() < 128 && c.isLetter()) || c == QLatin1Char('_')) {
            QString w;
            while (i < n && s.at(i).unicode() < 128 && (s.at(i).isLetterOrNumber() || s.at(i) == QLatin1Char('_')))
                w += s.at(i++);
            out.append({Token::Word, w});
        } else if (c == QLatin1Char('=') || c == QLatin1Char('.')) {
            out.append({Token::Symbol, QString(c)});
            ++i;
        } else {
            return std::nullopt; // ';', comments, operators, anything else
        }
    }
    return out;
}

// Each method consumes one token only on a match and otherwise leaves the position unchanged, so
// failed tries can be chained safely.
class Cursor
{
public:
    explicit Cursor(const QList<Token> &t) : m_t(t) {}
    bool word(const char *w)
    {
        if (m_i < m_t.size() && m_t[m_i].kind == Token::Word &&
            m_t[m_i].text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) {
            ++m_i;
            return true;
        }
        return false;
    }
    bool symbol(char c)
    {
        if (m_i < m_t.size() && m_t[m_i].kind == Token::Symbol && m_t[m_i].text == QLatin1Char(c)) {
            ++m_i;
            return true;
        }
        return false;
    }
    std::optional<Token> take(Token::Kind k)
    {
        if (m_i < m_t.size() && m_t[m_i].kind == k)
            return m_t[m_i++];
        return std::nullopt;
    }
    bool atEnd() const { return m_i == m_t.size(); }

private:
    // This is held by reference, so the token list must outlive the cursor; in the parser it is a
    // local declared first.
    const QList<Token> &m_t;
    qsizetype m_i = 0;
};

} // namespace

std::optional<JustificationUpdate> parseJustificationUpdate(const QString &statement)
{
    const auto tokens = tokenize(statement);
    if (!tokens)
        return std::nullopt;
    Cursor c(*tokens);
    if (!c.word("UPDATE"))
        return std::nullopt;
    // "dbo" is optional, but once it is given it must be followed by '.'.
    if (c.word("dbo")) {
        if (!c.symbol('.'))
            return std::nullopt;
    }
    if (!c.word("Auto_Avaliacao") || !c.word("SET") || !c.word("Justificacao") || !c.symbol('='))
        return std::nullopt;
    const auto j = c.take(Token::Literal);
    if (!j || !c.word("WHERE"))
        return std::nullopt;
    JustificationUpdate u;
    u.justificacao = j->text;
    bool haveNif = false, haveId = false, haveAno = false;
    // There are exactly three conditions joined by AND, in any order. The flags reject a repeated
    // condition, so passing three rounds means NIF, id and Ano all appeared once.
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && !c.word("AND"))
            return std::nullopt;
        if (c.word("NIF")) {
            const auto v = c.symbol('=') ? c.take(Token::Literal) : std::nullopt;
            if (!v || haveNif)
                return std::nullopt;
            u.nif = v->text;
            haveNif = true;
        } else if (c.word("id")) {
            const auto v = c.symbol('=') ? c.take(Token::Literal) : std::nullopt;
            if (!v || haveId)
                return std::nullopt;
            u.id = v->text;
            haveId = true;
        } else if (c.word("Ano")) {
            if (!c.symbol('=') || haveAno)
                return std::nullopt;
            // The year may be written bare or quoted, using 1 to 4 ASCII digits: 2023 and '2023'
            // both give 2023, while '20235' or '２０' is rejected.
            auto v = c.take(Token::Number);
            if (!v)
                v = c.take(Token::Literal);
            if (!v || v->text.isEmpty() || v->text.size() > 4)
                return std::nullopt;
            for (QChar ch : v->text)
                if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                    return std::nullopt;
            u.ano = v->text.toInt();
            haveAno = true;
        } else {
            return std::nullopt;
        }
    }
    // Any trailing token, such as a fourth condition, rejects the statement.
    if (!c.atEnd())
        return std::nullopt;
    return u;
}

} // namespace kzq
