/*
 * Drives a QML view for tests. An owned QQmlEngine compiles a component from a URL, a type name or
 * inline text. create builds a single root object and, for an Item, puts it in a window the
 * harness owns, keeping it sized or centred; show then waits for exposure and a first frame.
 * Lookups walk both the QObject tree and the item tree by objectName, and input goes to the window
 * through QTest at the centre of a named item in scene coordinates. Problems are reported with
 * ADD_FAILURE and a nullptr, false or empty result, so the test keeps running.
 */
#include "ViewHarness.h"

#include "RunTask.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace orvanta::test {

namespace {

// Used by show for both the exposure wait and the first-frame wait, and by settle for its frame
// wait.
constexpr int frameDeadlineMs = 5000;

// Visits `object`, its QObject children and, for items, its child items: Repeater and
// ListView delegates, Loader contents and popups hang on one tree or the other.
void visit(QObject *object, QSet<QObject *> &seen, const std::function<void(QObject *)> &onEach)
{
    // An object can be reached both as a QObject child and as a child item; seen keeps it from
    // being visited, and reported, twice.
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    onEach(object);
    const QObjectList children = object->children();
    for (QObject *child : children)
        visit(child, seen, onEach);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        const QList<QQuickItem *> childItems = item->childItems();
        for (QQuickItem *child : childItems)
            visit(child, seen, onEach);
    }
}

qreal effectiveOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    // Multiplies up the parent chain, so an item at 0.5 under a parent at 0.5 shows at 0.25, and
    // any ancestor at 0 makes the result 0.
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

QString describe(const QList<QQmlError> &errors)
{
    QStringList lines;
    for (const QQmlError &error : errors)
        lines.append(error.toString());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ViewHarness::ViewHarness(QSize windowSize, Placement placement)
    : m_engine(std::make_unique<QQmlEngine>())
    , m_size(windowSize)
    , m_placement(placement)
{
    // The style has to be chosen before any control is loaded, and it applies to the whole
    // process.
    if (QQuickStyle::name() != QLatin1String("Basic"))
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Without it Qt 6.4 finds the module's C++ types but not its QML documents.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // Warnings go to the handler below instead, which prints each one and fails the running test.
    m_engine->setOutputWarningsToStandardError(false);
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            std::fprintf(stderr, "[qml warning] %s\n", qPrintable(warning.toString()));
            ADD_FAILURE() << "QML warning: " << warning.toString().toStdString();
        }
    });
}

ViewHarness::~ViewHarness()
{
    // Objects the engine created are deleted before the engine itself. m_ownsWindow is set only
    // for a window made around an Item root, never for a Window root.
    delete m_root.data();
    if (m_ownsWindow)
        delete m_window.data();
    m_engine.reset();
}

QObject *ViewHarness::load(const QUrl &url, const QVariantMap &properties)
{
    QQmlComponent component(m_engine.get(), url, QQmlComponent::PreferSynchronous);
    // PreferSynchronous still leaves a network URL loading in the background, so the event loop
    // runs until loading ends or waitUntil returns false.
    if (!waitUntil([&] { return !component.isLoading(); })) {
        ADD_FAILURE() << "still loading: " << url.toString().toStdString();
        return nullptr;
    }
    return create(component, properties);
}

QObject *ViewHarness::loadType(const QString &typeName, const QVariantMap &properties)
{
    // For "EngineBootView" the text is "import QtQuick\nimport Orvanta\nEngineBootView {}\n"; the
    // URL names the document in error messages.
    const QByteArray source = "import QtQuick\nimport Orvanta\n" + typeName.toUtf8() + " {}\n";
    QQmlComponent component(m_engine.get());
    component.setData(source, QUrl(QStringLiteral("qrc:/ViewHarness/%1.qml").arg(typeName)));
    return create(component, properties);
}

QObject *ViewHarness::loadSource(const QByteArray &qml, const QVariantMap &properties)
{
    QQmlComponent component(m_engine.get());
    // Every inline document shares this URL, which is used in error messages and to resolve
    // relative URLs.
    component.setData(qml, QUrl(QStringLiteral("qrc:/ViewHarness/Inline.qml")));
    return create(component, properties);
}

