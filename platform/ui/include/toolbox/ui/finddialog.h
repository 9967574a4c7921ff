#pragma once
// The modeless find dialog: search text, direction, "Match case", "Whole word",
// and a Find Next button that raises find(). The dialog keeps its text and
// options while it lives; the owner decides what a search does.
#include <QDialog>

class QLineEdit;
class QCheckBox;
class QRadioButton;
class QPushButton;

namespace toolbox::ui {

struct FindOptions {
    QString text;
    bool down = true;
    bool matchCase = false;
    bool wholeWord = false;
};

class FindDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindDialog(QWidget *parent = nullptr);

    FindOptions options() const;
    void setOptions(const FindOptions &options);
    QString findText() const;
    void setFindText(const QString &text);

    // Shows the dialog (modeless) and brings it to the front.
    void execute();

    QLineEdit *textEdit() const { return m_text; }
    QCheckBox *matchCaseBox() const { return m_matchCase; }
    QCheckBox *wholeWordBox() const { return m_wholeWord; }
    QRadioButton *upButton() const { return m_up; }
    QRadioButton *downButton() const { return m_down; }
    QPushButton *findNextButton() const { return m_findNext; }

Q_SIGNALS:
    void find();

private:
    QLineEdit *m_text;
    QCheckBox *m_wholeWord;
    QCheckBox *m_matchCase;
    QRadioButton *m_up;
    QRadioButton *m_down;
    QPushButton *m_findNext;
};

} // namespace toolbox::ui
