#pragma once
// Topics imported from another catalogue folder; pictures exported to files.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace glyra {

class TImportForm : public QDialog {
    Q_OBJECT
public:
    TImportForm(const QStringList &topicNames, int lang, QWidget *parent = nullptr);
    QListWidget *NewTopicListBox = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *SelectAllBtn = nullptr;
    QList<int> CheckedRows() const;
    void SetChecked(int row, bool checked);
    void SelectAll();
};

// Whether an item name may name a file inside the export folder: not empty,
// not "." or "..", and without a folder separator or a NUL.
bool IsPlainFileName(const std::string &name);

} // namespace glyra