QObject *ViewHarness::create(QQmlComponent &component, const QVariantMap &properties)
{
    // A harness holds at most one view; a second load fails the test instead of replacing the
    // first.
    if (m_root) {
        ADD_FAILURE() << "one view per harness";
        return nullptr;
    }
    // A component can hold errors before creation (syntax, an unknown type), or creation itself
    // can fail (a required property not given); both paths report the errors.
    if (component.isError()) {
        ADD_FAILURE() << "QML errors:\n" << describe(component.errors()).toStdString();
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties(properties);
    if (!object) {
        ADD_FAILURE() << "QML errors:\n" << describe(component.errors()).toStdString();
        return nullptr;
    }
    // Set before the type checks, so even a root that is not a view is deleted by the destructor.
    m_root = object;
    if (auto *window = qobject_cast<QQuickWindow *>(object)) {
        m_window = window;
    } else if (auto *item = qobject_cast<QQuickItem *>(object)) {
        m_window = new QQuickWindow;
        m_ownsWindow = true;
        // Background and size are read here, so setBackground only takes effect when called before
        // loading.
        m_window->setColor(m_background);
        m_window->resize(m_size);
        item->setParentItem(m_window->contentItem());
        QQuickItem *content = m_window->contentItem();
        // Re-runs whenever the content item or the item changes size. With FillWindow the item's
        // size follows the window and any other size is undone; with Centered, an 800×600 window
        // and a 200×100 item give position (300, 250).
        const auto place = [item, content, placement = m_placement] {
            if (placement == Placement::FillWindow) {
                item->setSize(content->size());
            } else {
                item->setPosition(QPointF((content->width() - item->width()) / 2,
                                          (content->height() - item->height()) / 2));
            }
        };
        QObject::connect(content, &QQuickItem::widthChanged, item, place);
        QObject::connect(content, &QQuickItem::heightChanged, item, place);
        QObject::connect(item, &QQuickItem::widthChanged, item, place);
        QObject::connect(item, &QQuickItem::heightChanged, item, place);
        place();
    } else {
        ADD_FAILURE() << "not a view: " << object->metaObject()->className();
        return nullptr;
    }
    // Returns nullptr when the window is never exposed or never draws, though m_root stays set.
    return show() ? object : nullptr;
}

bool ViewHarness::show()
{
    // The spy is made before show so that a frame swapped while waiting for exposure still counts.
    QSignalSpy frames(m_window.data(), &QQuickWindow::frameSwapped);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.data(), frameDeadlineMs)) {
        ADD_FAILURE() << "the window was never exposed";
        return false;
    }
    // Only waits when no frame arrived during the exposure wait.
    if (frames.isEmpty() && !frames.wait(frameDeadlineMs)) {
        ADD_FAILURE() << "the window never drew a frame";
        return false;
    }
    return true;
}

bool ViewHarness::settle()
{
    if (!m_window)
        return false;
    // The spy exists before update() asks for a frame, so the frame it causes cannot be missed.
    QSignalSpy frames(m_window.data(), &QQuickWindow::frameSwapped);
    m_window->update();
    if (!frames.wait(frameDeadlineMs)) {
        ADD_FAILURE() << "no frame was drawn";
        return false;
    }
    return true;
}

QList<QObject *> ViewHarness::findAll(const QString &objectName) const
{
    QList<QObject *> found;
    QSet<QObject *> seen;
    const auto collect = [&](QObject *object) {
        if (object->objectName() == objectName)
            found.append(object);
    };
    // Both walks share seen, so an object on both trees appears once. The root's tree is walked
    // first, so find prefers a match there over one only in the window's item tree.
    visit(m_root, seen, collect);
    if (m_window)
        visit(m_window->contentItem(), seen, collect);
    return found;
}

QObject *ViewHarness::find(const QString &objectName) const
{
    const QList<QObject *> found = findAll(objectName);
    // Only find fails the test on a missing name; findAll and exists do not.
    if (found.isEmpty()) {
        ADD_FAILURE() << "no object named \"" << objectName.toStdString() << "\"";
        return nullptr;
    }
    return found.first();
}

QQuickItem *ViewHarness::item(const QString &objectName) const
{
    QObject *object = find(objectName);
    auto *item = qobject_cast<QQuickItem *>(object);
    // A missing object was already reported by find, so only the "not an item" case adds a failure
    // here.
    if (object && !item)
        ADD_FAILURE() << "\"" << objectName.toStdString() << "\" is not an item";
    return item;
}

QVariant ViewHarness::read(const QString &objectName, const char *property) const
{
    QObject *object = find(objectName);
    if (!object)
        return {};
    // Checks declared and dynamic properties, so a misspelled name fails the test instead of
    // quietly reading an invalid QVariant.
    if (object->metaObject()->indexOfProperty(property) < 0 && !object->dynamicPropertyNames().contains(property)) {
        ADD_FAILURE() << "\"" << objectName.toStdString() << "\" has no property " << property;
        return {};
    }
    return object->property(property);
}

