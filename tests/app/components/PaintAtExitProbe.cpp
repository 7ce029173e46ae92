// paint-at-exit-probe: a picture still being painted on a worker thread while the application
// object goes away. The picture begins, the application object is destroyed, and only as it goes
// (from a routine of its end) is the picture let go on, drawing strokes, which the raster engine
// hands to Qt's own painting threads. Prints "finished" and ends with 0 when the picture was done
// before the application object had gone; "unfinished" and 1 otherwise.
#include "PrepaintedItem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> begun = false;
std::atomic<bool> go = false;
std::atomic<bool> done = false;

class HeldPicture : public orvanta::PrepaintedItem
{
protected:
    Painting painting() const override
    {
        return [](QPainter &painter, QSizeF size) {
            begun = true;
            begun.notify_all();
            go.wait(false);
            painter.setPen(QPen(Qt::white, 3));
            for (int i = 0; i < 1000; ++i)
                painter.drawRoundedRect(QRectF(QPointF(2 + i % 200, 2 + i % 200), size - QSizeF(4 + 2 * (i % 200), 4 + 2 * (i % 200))), 12, 12);
            done = true;
        };
    }
};

} // namespace

int main(int argc, char **argv)
{
    {
        QGuiApplication app(argc, argv);
        QQuickWindow window;
        {
            HeldPicture picture;
            picture.setParentItem(window.contentItem());
            picture.setSize({800, 600});
            begun.wait(false);
        }
        // Added after the painting threads' own routine, so it runs before that one.
        qAddPostRoutine([] {
            go = true;
            go.notify_all();
        });
    }
    std::puts(done ? "finished" : "unfinished");
    return done ? 0 : 1;
}
