/*
 * Implements the message, input, file, print, font, colour, folder and calculator dialogs on top
 * of Qt's standard dialogs, taking request structures and filling them in. A message box is built
 * from a set of button bits: buttons are added in the fixed kOrder order, and the default and
 * escape buttons are derived from the request with fallbacks. Free helpers such as qtFilters,
 * fitMessageText, fontDialogStart and fontDialogResult translate between the request conventions
 * and Qt's. defaultDialogs hands out one shared QtDialogs instance.
 */
#include "toolbox/ui/dialogs.h"

#include "toolbox/ui/calculator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTextLayout>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace toolbox::ui {

namespace {

// The order in which message buttons appear, whatever the order of the bits in the set.
constexpr MsgDlgBtn kOrder[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore,
                                mbAll, mbNoToAll, mbYesToAll, mbHelp};

QMessageBox::ButtonRole roleOf(MsgDlgBtn b)
{
    // Buttons not listed here, such as Retry and Ignore, get ActionRole.
    switch (b) {
    case mbYes: case mbYesToAll: case mbAll: return QMessageBox::YesRole;
    case mbNo: case mbNoToAll: return QMessageBox::NoRole;
    case mbOK: return QMessageBox::AcceptRole;
    case mbCancel: case mbAbort: return QMessageBox::RejectRole;
    case mbHelp: return QMessageBox::HelpRole;
    default: return QMessageBox::ActionRole;
    }
}

} // namespace

ModalResult resultOf(MsgDlgBtn button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrHelp;
    default: return mrNone;
    }
}

QList<MsgDlgBtn> buttonsInOrder(MsgDlgButtons buttons)
{
    QList<MsgDlgBtn> out;
    for (MsgDlgBtn b : kOrder)
        if (buttons & b)
            out.append(b);
    return out;
}

QString buttonCaption(MsgDlgBtn button)
{
    switch (button) {
    case mbYes: return QStringLiteral("&Yes");
    case mbNo: return QStringLiteral("&No");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("Cancel");
    case mbAbort: return QStringLiteral("&Abort");
    case mbRetry: return QStringLiteral("&Retry");
    case mbIgnore: return QStringLiteral("&Ignore");
    case mbAll: return QStringLiteral("&All");
    case mbNoToAll: return QStringLiteral("N&o to All");
    case mbYesToAll: return QStringLiteral("Yes to &All");
    case mbHelp: return QStringLiteral("&Help");
    default: return QString();
    }
}

QString defaultCaption(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return QStringLiteral("Warning");
    case MsgDlgType::Error: return QStringLiteral("Error");
    case MsgDlgType::Information: return QStringLiteral("Information");
    case MsgDlgType::Confirmation: return QStringLiteral("Confirm");
    case MsgDlgType::Custom: return QApplication::applicationDisplayName();
    }
    return QString();
}

// Escape yields the requested escape button if one is set, or else the first of Cancel, No and OK
// in the set. With none of them, mrCancel is returned even though no button gives it.
ModalResult escapeResult(const MessageRequest &request)
{
    if (request.escapeButton != mbNone)
        return resultOf(request.escapeButton);
    if (request.buttons & mbCancel)
        return mrCancel;
    if (request.buttons & mbNo)
        return mrNo;
    if (request.buttons & mbOK)
        return mrOk;
    return mrCancel;
}

MsgDlgBtn effectiveDefault(const MessageRequest &request)
{
    // The requested default counts only if it is among the buttons. Otherwise the first button in
    // kOrder is used: Yes|No|Cancel with default OK gives Yes.
    if (request.defaultButton != mbNone && (request.buttons & request.defaultButton))
        return request.defaultButton;
    const auto order = buttonsInOrder(request.buttons);
    return order.isEmpty() ? mbNone : order.first();
}

