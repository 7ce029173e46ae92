#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace orvanta {

// Keeps a TextEdit's document filled with what a subclass shows: once when the item is
// complete, then after changes. Declared inside the TextEdit, as an item of no size that draws
// nothing: in a window, the changes of one frame fill the document once, when the frame
// polishes its items (before it lays out and draws them), so a stream's changes cost one layout
// of the text per frame and none between frames. Out of a window they fill it at once.
//
// What it shows is the text of one row of a model (`model`, `row`, in the role named `role`),
// read from the model when that row changes: a streamed text reaches the document without
// passing through the row's properties or the JavaScript heap at every change.
class DocumentFill : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS
    // The TextEdit's `textDocument`.
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    // The model, its row and the name of the role that holds the text.
    Q_PROPERTY(QAbstractItemModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY rowChanged)
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY roleChanged)

public:
    explicit DocumentFill(QQuickItem *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QAbstractItemModel *model() const { return m_model; }
    void setModel(QAbstractItemModel *model);
    int row() const { return m_row; }
    void setRow(int row);
    QString role() const { return m_roleName; }
    void setRole(const QString &role);

    // Fills the document the first time, at once, once the TextEdit is complete (completing it
    // would replace anything filled before), so the item has its height before it is first laid
    // out; every change after that fills it again.
    Q_INVOKABLE void complete();

Q_SIGNALS:
    void documentChanged();
    void modelChanged();
    void rowChanged();
    void roleChanged();

protected:
    // The row's text in the model, "" without one.
    QString rowText() const;
    // Takes the row's text from the model, and calls changed() when what is shown changed.
    virtual void pull() = 0;
    // What is shown changed: fills the document with the next polish, or now without a window.
    void changed();
    // Puts what is shown into `document`.
    virtual void fillDocument(QTextDocument *document) = 0;

    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void fillNow();
    // Follows the model: pull() when the row's role or all of it changes, and now.
    void follow();

    QPointer<QQuickTextDocument> m_document;
    QPointer<QAbstractItemModel> m_model;
    int m_row = -1;
    QString m_roleName;
    int m_role = -1;
    bool m_complete = false;
    bool m_pending = false;
};

} // namespace orvanta
