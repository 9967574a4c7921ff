#pragma once
// A toolbar whose buttons belong to named sections. Every button is bound to an
// action; which buttons sit on the bar, and in which order, is a layout the user
// changes in the customisation window by dragging buttons between a categorised
// list and the bar. The layout is kept in an INI section.
#include <QDialog>
#include <QToolBar>
#include <QToolButton>

#include <vector>

class QListWidget;

namespace toolbox {
class IniFile;
}

namespace toolbox::ui {

class SpeedBar;

// Splits a hint "tooltip|status text"; without "|" both parts are the whole text.
QString shortHint(const QString &hint);
QString longHint(const QString &hint);

class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    SpeedButton(SpeedBar *bar, const QString &name, QAction *action, const QString &hint);
    const QString &name() const { return m_name; }
    QAction *action() const { return m_action; }
    void sync();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SpeedBar *m_bar;
    QString m_name;
    QAction *m_action;
    QString m_hint;
    QPoint m_pressPos;
};

class SpeedBar : public QToolBar {
    Q_OBJECT
public:
    static const char *mimeType();

    explicit SpeedBar(const QString &title, QWidget *parent = nullptr);

    int addSection(const QString &caption);
    QStringList sections() const;
    // hint: "tooltip|status" of the button itself; empty takes the action's.
    void addItem(int section, const QString &name, QAction *action, const QString &hint = QString());
    QStringList sectionItems(int section) const;
    QAction *itemAction(const QString &name) const;
    int itemSection(const QString &name) const;

    // Names of the buttons on the bar, left to right.
    QStringList buttonLayout() const { return m_onBar; }
    void setButtonLayout(const QStringList &names);
    void insertButton(const QString &name, int index); // moves it when already on the bar
    void removeButton(const QString &name);
    SpeedButton *button(const QString &name) const;

    bool flatButtons() const { return m_flat; }
    void setFlatButtons(bool flat);

    // "Count" and "Item_%d" = button name, in bar order.
    void saveLayout(IniFile &ini, const std::string &section) const;
    void loadLayout(const IniFile &ini, const std::string &section);

    // Opens the customisation window (modeless, so buttons can be dragged onto this bar).
    QDialog *customize();
    bool customizing() const { return m_customizing; }

Q_SIGNALS:
    void layoutChanged();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class SpeedButton;
    struct Item {
        QString name;
        int section;
        QAction *action;
        QString hint;
    };
    const Item *find(const QString &name) const;
    void rebuild();
    int dropIndex(const QPoint &pos) const;

    QStringList m_sections;
    std::vector<Item> m_items;
    QStringList m_onBar;
    std::vector<SpeedButton *> m_buttons;
    bool m_flat = false;
    bool m_customizing = false;
    QDialog *m_customizeDialog = nullptr;
};

// The customisation window: sections on the left, their buttons on the right.
class SpeedBarCustomizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit SpeedBarCustomizeDialog(SpeedBar *bar);
    QListWidget *sectionList() const { return m_sections; }
    QListWidget *buttonList() const { return m_buttons; }
    void showSection(int section);

private:
    SpeedBar *m_bar;
    QListWidget *m_sections;
    QListWidget *m_buttons;
};

} // namespace toolbox::ui
