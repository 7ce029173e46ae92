#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QComboBox;
class QFileDialog;

namespace orvanta::test {

// Qt's file dialog (the one the app shows where the desktop has none of its own), as a user
// sees it: the window that is up, the files it lists, its two lists of choices, how its fields
// are drawn. Needs a QApplication.

// The file dialog window that is up, if any.
QFileDialog *shownFileDialog();

// The list of the folder's entries shown (as a list or with details, whichever is up), or
// nullptr.
QAbstractItemView *fileList(QFileDialog *dialog);

// The names of the files (not folders) the dialog lists, sorted.
QStringList listedFiles(QFileDialog *dialog);

// The list of file types: the shown choice list with `filterCount` entries.
QComboBox *filterBox(QFileDialog *dialog, int filterCount);
// The folder field above the files: the other shown choice list.
QComboBox *pathBox(QFileDialog *dialog, int filterCount);

// A field as drawn: the lightness (0 to 1) of its most common colour, its fill, and how many
// of its pixels are far lighter than that (by more than 0.45): its letters, on a dark fill.
struct FieldContrast
{
    double fill = 1;
    int letters = 0;
};
FieldContrast fieldContrast(const QImage &shot, const QRect &area);

// The dialog as drawn; also written to ORVANTA_SCREENSHOT_DIR as `fileName` when that is set.
QImage grabDialog(QFileDialog *dialog, const QString &fileName);

} // namespace orvanta::test