// Turns "desc|patterns|desc|patterns" into Qt name filters: "Text files|*.txt;*.log|All|*.*" gives
// "Text files (*.txt *.log)" and "All (*.*)". A trailing description without patterns is dropped.
QStringList qtFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses; keep a description that has them already.
        if (!desc.contains(QLatin1Char('(')))
            desc += QStringLiteral(" (") + patterns + QLatin1Char(')');
        else
            desc = desc.left(desc.indexOf(QLatin1Char('('))).trimmed() + QStringLiteral(" (") + patterns + QLatin1Char(')');
        // A description that already has parentheses keeps only the text before them, so "Text
        // (*.txt)" with the patterns *.txt;*.md becomes "Text (*.txt *.md)".
        out.append(desc);
    }
    return out;
}

ModalResult Dialogs::message(QWidget *parent, const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                             const QString &caption)
{
    // Only text, type, buttons and caption are set; every other field keeps the MessageRequest
    // default.
    MessageRequest r;
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    r.caption = caption;
    return messageBox(parent, r);
}

namespace {

// The lines a label shows for `text` at `width` pixels: each line end of the
// text is kept, and words wrap as a label wraps them.
QStringList wrappedLines(const QString &text, const QFont &font, int width)
{
    QStringList out;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        const int first = int(out.size());
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        // An empty paragraph creates no text line, but it must still show as a blank line.
        if (int(out.size()) == first)
            out << QString();
        // The space a line was broken at is not part of what it shows.
        for (int i = first; i + 1 < int(out.size()); ++i)
            while (out[i].endsWith(QLatin1Char(' ')))
                out[i].chop(1);
    }
    return out;
}

int widestLine(const QStringList &lines, const QFontMetrics &metrics)
{
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

void fitMessageText(QMessageBox &box, int maxBoxWidth)
{
    // QMessageBox wraps beyond a fixed 500 pixels and then makes the box only
    // as wide as that, whatever the screen: a one-sentence question loses its
    // last word to a line of its own. The text is broken here instead, and
    // the label is kept at least as wide as its widest line, so the box never
    // wraps it again.
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label || !box.layout())
        return;
    const QFontMetrics metrics(label->font());
    // What the box takes beside its text: icon, spacing and margins.
    constexpr int probe = 4000;
    label->setMinimumWidth(probe);
    const int besideText = box.layout()->totalMinimumSize().width() - probe;
    // Leaves at least ten average characters of room even on a narrow screen. For example, a
    // 960-pixel limit with 100 pixels beside the text leaves 860.
    const int room = std::max(metrics.averageCharWidth() * 10, maxBoxWidth - besideText);

    const QString text = label->text();
    QStringList lines = wrappedLines(text, label->font(), room);
    // The narrowest width that needs no more lines gives even lines.
    int lo = 1, hi = room;
    // Binary search over widths 1..room. A width is kept when it needs no more lines than room
    // does, so hi ends at the narrowest such width; a sentence that needs 2 lines at 860 pixels is
    // then split into two lines of about equal length.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (wrappedLines(text, label->font(), mid).size() <= lines.size())
            hi = mid;
        else
            lo = mid + 1;
    }
    lines = wrappedLines(text, label->font(), hi);
    // The text now carries its own line breaks, and the minimum width set next also replaces the
    // probe width.
    box.setText(lines.join(QLatin1Char('\n')));
    // A pixel to spare: the label lays the lines out with the same font.
    label->setMinimumWidth(widestLine(lines, metrics) + 1);
}

ModalResult QtDialogs::messageBox(QWidget *parent, const MessageRequest &request)
{
    QMessageBox box(parent);
    box.setWindowTitle(request.caption.isEmpty() ? defaultCaption(request.type) : request.caption);
    // Messages are text: a path with "<" in it must not turn into markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    switch (request.type) {
    case MsgDlgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgDlgType::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgDlgType::Information: box.setIcon(QMessageBox::Information); break;
    case MsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MsgDlgType::Custom: box.setIcon(QMessageBox::NoIcon); break;
    }
    QList<QPair<QAbstractButton *, MsgDlgBtn>> made;
    const MsgDlgBtn def = effectiveDefault(request);
    const ModalResult esc = escapeResult(request);
    for (MsgDlgBtn b : buttonsInOrder(request.buttons)) {
        // A caption in request.buttonCaptions replaces the standard one for that button.
        QPushButton *button = box.addButton(request.buttonCaptions.value(b, buttonCaption(b)), roleOf(b));
        made.append({button, b});
        if (b == def)
            box.setDefaultButton(button);
        // resultOf differs for every button, so at most one button becomes the escape button, and
        // none does if esc names a result that no button gives.
        if (resultOf(b) == esc)
            box.setEscapeButton(button);
    }
    // The text is fitted to half the available width of the parent's screen, or of the primary
    // screen when there is no parent. With no screen, Qt's own wrapping stays.
    if (QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        fitMessageText(box, screen->availableGeometry().width() / 2);
    box.exec();
    // A box closed without a click on one of the buttons made here returns the escape result.
    for (const auto &[button, b] : made)
        if (box.clickedButton() == button)
            return resultOf(b);
    return esc;
}

