#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <utility>

namespace orvanta {

// A regular expression in ICU's syntax, run by ICU's own engine over a QString's UTF-16 code
// units, so every construct means exactly what ICU says: \b skips combining marks and format
// characters, \w and \s are ICU's sets, case-insensitive matching folds as ICU folds.
// QRegularExpression (PCRE2) reads the same text with other word characters, which is why the
// app's ICU-syntax patterns go through here.
//
// Compiled once and shared read-only between threads; every search gets its own matcher.
// Positions are UTF-16 indexes into the text. A search never gives up on a long text: the
// engine's backtracking stack may grow as far as the text needs.
class IcuRegex
{
public:
    enum class Case { sensitive, insensitive };

    // Throws std::invalid_argument when ICU rejects the pattern.
    explicit IcuRegex(const QString &pattern, Case matching = Case::sensitive);
    ~IcuRegex();
    IcuRegex(const IcuRegex &) = delete;
    IcuRegex &operator=(const IcuRegex &) = delete;

    struct Match
    {
        qsizetype start = -1;
        qsizetype end = -1;
        // Group n at index n - 1; {-1, -1} for a group that took no part in the match.
        QList<std::pair<qsizetype, qsizetype>> groups;

        QStringView captured(const QString &text, int group = 0) const;
    };

    // One search over one text, which must outlive it.
    class Matcher
    {
    public:
        ~Matcher();
        Matcher(Matcher &&) noexcept;
        Matcher &operator=(Matcher &&) noexcept;

        // The next match, left to right and without overlap, as ICU's own find loop goes; the
        // first call starts at the beginning of the text.
        std::optional<Match> next();
        // The first match that starts in [from, to) and ends by `to`. Look-behind, look-ahead and
        // \b still see the text outside.
        std::optional<Match> firstIn(qsizetype from, qsizetype to);
        // The match that starts exactly at `at`, with the whole text around it in view.
        std::optional<Match> at(qsizetype at);

    private:
        friend class IcuRegex;
        struct State;
        explicit Matcher(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };

    Matcher matcher(const QString &text) const;

    // Every match, left to right, without overlap.
    QList<Match> matches(const QString &text) const;
    // Every match replaced by `replacement`, in which "$n" (one digit) stands for group n.
    // A text without a match comes back as it was.
    QString replaceAll(const QString &text, const QString &replacement) const;
    // `replacement` with its "$n" filled in from `match`.
    static QString expand(const QString &replacement, const QString &text, const Match &match);

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};

} // namespace orvanta
