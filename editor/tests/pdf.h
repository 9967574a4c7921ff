/*
 * Reads a PDF back through poppler's pdftotext, run twice. The -bbox output is scanned line by
 * line with two regular expressions: each page tag counts a page and stores its size, and each
 * word tag becomes a PdfWord tied to the latest page. The plain output is split at form feeds into
 * one text per page. If the tool cannot run, the output is empty and the result has no pages,
 * words or texts.
 */
#pragma once
// Reads a PDF back with poppler's pdftotext: pages, words with their boxes
// (in points, from the top left), and each page's plain text.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <string>
#include <vector>

namespace tessaro::test {

struct PdfWord {
    int page = 0; // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};

struct PdfText {
    int pages = 0;
    // Overwritten by every page tag, so these hold the last page's size.
    double width = 0, height = 0;
    std::vector<PdfWord> words;
    QStringList pageTexts;

    std::vector<PdfWord> find(const QString &text) const
    {
        std::vector<PdfWord> r;
        for (const PdfWord &w : words)
            if (w.text == text)
                r.push_back(w);
        return r;
    }
};

inline QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline PdfText readPdf(const QString &path)
{
    PdfText pdf;
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression wordRe(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    const QString bbox = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    for (const QString &line : bbox.split(QLatin1Char('\n'))) {
        if (auto m = pageRe.match(line); m.hasMatch()) {
            ++pdf.pages;
            pdf.width = m.captured(1).toDouble();
            pdf.height = m.captured(2).toDouble();
        } else if (auto w = wordRe.match(line); w.hasMatch()) {
            pdf.words.push_back({pdf.pages, w.captured(1).toDouble(), w.captured(2).toDouble(),
                                 w.captured(3).toDouble(), w.captured(4).toDouble(), w.captured(5)});
        }
    }
    // pdftotext ends each page with a form feed, so the split leaves a blank last piece, which is
    // removed.
    pdf.pageTexts = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).split(QLatin1Char('\f'));
    if (!pdf.pageTexts.isEmpty() && pdf.pageTexts.last().trimmed().isEmpty())
        pdf.pageTexts.removeLast();
    return pdf;
}

} // namespace tessaro::test