bool ViewHarness::isShown(const QString &objectName) const
{
    // Uses findAll rather than find, so a missing name answers false without failing the test.
    const QList<QObject *> found = findAll(objectName);
    auto *item = found.isEmpty() ? nullptr : qobject_cast<QQuickItem *>(found.first());
    if (!item || !m_window || !item->isVisible() || effectiveOpacity(item) <= 0)
        return false;
    // The rect is invalid when its width or height is zero, so an empty item counts as not shown.
    // An item at scene x -50 with width 40 misses the window and is not shown either.
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return area.isValid() && area.intersects(QRectF(QPointF(0, 0), m_window->size()));
}

bool ViewHarness::centreOf(const QString &objectName, QPointF *point) const
{
    QQuickItem *target = item(objectName);
    if (!target)
        return false;
    if (!isShown(objectName)) {
        ADD_FAILURE() << "\"" << objectName.toStdString() << "\" is not on screen";
        return false;
    }
    *point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    return true;
}

bool ViewHarness::click(const QString &objectName, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    QPointF point;
    if (!centreOf(objectName, &point))
        return false;
    // toPoint rounds the scene point: (10.4, 5.6) becomes (10, 6).
    clickAt(point, button, modifiers);
    return true;
}

bool ViewHarness::doubleClick(const QString &objectName)
{
    QPointF point;
    if (!centreOf(objectName, &point))
        return false;
    QTest::mouseDClick(m_window.data(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
    return true;
}

bool ViewHarness::hover(const QString &objectName)
{
    QPointF point;
    if (!centreOf(objectName, &point))
        return false;
    QTest::mouseMove(m_window.data(), point.toPoint());
    return true;
}

void ViewHarness::clickAt(QPointF scenePoint, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(m_window.data(), button, modifiers, scenePoint.toPoint());
}

bool ViewHarness::typeText(const QString &objectName, const QString &text)
{
    // The click focuses the item first; a failed click skips the typing.
    if (!click(objectName))
        return false;
    typeText(text);
    return true;
}

void ViewHarness::typeText(const QString &text)
{
    // One key event per code point, so text beyond ASCII (accents, emoji) arrives whole.
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate followed by another unit is sent as a pair; a lone high surrogate at
        // the end goes out alone. "é😀" becomes two events.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString unit = text.mid(i, length);
        i += length;
        // Plain ASCII goes through keyClick with its character, so it maps to a real key. Anything
        // else is sent as a Qt::Key_unknown event carrying the text.
        if (unit.size() == 1 && unit.at(0).unicode() < 0x80)
            QTest::keyClick(m_window.data(), char(unit.at(0).unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, m_window.data(), Qt::Key_unknown, unit, Qt::NoModifier);
    }
}

void ViewHarness::keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window.data(), key, modifiers);
}

void ViewHarness::keySequence(const QKeySequence &sequence)
{
    QTest::keySequence(m_window.data(), sequence);
}

QImage ViewHarness::grab()
{
    // Without a window (nothing loaded) the image is null.
    if (!m_window)
        return {};
    return m_window->grabWindow();
}

QImage ViewHarness::saveScreenshot(const QString &fileName)
{
    QImage image = grab();
    const QString folder = qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // Creates the folder and any missing parents; without the variable the image is only
        // returned.
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(fileName);
        if (!image.save(path))
            ADD_FAILURE() << "could not save " << path.toStdString();
    }
    return image;
}

QRectF ViewHarness::sceneRect(const QString &objectName) const
{
    QQuickItem *target = item(objectName);
    if (!target)
        return {};
    return target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
}

QColor ViewHarness::pixel(QPointF scenePoint)
{
    return pixel(grab(), scenePoint);
}

QColor ViewHarness::pixel(const QImage &image, QPointF scenePoint)
{
    // Scene coordinates are scaled to device pixels and rounded: at ratio 2, (10.4, 5) becomes
    // (21, 10).
    const QPoint at = (scenePoint * image.devicePixelRatio()).toPoint();
    if (!image.rect().contains(at)) {
        ADD_FAILURE() << "pixel outside the image: " << at.x() << "," << at.y();
        return {};
    }
    return image.pixelColor(at);
}

bool ViewHarness::sameColor(const QColor &a, const QColor &b, int tolerance)
{
    // Each channel, alpha included, may differ by at most the tolerance: (100, 100, 100) and (107,
    // 92, 100) match at 8.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

int ViewHarness::countPixels(const QImage &image, const QRectF &area, const QColor &color, int tolerance)
{
    const qreal ratio = image.devicePixelRatio();
    // toAlignedRect widens the area to whole pixels and & clips it to the image: the area (0.5,
    // 0.5, 2×2) at ratio 1 covers pixels 0 to 2 each way, 9 in all.
    const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect() & image.rect();
    int count = 0;
    // QRect's bottom and right are inclusive, hence <=.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (sameColor(image.pixelColor(x, y), color, tolerance))
                ++count;
        }
    }
    return count;
}

} // namespace orvanta::test
