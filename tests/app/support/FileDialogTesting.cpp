/*
 * Finds Qt's own file dialog among the application's top-level windows and reads it the way a user
 * would. It reads the folder's files through the visible view backed by a QFileSystemModel, tells
 * the two combo boxes apart only by the filter count the caller passes, and measures how a field
 * is drawn. Each lookup takes the dialog returned by shownFileDialog() and considers only visible
 * widgets, so the dialog must be shown and laid out first. grabDialog renders the dialog into an
 * image that fieldContrast can then measure.
 */
#include "FileDialogTesting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>

namespace orvanta::test {

QFileDialog *shownFileDialog()
{
    // Returns the first visible one, so a hidden dialog still alive from earlier is skipped.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QAbstractItemView *fileList(QFileDialog *dialog)
{
    // The sidebar of places is a list too, of another model.
    for (QAbstractItemView *candidate : dialog->findChildren<QAbstractItemView *>()) {
        // Only one of the list and detail views is visible at a time, so the visibility check
        // picks the one in use.
        if (candidate->isVisible() && qobject_cast<QFileSystemModel *>(candidate->model()))
            return candidate;
    }
    return nullptr;
}

QStringList listedFiles(QFileDialog *dialog)
{
    QAbstractItemView *list = fileList(dialog);
    if (!list)
        return {};
    // The cast holds because fileList only returns views whose model is a QFileSystemModel.
    const auto *files = static_cast<QFileSystemModel *>(list->model());
    QStringList names;
    // Only rows the model has already loaded under the view's root are read; QFileSystemModel
    // fills folders asynchronously.
    for (int row = 0; row < files->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = files->index(row, 0, list->rootIndex());
        if (!files->isDir(index))
            names.append(files->fileName(index));
    }
    names.sort();
    return names;
}

QComboBox *filterBox(QFileDialog *dialog, int filterCount)
{
    for (QComboBox *box : dialog->findChildren<QComboBox *>()) {
        // Boxes are told apart by count alone, and pathBox takes the complement, so the pair
        // splits correctly only while the path box's count differs from filterCount.
        if (box->isVisible() && box->count() == filterCount)
            return box;
    }
    return nullptr;
}

QComboBox *pathBox(QFileDialog *dialog, int filterCount)
{
    for (QComboBox *box : dialog->findChildren<QComboBox *>()) {
        if (box->isVisible() && box->count() != filterCount)
            return box;
    }
    return nullptr;
}

FieldContrast fieldContrast(const QImage &shot, const QRect &area)
{
    QHash<QRgb, int> counts;
    // Clipping keeps pixel() inside the image when the area reaches past the grab; an area wholly
    // outside leaves counts empty and letters at 0.
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[shot.pixel(x, y)];
    }
    QRgb fill = 0;
    int most = -1;
    // Equally common colours tie, and the winner is whichever QHash yields first.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            fill = it.key();
        }
    }
    FieldContrast seen;
    seen.fill = QColor(fill).lightnessF();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Only colours lighter than the fill count: with fill 0.15, a pixel at 0.7 (0.55 above)
        // counts and one at 0.5 (0.35 above) does not; with fill 0.6 nothing can count.
        if (QColor(it.key()).lightnessF() - seen.fill > 0.45)
            seen.letters += it.value();
    }
    return seen;
}

QImage grabDialog(QFileDialog *dialog, const QString &fileName)
{
    const QImage shot = dialog->grab().toImage();
    // The image is returned either way; saving happens only when the variable is non-empty, and
    // mkpath creates any missing parent folders.
    if (const QString folder = qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        shot.save(folder + QLatin1Char('/') + fileName);
    }
    return shot;
}

} // namespace orvanta::test
