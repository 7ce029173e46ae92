#pragma once

#include "MessageSegmentModel.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace orvanta {

// Lets a model take its text straight from one row of a MessageSegmentModel (its "content"),
// whenever that row changes, instead of through a QML property: a long piece of a streamed
// reply then reaches the Markdown and code views without a copy for the garbage collector at
// every token.
class SegmentFollower
{
public:
    // `apply` gets the row's content.
    explicit SegmentFollower(QObject *owner, std::function<void(const QString &)> apply)
        : m_owner(owner)
        , m_apply(std::move(apply))
    {
    }

    MessageSegmentModel *segments() const { return m_segments; }
    int index() const { return m_index; }

    // Both true when something changed.
    bool setSegments(MessageSegmentModel *segments)
    {
        if (segments == m_segments)
            return false;
        if (m_segments)
            QObject::disconnect(m_segments, nullptr, m_owner, nullptr);
        m_segments = segments;
        if (segments) {
            QObject::connect(segments, &QAbstractItemModel::dataChanged, m_owner,
                             [this](const QModelIndex &from, const QModelIndex &to) {
                                 if (m_index >= from.row() && m_index <= to.row())
                                     pull();
                             });
            for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
                QObject::connect(segments, signal, m_owner, [this] { pull(); });
            QObject::connect(segments, &QAbstractItemModel::modelReset, m_owner, [this] { pull(); });
        }
        pull();
        return true;
    }

    bool setIndex(int index)
    {
        if (index == m_index)
            return false;
        m_index = index;
        pull();
        return true;
    }

private:
    void pull()
    {
        if (m_segments && m_index >= 0 && m_index < m_segments->rowCount())
            m_apply(m_segments->contentAt(m_index));
    }

    QObject *m_owner;
    std::function<void(const QString &)> m_apply;
    QPointer<MessageSegmentModel> m_segments;
    int m_index = -1;
};

} // namespace orvanta
