#include "markdown/ChatBubbleText.h"

#include "markdown/TextTrim.h"
#include "platform/Graphemes.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <vector>

namespace orvanta {

namespace {

constexpr QStringView fence = u"```";
constexpr qsizetype longestLanguage = 19;

struct BadgeRow
{
    std::vector<QStringView> keywords;
    SystemBadgeInfo info;
};

} // namespace

std::pair<qsizetype, qsizetype> ChatBubbleText::proseContent(QStringView part)
{
    const QStringView content = TextTrim::lineBreaks(part);
    const qsizetype from = content.isEmpty() ? 0 : content.data() - part.data();
    return {from, from + content.size()};
}

std::pair<qsizetype, qsizetype> ChatBubbleText::codeContent(QStringView part, std::optional<QString> *language)
{
    language->reset();
    qsizetype bodyFrom = 0;
    const auto lineBreak = std::find_if(part.begin(), part.end(), TextTrim::isLineBreak);
    if (lineBreak != part.end()) {
        const qsizetype firstLineLength = lineBreak - part.begin();
        const QStringView firstLine = TextTrim::horizontalSpace(part.first(firstLineLength));
        if (!firstLine.isEmpty() && !firstLine.contains(u' ')
            && Graphemes::count(firstLine.toString()) <= longestLanguage) {
            *language = firstLine.toString();
            bodyFrom = firstLineLength + 1;
        }
    }
    const auto [from, to] = proseContent(part.sliced(bodyFrom));
    return {bodyFrom + from, bodyFrom + to};
}

MessageSegment ChatBubbleText::proseSegment(QStringView part)
{
    const auto [from, to] = proseContent(part);
    return {QUuid::createUuid(), false, std::nullopt, part.sliced(from, to - from).toString()};
}

MessageSegment ChatBubbleText::codeSegment(QStringView part)
{
    std::optional<QString> language;
    const auto [from, to] = codeContent(part, &language);
    return {QUuid::createUuid(), true, std::move(language), part.sliced(from, to - from).toString()};
}

MessageSegment ChatBubbleText::wholeProseSegment(const QString &text)
{
    return {QUuid::createUuid(), false, std::nullopt, text};
}

QList<MessageSegment> ChatBubbleText::parseSegments(const QString &text)
{
    if (!text.contains(fence))
        return {wholeProseSegment(text)};

    QList<MessageSegment> segments;
    const QList<QStringView> parts = QStringView(text).split(fence, Qt::KeepEmptyParts);
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const QStringView part = parts.at(index);
        // Skipped, but its index still counts so prose and code stay in step.
        if (part.isEmpty())
            continue;
        segments.append(index % 2 == 0 ? proseSegment(part) : codeSegment(part));
    }
    return segments;
}

bool ChatBubbleText::showsNothing(const QString &text, bool hasImage)
{
    return !hasImage && QStringView(text).trimmed().isEmpty();
}

QString ChatBubbleText::cleanSystemText(const QString &text)
{
    static const std::array<QString, 7> statusEmoji = {
        QStringLiteral("⏳"), QStringLiteral("📄"), QStringLiteral("\u26A0\uFE0F"), QStringLiteral("❌"),
        QStringLiteral("✅"), QStringLiteral("\u26A1\uFE0F"), QStringLiteral("🤖"),
    };
    QString cleaned = text;
    for (const QString &emoji : statusEmoji)
        cleaned.remove(emoji);
    return cleaned.trimmed();
}

SystemBadgeInfo ChatBubbleText::systemBadgeInfo(const QString &text)
{
    static const BadgeRow rows[] = {
        {{u"indexando", u"analizando", u"descargando", u"indexing", u"downloading"},
         {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("ice"), true}},
        {{u"no se pudo", u"error", u"falló", u"could not"},
         {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("ember"), false}},
        {{u"listo", u"indexado", u"indexed", u"ready"},
         {QStringLiteral("checkmark.circle.fill"), QStringLiteral("moss"), false}},
    };
    const QString lowered = text.toLower();
    for (const BadgeRow &row : rows) {
        for (QStringView keyword : row.keywords) {
            if (lowered.contains(keyword))
                return row.info;
        }
    }
    return {QStringLiteral("doc.text.fill"), QStringLiteral("ice"), false};
}

QString ChatBubbleText::userInitial(const QString &fullName)
{
    if (fullName.isEmpty())
        return QStringLiteral("U");
    return Graphemes::prefix(fullName, 1).toUpper();
}

QString ChatBubbleText::codeLanguageLabel(const std::optional<QString> &language)
{
    return language.value_or(QStringLiteral("code")).toUpper();
}

std::optional<QString> ChatBubbleText::sourcesText(const std::optional<QStringList> &sources)
{
    if (!sources || sources->isEmpty())
        return std::nullopt;
    return sources->join(QStringLiteral(" · "));
}

QString ChatBubbleText::latencyText(qint64 latencyMs)
{
    return QStringLiteral("%1 ms").arg(latencyMs);
}

} // namespace orvanta
