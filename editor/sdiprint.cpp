// The editor window's printing, display options and about box commands.
#include "sdimain.h"

#include "about.h"
#include "colorsel.h"

#include "toolbox/memo/plusmemoprinter.h"

#include <QAction>
#include <QPrinter>

namespace tessaro {

using toolbox::TPlusMemoPrinter;

void TfrmEditor::createPrinting()
{
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    pdlgEditor = m_printer.get();
    pmmopEditor = new TPlusMemoPrinter(this);
    pmmopEditor->setObjectName(QStringLiteral("pmmopEditor"));
    pmmopEditor->MemoToPrint = pmmoEditor;
    pmmopEditor->Printer = pdlgEditor;
    pmmopEditor->MarginLeft = 0.75;
    pmmopEditor->MarginRight = 0.5;
    pmmopEditor->MarginTop = 0.75;
    pmmopEditor->MarginBottom = 0.75;
    pmmopEditor->LineSpacing = -1.5;
    pmmopEditor->HeaderYPos = 0.4;
    pmmopEditor->FooterYPos = 0.4;
    pmmopEditor->HeaderAlign = toolbox::taCenter;
    pmmopEditor->FooterAlign = toolbox::taLeftJustify;
    pmmopEditor->PlainText = false;
    connect(pmmopEditor, &TPlusMemoPrinter::OnFormatPrint, this, &TfrmEditor::pmmopEditorFormatPrint);
    connect(pmmopEditor, &TPlusMemoPrinter::OnProgress, this, &TfrmEditor::pmmopEditorProgress);
}

void TfrmEditor::actFilePrintExecute()
{
    // A Print chosen while a job spools would start a job inside the job.
    if (pmmopEditor->Printing())
        return;
    toolbox::ui::PrintRequest request;
    request.printer = pdlgEditor;
    request.copies = 1;
    // The dialog warns when no printer is installed, offers no page range and
    // no printing to a file.
    request.warnNoPrinter = true;
    request.offerPageRange = false;
    request.offerPrintToFile = false;
    if (!m_dialogs->print(this, request))
        return;
    const int copies = std::max(1, request.copies);
    // Each copy is a job of its own; the printer must not repeat a job itself.
    pdlgEditor->setCopyCount(1);
    pmmopEditor->Header = CurrentFileName;
    pmmopEditor->Footer = QStringLiteral("Page {p}");
    PrintCancelled = false;
    for (int copy = 0; copy < copies && !PrintCancelled; ++copy)
        pmmopEditor->Print(copy == 0 ? TPlusMemoPrinter::Layout::Rebuild : TPlusMemoPrinter::Layout::Reuse);
}

void TfrmEditor::actCancelPrintExecute()
{
    pmmopEditor->Abort();
    PrintCancelled = true;
}

void TfrmEditor::pmmopEditorFormatPrint()
{
    setSimpleStatusText(QStringLiteral("Preparing text for printer.  Pleas wait..."));
}

void TfrmEditor::pmmopEditorProgress(int pageIndex, int pageCount)
{
    if (pageIndex == -1) {
        setSimpleStatusText(QString());
        actCancelPrint->setEnabled(false);
        return;
    }
    actCancelPrint->setEnabled(true);
    setSimpleStatusText(QStringLiteral("Printing ") + GroupThousands(QString::number(pageIndex + 1)) +
                        QStringLiteral(" of ") + GroupThousands(QString::number(pageCount)));
}

void TfrmEditor::actViewDisplayOptionsExecute()
{
    TfrmDisplayDialog::Execute(this, m_dialogs, *pmmoEditor, *oophltEditor);
}

void TfrmEditor::HelpAbout1Execute()
{
    TAboutBox::Execute(this);
}

} // namespace tessaro
