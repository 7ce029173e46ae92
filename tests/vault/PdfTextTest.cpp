// The text of a PDF: every page's, in order, and nothing for what the reader cannot open.
#include "vault/PdfText.h"

#include "OrvantaTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;

namespace {

class PdfTextTest : public OrvantaTest
{
protected:
    // A real PDF with one page per text; an empty text draws a square instead.
    QString putPdf(const QString &name, const QStringList &pages) const
    {
        const QString path = home() + QStringLiteral("/Documents/") + name;
        QDir().mkpath(QFileInfo(path).path());
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            if (pages[i].isEmpty())
                painter.fillRect(QRect(500, 500, 2000, 2000), Qt::black);
            else
                painter.drawText(QRect(500, 500, 8000, 2000), Qt::AlignLeft | Qt::AlignTop, pages[i]);
        }
        painter.end();
        return path;
    }
};

TEST_F(PdfTextTest, EveryPagesTextInOrderOnePerLine)
{
    const QString path = putPdf(QStringLiteral("report.pdf"), {QStringLiteral("Quarterly revenue grew"), QStringLiteral("Costs fell")});

    const QString text = PdfText::read(path);

    const qsizetype first = text.indexOf(QStringLiteral("Quarterly revenue grew"));
    const qsizetype second = text.indexOf(QStringLiteral("Costs fell"));
    ASSERT_GE(first, 0) << text.toStdString();
    ASSERT_GT(second, first) << text.toStdString();
    EXPECT_TRUE(text.mid(first, second - first).contains(QLatin1Char('\n'))) << text.toStdString();
}

TEST_F(PdfTextTest, NothingForWhatHasNoTextOrCannotBeRead)
{
    const QString folder = home() + QStringLiteral("/Documents");
    QDir().mkpath(folder);
    const struct
    {
        const char *name;
        QString path;
    } cases[] = {
        {"without text", putPdf(QStringLiteral("square.pdf"), {QString()})},
        {"garbage", [&] {
             writeFile(folder + QStringLiteral("/garbage.pdf"), QByteArray("%PDF-1.7\n\x01\x02 not a pdf at all \xff\xfe", 31));
             return folder + QStringLiteral("/garbage.pdf");
         }()},
        {"truncated", [&] {
             writeFile(folder + QStringLiteral("/cut.pdf"), "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj << /Type /Pag");
             return folder + QStringLiteral("/cut.pdf");
         }()},
        {"missing", folder + QStringLiteral("/gone.pdf")},
        {"a folder", [&] {
             QDir().mkpath(folder + QStringLiteral("/folder.pdf"));
             return folder + QStringLiteral("/folder.pdf");
         }()},
        {"a pipe", [&] {
             const QString pipe = folder + QStringLiteral("/pipe.pdf");
             EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
             return pipe;
         }()},
    };
    for (const auto &c : cases) {
        QString text = QStringLiteral("unset");
        // A pipe is never opened, so nothing waits on it.
        EXPECT_TRUE(finishesWithin([&] { text = PdfText::read(c.path); })) << c.name;
        EXPECT_EQ(text, QString()) << c.name;
    }
}

// Without the reader's module a PDF has no text (the engine is then sent the file itself), and
// the log says why once.
TEST_F(PdfTextTest, WithoutTheModuleNothingAndTheLogSaysWhyOnce)
{
    const QString path = putPdf(QStringLiteral("report.pdf"), {QStringLiteral("Quarterly revenue grew")});
    const QString empty = home() + QStringLiteral("/no-modules");
    ASSERT_TRUE(QDir().mkpath(empty));
    PdfText::setModuleFolders({empty});

    EXPECT_EQ(PdfText::read(path), QString());
    EXPECT_EQ(PdfText::read(path), QString());

    const QStringList failures = logLines().filter(QStringLiteral("pdf.module.fail error="));
    ASSERT_EQ(failures.size(), 1) << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(failures.first().contains(QStringLiteral("liborvanta_pdf.so not found"))) << failures.first().toStdString();
}

} // namespace