bool Dialogs::inputBox(QWidget *parent, InputRequest &request)
{
    QString value = request.value;
    if (!inputQuery(parent, request.caption, request.prompt, value))
        return false;
    // A maxLength of zero or less means no limit; longer input is cut, not refused.
    request.value = request.maxLength > 0 ? value.left(request.maxLength) : value;
    return true;
}

bool QtDialogs::inputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    // value changes only when the user confirms.
    if (ok)
        value = text;
    return ok;
}

static bool runFileDialog(QWidget *parent, FileDialogRequest &request, bool save)
{
    QFileDialog dialog(parent, request.title, request.initialDir);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save takes any name. Open takes several existing files, one existing file or any name,
    // chosen first by allowMultiSelect and then by fileMustExist.
    dialog.setFileMode(save ? QFileDialog::AnyFile
                            : (request.allowMultiSelect ? QFileDialog::ExistingFiles
                                                        : (request.fileMustExist ? QFileDialog::ExistingFile
                                                                                 : QFileDialog::AnyFile)));
    const QStringList filters = qtFilters(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex is 1-based and clamped: with 3 filters, 0 selects the first and 5 the third.
        const int index = qBound(1, request.filterIndex, int(filters.size())) - 1;
        dialog.selectNameFilter(filters[index]);
    }
    if (!request.defaultExt.isEmpty())
        dialog.setDefaultSuffix(request.defaultExt);
    if (!request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    request.files = dialog.selectedFiles();
    request.fileName = request.files.first();
    // Back to a 1-based index; a filter not in the list makes indexOf return -1, which is turned
    // into 1 below.
    request.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (request.filterIndex < 1)
        request.filterIndex = 1;
    return true;
}

bool QtDialogs::openFile(QWidget *parent, FileDialogRequest &request)
{
    return runFileDialog(parent, request, false);
}

bool QtDialogs::saveFile(QWidget *parent, FileDialogRequest &request)
{
    return runFileDialog(parent, request, true);
}

bool QtDialogs::print(QWidget *parent, PrintRequest &request)
{
    // Without a printer there is nothing to set up, so the call fails without showing anything.
    if (!request.printer)
        return false;
    // The warning is shown from a temporary QtDialogs, and the call then reports failure.
    if (request.warnNoPrinter && QPrinterInfo::availablePrinterNames().isEmpty()) {
        MessageRequest warning;
        warning.caption = QStringLiteral("Print");
        warning.text = QStringLiteral("No printers are installed.");
        warning.type = MsgDlgType::Warning;
        QtDialogs().messageBox(parent, warning);
        return false;
    }
    // Copies are set before the dialog opens so that it shows them, and all results are read back
    // from the printer after OK.
    request.printer->setCopyCount(request.copies);
    QPrintDialog dialog(request.printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, request.offerPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, request.offerPrintToFile);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.copies = request.printer->copyCount();
    request.fromPage = request.printer->fromPage();
    request.toPage = request.printer->toPage();
    request.selectionOnly = request.printer->printRange() == QPrinter::Selection;
    return true;
}

namespace {

// The size the font dialog shows for a font: whole points.
int shownPointSize(const QFont &font)
{
    // A pixel-sized font is converted to points through QFontInfo. Either way the size is rounded,
    // so 10.5 points shows as 11.
    return qRound(font.pixelSize() > 0 ? QFontInfo(font).pointSizeF() : font.pointSizeF());
}

// Slant and boldness of a named style ("Oblique" slants as "Italic" does).
bool styleIsSlanted(const QString &family, const QString &style)
{
    return QFontDatabase::font(family, style, 12).style() != QFont::StyleNormal;
}

bool styleIsBold(const QString &family, const QString &style)
{
    return QFontDatabase::font(family, style, 12).weight() >= QFont::DemiBold;
}

} // namespace

QFont fontDialogStart(const QFont &font)
{
    QFont f = font;
    const QString family = QFontInfo(font).family();
    // Of the styles with the font's slant and boldness, the one nearest its weight.
    QString best;
    int bestDistance = INT_MAX;
    // Only styles with the same slant and boldness are considered. Among them the smallest weight
    // difference wins, and on a tie the first one found wins; with no match the style name is left
    // unset.
    for (const QString &style : QFontDatabase::styles(family)) {
        if (styleIsSlanted(family, style) != font.italic() || styleIsBold(family, style) != font.bold())
            continue;
        const int distance = std::abs(QFontDatabase::font(family, style, 12).weight() - font.weight());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = style;
        }
    }
    if (!best.isEmpty())
        f.setStyleName(best);
    // The dialog works in points, so a pixel-sized font starts at the whole-point size it is shown
    // with.
    if (font.pixelSize() > 0)
        f.setPointSize(shownPointSize(font));
    return f;
}

