#include "MarkdownBlockModel.h"

#include "markdown/MarkdownBlockParser.h"
#include "markdown/MarkdownInlineRenderer.h"

namespace orvanta {

MarkdownBlockModel::MarkdownBlockModel(QObject *parent)
    : ReplacingListModel(parent)
{
}

void MarkdownBlockModel::setContent(const QString &content)
{
    if (content == m_content)
        return;
    m_content = content;
    replaceRows(m_blocks, MarkdownBlockParser::parse(m_content),
                [](const ParsedMarkdownBlock &a, const ParsedMarkdownBlock &b) { return a == b; });
    Q_EMIT contentChanged();
}

QString MarkdownBlockModel::kindName(ParsedMarkdownBlock::Kind kind)
{
    using Kind = ParsedMarkdownBlock::Kind;
    switch (kind) {
    case Kind::h1: return QStringLiteral("h1");
    case Kind::h2: return QStringLiteral("h2");
    case Kind::h3: return QStringLiteral("h3");
    case Kind::bullet: return QStringLiteral("bullet");
    case Kind::numbered: return QStringLiteral("numbered");
    case Kind::quote: return QStringLiteral("quote");
    case Kind::paragraph: return QStringLiteral("paragraph");
    case Kind::divider: return QStringLiteral("divider");
    }
    return {};
}

int MarkdownBlockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_blocks.size());
}

QVariant MarkdownBlockModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ParsedMarkdownBlock &block = m_blocks.at(index.row());
    switch (role) {
    case KindRole:
        return kindName(block.kind());
    case MarkerRole:
        return block.marker();
    case RichTextRole:
        // Rendered when asked: only rows that are new or changed are read again.
        return MarkdownInlineRenderer::toRichText(block.text());
    default:
        return {};
    }
}

QHash<int, QByteArray> MarkdownBlockModel::roleNames() const
{
    return {{KindRole, "kind"}, {MarkerRole, "marker"}, {RichTextRole, "richText"}};
}

} // namespace orvanta
