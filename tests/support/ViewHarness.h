#pragma once

#include <QColor>
#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace orvanta::test {

// Loads one view of the QML module "Orvanta" offscreen and drives it as a user would.
//
//     ViewHarness view({480, 320});
//     ASSERT_TRUE(view.loadType("EngineBootView", {{"model", QVariant::fromValue(&appModel)}}));
//     view.click("retryButton");
//     view.typeText("composerInput", "hola");
//     view.keyClick(Qt::Key_Return);
//     EXPECT_EQ(view.read("statusLine", "text").toString(), "…");
//     QImage shot = view.grab();            // also saved when ORVANTA_SCREENSHOT_DIR is set,
//     view.saveScreenshot("boot.png");      // for looking at
//
// - Loading: `loadType` builds a type of the module by name, `load` a document by URL
//   ("qrc:/Orvanta/qml/Chat/ChatScreen.qml"), `loadSource` QML text (a small scaffold around a
//   view). `properties` are the initial and required properties of the root object. An Item
//   is put in an offscreen window of the harness's size (filling it, or at its own size in
//   the middle with `Placement::Centered`); a Window type is shown as it is. Each returns the
//   root object once the window is exposed and has drawn a frame, or nullptr after failing
//   the test with the QML errors.
// - Every QML warning, binding error included, fails the running test (so does any other QML
//   message, through MessageGuard).
// - Finding: `find` searches the root's object tree and the window's item tree by objectName;
//   a name nobody carries fails the test. Items made by Repeater, ListView or Loader count.
// - Input goes to the window through QTest: `click` presses at the centre of a named visible
//   item, `typeText` clicks the item to focus it (the caret goes where the click lands) and
//   types one key event per character, `keyClick`/`keySequence` go to whatever has focus. Call `settle()` after changing state from C++ to get a fresh frame.
// - Pictures: `grab` renders the window to an image (device pixels; the offscreen platform
//   has a ratio of 1); `pixel` samples it at scene coordinates; `sceneRect` tells where an item
//   is. `sameColor` compares with a tolerance for antialiasing.
//
// Test executables that use it are declared with orvanta_add_view_test (tests/CMakeLists.txt),
// which links the UI library and imports the module's static plugin. GUI thread only.
class ViewHarness
{
public:
    enum class Placement { FillWindow, Centered };

    explicit ViewHarness(QSize windowSize = {800, 600}, Placement placement = Placement::FillWindow);
    ~ViewHarness();
    ViewHarness(const ViewHarness &) = delete;
    ViewHarness &operator=(const ViewHarness &) = delete;

    QQmlEngine &engine() { return *m_engine; }
    // The colour behind an Item view (the window's clear colour); black unless set before loading.
    void setBackground(const QColor &color) { m_background = color; }

    QObject *load(const QUrl &url, const QVariantMap &properties = {});
    QObject *loadType(const QString &typeName, const QVariantMap &properties = {});
    QObject *loadSource(const QByteArray &qml, const QVariantMap &properties = {});

    QObject *root() const { return m_root; }
    QQuickItem *rootItem() const { return qobject_cast<QQuickItem *>(m_root); }
    QQuickWindow *window() const { return m_window; }

    QObject *find(const QString &objectName) const;
    QQuickItem *item(const QString &objectName) const;   // find, and fail when it is no item
    QList<QObject *> findAll(const QString &objectName) const;
    bool exists(const QString &objectName) const { return !findAll(objectName).isEmpty(); }
    // A property of the named object; invalid (and the test failed) when there is no such object.
    QVariant read(const QString &objectName, const char *property) const;
    // Whether the named item is visible and inside the window.
    bool isShown(const QString &objectName) const;

    // Input; false (and the test failed) when the item is missing, hidden or outside the window.
    bool click(const QString &objectName, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool doubleClick(const QString &objectName);
    bool hover(const QString &objectName);
    void clickAt(QPointF scenePoint, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool typeText(const QString &objectName, const QString &text);
    void typeText(const QString &text);   // into whatever has focus
    void keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void keySequence(const QKeySequence &sequence);

    // Waits for the next frame (after a change made outside the window's input).
    bool settle();

    QImage grab();
    // Grabs the window; when ORVANTA_SCREENSHOT_DIR is set, also writes it there as `fileName`.
    QImage saveScreenshot(const QString &fileName);
    QRectF sceneRect(const QString &objectName) const;
    QColor pixel(QPointF scenePoint);   // from a fresh grab
    static QColor pixel(const QImage &image, QPointF scenePoint);
    static bool sameColor(const QColor &a, const QColor &b, int tolerance = 8);
    // How many pixels of `area` (scene coordinates) have `color`, within the tolerance.
    static int countPixels(const QImage &image, const QRectF &area, const QColor &color, int tolerance = 8);

private:
    QObject *create(class QQmlComponent &component, const QVariantMap &properties);
    bool show();
    bool centreOf(const QString &objectName, QPointF *point) const;

    std::unique_ptr<QQmlEngine> m_engine;
    QSize m_size;
    Placement m_placement;
    QColor m_background = Qt::black;
    QPointer<QObject> m_root;
    QPointer<QQuickWindow> m_window;
    bool m_ownsWindow = false;
};

} // namespace orvanta::test