QFont fontDialogResult(const QFont &original, const QFont &chosen)
{
    QFont r = original; // keeps the style hint and strategy
    r.setFamily(chosen.family());
    const QString style = chosen.styleName();
    // A named style decides bold and italic, because the style name is cleared below and would
    // otherwise be lost.
    const bool italic = style.isEmpty() ? chosen.italic() : styleIsSlanted(chosen.family(), style);
    const bool bold = style.isEmpty() ? chosen.bold() : styleIsBold(chosen.family(), style);
    r.setStyleName(QString());
    r.setBold(bold);
    r.setItalic(italic);
    r.setUnderline(chosen.underline());
    r.setStrikeOut(chosen.strikeOut());
    // The pixel size is kept only when the user leaves the size at the whole-point value it was
    // shown with. A pixel font shown as 12 stays pixel-sized if 12 comes back, while 12.5 or 13
    // sets a point size.
    const bool sameSize = qRound(chosen.pointSizeF()) == shownPointSize(original) &&
                          std::abs(chosen.pointSizeF() - qRound(chosen.pointSizeF())) < 0.01;
    if (!(original.pixelSize() > 0 && sameSize))
        r.setPointSizeF(chosen.pointSizeF());
    return r;
}

bool QtDialogs::selectFont(QWidget *parent, QFont &font)
{
    bool ok = false;
    // font is replaced only on OK, and then by the merged result rather than by the dialog's font
    // as it stands.
    const QFont chosen = QFontDialog::getFont(&ok, fontDialogStart(font), parent);
    if (ok)
        font = fontDialogResult(font, chosen);
    return ok;
}

bool QtDialogs::selectColor(QWidget *parent, QColor &color)
{
    const QColor chosen = QColorDialog::getColor(color, parent);
    // An invalid colour means the dialog was cancelled, and color is left unchanged.
    if (!chosen.isValid())
        return false;
    color = chosen;
    return true;
}

bool QtDialogs::browseFolder(QWidget *parent, const QString &caption, QString &folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, caption, folder);
    // An empty path means the dialog was cancelled, and folder keeps its value.
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

bool QtDialogs::calculate(QWidget *parent, CalculatorRequest &request)
{
    CalculatorDialog dialog(parent);
    dialog.setWindowTitle(request.title);
    // setValue also clears the engine. The result is read only after OK, and OK has already
    // applied any pending operation.
    dialog.setValue(request.value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.value = dialog.value();
    return true;
}

Dialogs &defaultDialogs()
{
    // A single QtDialogs, created on the first call and shared by every caller.
    static QtDialogs dialogs;
    return dialogs;
}

} // namespace toolbox::ui
