#pragma once

#include "RevealingListModel.h"

#include "markdown/CodePieceSplit.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The code of one code block for CodeBlockContainer, as rows of whole lines (CodePieceSplit)
// that the view stacks without spacing: a long block lays out a piece at a time, a growing one
// lays out its last piece again, and new pieces are shown a batch at a time
// (RevealingListModel). Most blocks are one row.
class CodePieceModel : public RevealingListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)

public:
    enum Roles {
        CodeRole = Qt::UserRole + 1,   // "code": the piece's lines
    };
    Q_ENUM(Roles)

    explicit CodePieceModel(QObject *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    // The text of the shown row `row`, "" for none.
    QString pieceAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void codeChanged();

protected:
    void revealMore() override;

private:
    void publish(qsizetype from);

    QString m_code;
    CodePieceSplit m_split;
    QList<QString> m_rows;
};

} // namespace orvanta
