#pragma once
// The properties dialog: the search window's preferences, the menu shortcut
// and the file aliases. Created once after the search window and destroyed
// before it; it reads the "Aliases" section of the search window's settings
// file when created and writes it back when destroyed.
#include <QDialog>
#include <QTreeWidget>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTabWidget;

namespace toolbox::ui {
class THotKeyEdit;
class Dialogs;
} // namespace toolbox::ui

namespace trovix {

class TSourceExptForm;

// The alias list: report view, reordered by dragging one item onto another.
class TAliasListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TAliasListView(QWidget *parent = nullptr);
    // Moves the item at `source` by the drop rule onto the item at `target`.
    void MoveItem(int source, int target);
    // A name is being edited in place.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Takes the name being edited, as Enter would.
    void CommitEdit();

    // The dragged item's row, when the drag comes from this view.
    int DraggedRow(const QMimeData *data) const;

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

class TPropForm : public QDialog {
    Q_OBJECT
public:
    // Registers itself with the search window for its lifetime.
    TPropForm(QWidget *owner, TSourceExptForm &searchWindow);
    ~TPropForm() override;

    // The file masks of the first alias named `text` (case-insensitive),
    // else `text` itself.
    std::string ExpandAlias(const std::string &text) const;

    std::vector<std::string> AliasNames;
    std::vector<std::string> AliasSpecs;

    void LoadAliasView();
    void StoreAliasView();
    void OKBtnClick();
    void CancelBtnClick();
    void New1Click();
    void Edit1Click();
    void Delete1Click();

    // The hot key as a shortcut value (virtual key | 0x2000 Shift | 0x4000 Ctrl | 0x8000 Alt).
    uint16_t HotKey() const;
    void SetHotKey(uint16_t shortcut);

    QTabWidget *PageControl1 = nullptr;
    QWidget *tsPreferences = nullptr;
    QCheckBox *cbGetEditStr = nullptr;
    QCheckBox *cbExpandList = nullptr;
    QCheckBox *cbAutoUpdate = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *eDefExt = nullptr;
    QLabel *Label1 = nullptr;
    toolbox::ui::THotKeyEdit *HotKey1 = nullptr;
    QWidget *tsAliases = nullptr;
    TAliasListView *ListView1 = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *New1 = nullptr;
    QAction *Edit1 = nullptr;
    QAction *Delete1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CreateComponents();
    void SetTexts();
    void Connect();
    void FormCreate();
    void FormDestroy();
    QTreeWidgetItem *NewItem(const QString &name, const QString &spec) const;

    TSourceExptForm &SearchWindow;
};

} // namespace trovix
