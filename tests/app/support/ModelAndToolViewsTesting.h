#pragma once

#include "ReadinessTesting.h"
#include "ViewHarness.h"

#include <QColor>
#include <QList>
#include <QQuickItem>
#include <QString>
#include <QStringList>

namespace orvanta::test {

// The settings' Models tab and the capabilities pane, loaded over an application state on the
// test engine, with a fake hub tool and a catalog of the test's.
class ModelAndToolViewsTest : public ReadinessTest
{
protected:
    // The visible items called `objectName`, top to bottom.
    static QList<QQuickItem *> shown(ViewHarness &view, const QString &objectName);
    // The visible item called `objectName` whose `property` reads `value`.
    static QQuickItem *shownWith(ViewHarness &view, const QString &objectName, const char *property, const QString &value);
    // The first item called `objectName` inside `root`.
    static QQuickItem *inside(QQuickItem *root, const QString &objectName);
    static QStringList texts(const QList<QQuickItem *> &items, const char *property = "text");
    // Clicks the centre of `item`, which must be visible.
    static void clickItem(ViewHarness &view, QQuickItem *item);

    // `top` at `opacity` over `below`.
    static QColor over(const QColor &top, qreal opacity, const QColor &below);
};

} // namespace orvanta::test
