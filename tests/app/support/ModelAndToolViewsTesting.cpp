/*
 * Lookup and click helpers for the Models tab and capabilities pane tests. They sort visible items
 * by their vertical scene position and report a test failure when an expected item is absent.
 * over() blends two colours so a test can compute what a translucent overlay should look like.
 */
#include "ModelAndToolViewsTesting.h"

#include <QTest>

#include <algorithm>

namespace orvanta::test {

QList<QQuickItem *> ModelAndToolViewsTest::shown(ViewHarness &view, const QString &objectName)
{
    QList<QQuickItem *> items;
    for (QObject *object : view.findAll(objectName)) {
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && item->isVisible())
            items.append(item);
    }
    std::stable_sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
        // Only y is compared, so items on one row keep findAll's order because the sort is stable.
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    return items;
}

QQuickItem *ModelAndToolViewsTest::shownWith(ViewHarness &view, const QString &objectName, const char *property,
                                             const QString &value)
{
    for (QQuickItem *item : shown(view, objectName)) {
        if (item->property(property).toString() == value)
            return item;
    }
    // A missing item adds a non-fatal failure and returns null, so the test continues; clickItem
    // then stops at its assert.
    ADD_FAILURE() << "no " << objectName.toStdString() << " with " << property << " " << value.toStdString();
    return nullptr;
}

QQuickItem *ModelAndToolViewsTest::inside(QQuickItem *root, const QString &objectName)
{
    auto *item = root ? root->findChild<QQuickItem *>(objectName) : nullptr;
    EXPECT_TRUE(item) << "nothing called " << objectName.toStdString();
    return item;
}

QStringList ModelAndToolViewsTest::texts(const QList<QQuickItem *> &items, const char *property)
{
    QStringList out;
    for (QQuickItem *item : items)
        out.append(item->property(property).toString());
    return out;
}

void ModelAndToolViewsTest::clickItem(ViewHarness &view, QQuickItem *item)
{
    // The assert rejects a hidden item as well as a null one.
    ASSERT_TRUE(item && item->isVisible());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    view.clickAt(centre);
}

QColor ModelAndToolViewsTest::over(const QColor &top, qreal opacity, const QColor &below)
{
    // Per-channel blend, e.g. white at 0.25 over black gives grey at 0.25; the result is opaque
    // whatever top's own alpha.
    return QColor::fromRgbF(top.redF() * opacity + below.redF() * (1 - opacity),
                            top.greenF() * opacity + below.greenF() * (1 - opacity),
                            top.blueF() * opacity + below.blueF() * (1 - opacity));
}

} // namespace orvanta::test
