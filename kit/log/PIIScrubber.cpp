#include "log/PIIScrubber.h"

#include "log/DocumentNameCharacters.h"
#include "platform/IcuRegex.h"

#include <algorithm>
#include <optional>

namespace orvanta {

namespace {

using Case = IcuRegex::Case;

// The seven patterns are ICU's, and ICU's engine runs them, so every boundary and class means
// what ICU says. Two of them would backtrack over a whole run of words from every place a match
// could start (seconds for an error body of some tens of kilobytes), so they are driven from
// the places a match can only start or end: document names from the extensions, e-mail
// addresses from the "@". The counted loops "{16,}" and "{2,}" are written "{16}…*" and
// "{2}…*": the same matches, without the engine keeping a backtracking state per character of
// a long token.

const QString fileURIPattern = QStringLiteral(R"re(file:\/\/\/[^\s\:\'\"\`\)\],]+)re");
const QString localPathPattern = QStringLiteral(R"re((\/(Users|home|var|tmp|private)\/[^\s\:\'\"\`\)\],]+))re");
// The tail of sensitiveFilenameRegex: "(\.(pdf|…|zip))(?=[\s\'\"\`\]\)]|$)".
const QString extensionPattern =
    QStringLiteral(R"re(\.(pdf|docx|xlsx|xls|csv|txt|json|md|png|jpe?g|m4a|wav|mp3|zip)(?=[\s\'\"\`\]\)]|$))re");
const QString emailPattern = QStringLiteral(R"re(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2}[A-Za-z]*\b)re");
const QString ipv4Pattern = QStringLiteral(
    R"re(\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\b)re");
// Bearer credentials, the product's own keys, OpenAI-style secret keys and GitHub personal
// access tokens.
const QString tokenPattern = QStringLiteral(
    R"re(\b(bearer\s+[A-Za-z0-9\-\._~+/]+=*|pelm-[a-f0-9]{16}[a-f0-9]*|sk-[A-Za-z0-9]{16}[A-Za-z0-9]*|ghp_[A-Za-z0-9]{16}[A-Za-z0-9]*)\b)re");
const QString panicDetailPattern = QStringLiteral(R"re(panic recovered during PDF parsing:[^\"]+)re");

// The code point at `i`, as ICU reads UTF-16: a lone surrogate stands for itself.
char32_t codePointAt(const QString &text, qsizetype i, qsizetype *next)
{
    const char16_t u = text.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        *next = i + 2;
        return QChar::surrogateToUcs4(u, text.at(i + 1).unicode());
    }
    *next = i + 1;
    return u;
}

char32_t codePointBefore(const QString &text, qsizetype i)
{
    const char16_t u = text.at(i - 1).unicode();
    if (QChar::isLowSurrogate(u) && i >= 2 && QChar::isHighSurrogate(text.at(i - 2).unicode()))
        return QChar::surrogateToUcs4(text.at(i - 2).unicode(), u);
    return u;
}

// Collects the output of one rule: the text between matches, and each match's replacement.
class Rewriter
{
public:
    explicit Rewriter(const QString &text)
        : m_text(text)
    {
    }

    void replace(qsizetype start, qsizetype end, QStringView replacement)
    {
        m_out += QStringView(m_text).mid(m_copied, start - m_copied);
        m_out += replacement;
        m_copied = end;
        m_replaced = true;
    }

