// Shows a Pascal file in the memo with its gutter, highlighted by the Object
// Pascal highlighter: memo_demo [file.pas [font family]]
#include "toolbox/memo/plusgutter.h"
#include "toolbox/memo/plusmemo.h"

#ifdef MEMO_DEMO_OOP
#include "toolbox/highlight/oophilit.h"
#else
#include "testhighlighter.h"
#endif

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QTimer>

using namespace toolbox;

static const char *kSample =
    "unit Demo;\r\n\r\n{ A small unit to show the memo. }\r\ninterface\r\n\r\nuses SysUtils, Classes;\r\n\r\n"
    "type\r\n  TShape = class(TObject)\r\n  private\r\n    FName: string;\r\n  public\r\n"
    "    constructor Create(const AName: string);\r\n    function Area: Double; virtual; abstract;\r\n"
    "  end;\r\n\r\nimplementation\r\n\r\n{$R *.RES}\r\n\r\nconstructor TShape.Create(const AName: string);\r\n"
    "begin\r\n  inherited Create;\r\n  FName := AName; // remember the name\r\nend;\r\n\r\n"
    "function Twice(X: Integer): Integer; assembler;\r\nasm\r\n  mov eax, X\r\n  add eax, eax  { double it }\r\nend;\r\n\r\n"
    "procedure Show;\r\nvar\r\n  I: Integer;\r\nbegin\r\n  for I := 1 to $1F do\r\n"
    "    Writeln('It''s line ', I, (* of *) ' of a long line that the memo wraps at a word boundary because it does not fit');\r\n"
    "end;\r\n\r\nend.\r\n";

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    // The layout is parented to w, so it and the two widgets added to it are owned by w and go
    // with it when main returns.
    auto *lay = new QHBoxLayout(&w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *gutter = new TPlusGutter;
    auto *memo = new TPlusMemo;
    // Only the gutter has a fixed width, so the memo takes the rest of the window's width.
    gutter->setFixedWidth(41);
    gutter->setMemo(memo);
    lay->addWidget(gutter);
    lay->addWidget(memo);

    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A second argument names a font family instead of the system's fixed font; the pixel size
    // below applies in both cases, so the text is always 13 px.
    if (argc > 2)
        f = QFont(QString::fromLocal8Bit(argv[2]));
    f.setPixelSize(13);
    memo->setFont(f);
    gutter->setFont(f);
    memo->setCaretWidth(2);
    memo->setOptions(pmoWrapCaret | pmoInsertKeyActive | pmoWideOverwriteCaret | pmoLargeWordSelect |
                     pmoAutoScrollBars | pmoBackIndent | pmoDiscardTrailingSpaces | pmoAutoIndent);
#ifdef MEMO_DEMO_OOP
    TOOPHighlighter hl;
    hl.LoadEditorDesign();
#else
    // The highlighter is a local that lives until main returns, so it outlasts the event loop in
    // which the memo uses it through the pointer given below.
    testing::TestHighlighter hl;
#endif
    memo->setHighlighter(&hl);

    std::string bytes = kSample;
    // An empty first argument keeps the sample, so a font can be tried on it: memo_demo ""
    // "Family".
    if (argc > 1 && argv[1][0]) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        // If the file cannot be opened, bytes still holds the sample.
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray b = file.readAll();
            // The file's bytes are copied unchanged and go to the memo as they are, with no
            // decoding here.
            bytes.assign(b.constData(), size_t(b.size()));
        }
    }
    memo->loadFromBytes(bytes);
    w.resize(640, 600);
    w.show();
    w.activateWindow();
    memo->setFocus();
    // A selection over two lines, so that the screenshot shows one.
    memo->setSelection(485, 525);
    return app.exec();
}
