#pragma once
// The display options dialog: foreground colours of the highlight classes, the
// text area's background colour and the text font, beside a highlighted
// sample. It works on copies; the editor changes only on OK.
#include "okcancl1.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace toolbox {
class TOOPHighlighter;
class THighlightInfo;
class TPlusMemo;
namespace ui {
class Dialogs;
class TColorComboBox;
} // namespace ui
} // namespace toolbox

namespace tessaro {

class TfrmDisplayDialog : public TOKBottomDlg {
    Q_OBJECT
public:
    TfrmDisplayDialog(toolbox::ui::Dialogs *dialogs, QWidget *parent = nullptr);
    ~TfrmDisplayDialog() override;

    QGroupBox *grpColors = nullptr;
    QLabel *lblAttributes = nullptr;
    QComboBox *cboAttributes = nullptr;
    QLabel *lblColors = nullptr;
    toolbox::ui::TColorComboBox *rxclcboColors = nullptr;
    QPushButton *btnFont = nullptr;
    toolbox::TPlusMemo *pmmoSampleText = nullptr;
    toolbox::TOOPHighlighter *oophlgtSample = nullptr;

    void cboAttributesChange();
    void rxclcboColorsChange(uint32_t color);
    void btnFontClick();

    // Copies of the editor's background colour, font and nine highlight classes.
    void LoadFrom(const toolbox::TPlusMemo &memo, toolbox::TOOPHighlighter &highlighter);
    // The dialog's values back to the editor, in the same order.
    void StoreTo(toolbox::TPlusMemo &memo, toolbox::TOOPHighlighter &highlighter) const;

    // The Display Options command: opens the dialog on copies of the editor's
    // settings and hands them back when it is closed with OK. True on OK.
    static bool Execute(QWidget *parent, toolbox::ui::Dialogs *dialogs, toolbox::TPlusMemo &memo,
                        toolbox::TOOPHighlighter &highlighter);

    // The sample lines.
    static const char *const kSampleText;

private:
    void FormCreate();
    // The colour value the selected entry edits; false for none selected.
    bool currentColor(uint32_t &color);
    toolbox::THighlightInfo *itemOf(int entry) const;
    void refreshSample();

    toolbox::ui::Dialogs *m_dialogs;
    std::unique_ptr<toolbox::TOOPHighlighter> m_highlighter;
};

} // namespace tessaro