    QString finish()
    {
        if (!m_replaced)
            return m_text;
        m_out += QStringView(m_text).mid(m_copied);
        return m_out;
    }

private:
    const QString &m_text;
    QString m_out;
    qsizetype m_copied = 0;
    bool m_replaced = false;
};

class Scrubber
{
public:
    QString scrub(const QString &text) const
    {
        QString result = m_fileURI.replaceAll(text, QStringLiteral("[REDACTED_LOCAL_URI]"));
        result = m_localPath.replaceAll(result, QStringLiteral("[LOCAL_PATH]"));
        result = documentNames(result);
        result = emails(result);
        result = m_ipv4.replaceAll(result, QStringLiteral("[REDACTED_IP]"));
        result = m_token.replaceAll(result, QStringLiteral("[REDACTED_TOKEN]"));
        return m_panicDetail.replaceAll(result, QStringLiteral("panic recovered during PDF parsing: [REDACTED_INTERNAL]"));
    }

private:
    // sensitiveFilenameRegex. A match starts at a run of name characters that follows a blank,
    // a quote or an opening bracket (or starts the text), and ends with an extension: of those
    // the run and the words after it reach, ICU's backtracking settles on the last. Inside the
    // run an extension can only stand at its very end (what may follow an extension cannot be
    // part of a name), so every extension from the run's second character to the end of the
    // words after it is within reach. Each run costs one look at its characters and one search
    // among the extensions; the words after a run are measured once for all the runs they hold.
    QString documentNames(const QString &text) const
    {
        const QList<IcuRegex::Match> extensions = m_extension.matches(text);
        if (extensions.isEmpty())
            return text;
        QList<qsizetype> dots;
        dots.reserve(extensions.size());
        for (const IcuRegex::Match &extension : extensions)
            dots.append(extension.start);

        const DocumentNameCharacters &chars = DocumentNameCharacters::instance();
        Rewriter out(text);
        const qsizetype n = text.size();
        qsizetype matchedUpTo = 0;
        // The last run of word characters measured: [wordsFrom, wordsTo) holds only them.
        qsizetype wordsFrom = -1;
        qsizetype wordsTo = -1;
        qsizetype i = 0;
        while (i < n) {
            qsizetype next = 0;
            if (!chars.isName(codePointAt(text, i, &next))) {
                i = next;
                continue;
            }
            const qsizetype start = i;
            while (i < n && chars.isName(codePointAt(text, i, &next)))
                i = next;
            const qsizetype runEnd = i;
            if (start < matchedUpTo || (start > 0 && !chars.isBefore(codePointBefore(text, start))))
                continue;
            if (runEnd < wordsFrom || runEnd > wordsTo) {
                wordsFrom = wordsTo = runEnd;
                while (wordsTo < n && chars.isWords(codePointAt(text, wordsTo, &next)))
                    wordsTo = next;
            }
            const auto after = std::lower_bound(dots.cbegin(), dots.cend(), wordsTo);
            if (after == dots.cbegin() || *(after - 1) <= start)
                continue;
            const IcuRegex::Match &extension = extensions.at(after - 1 - dots.cbegin());
            out.replace(start, extension.end,
                        QStringLiteral("[REDACTED_DOC") + extension.captured(text).toString() + QLatin1Char(']'));
            matchedUpTo = extension.end;
        }
        return out.finish();
    }

    static bool isLocalPartCharacter(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_'
            || u == '%' || u == '+' || u == '-';
    }

    // emailRegex. A match holds exactly one "@", with the run of local-part characters before
    // it: every start in that run reaches the same "@" and the same domain, so the leftmost one
    // that stands on a word boundary decides for all of them.
    QString emails(const QString &text) const
    {
        qsizetype at = text.indexOf(QLatin1Char('@'));
        if (at < 0)
            return text;
        IcuRegex::Matcher boundary = m_boundary.matcher(text);
        IcuRegex::Matcher email = m_email.matcher(text);
        Rewriter out(text);
        qsizetype matchedUpTo = 0;
        for (; at >= 0; at = text.indexOf(QLatin1Char('@'), std::max(at + 1, matchedUpTo))) {
            qsizetype local = at;
            while (local > matchedUpTo && isLocalPartCharacter(text.at(local - 1)))
                --local;
            if (local == at)
                continue;
            const std::optional<IcuRegex::Match> start = boundary.firstIn(local, at);
            if (!start)
                continue;
            const std::optional<IcuRegex::Match> match = email.at(start->start);
            if (!match)
                continue;
            out.replace(match->start, match->end, u"[REDACTED_EMAIL]");
            matchedUpTo = match->end;
        }
        return out.finish();
    }

    const IcuRegex m_fileURI{fileURIPattern, Case::insensitive};
    const IcuRegex m_localPath{localPathPattern, Case::insensitive};
    const IcuRegex m_extension{extensionPattern, Case::insensitive};
    const IcuRegex m_boundary{QStringLiteral(R"(\b)")};
    const IcuRegex m_email{emailPattern};
    const IcuRegex m_ipv4{ipv4Pattern};
    const IcuRegex m_token{tokenPattern, Case::insensitive};
    const IcuRegex m_panicDetail{panicDetailPattern, Case::insensitive};
};

} // namespace

QString PIIScrubber::scrub(const QString &text)
{
    if (text.isEmpty())
        return text;
    static const Scrubber scrubber;
    return scrubber.scrub(text);
}

} // namespace orvanta
