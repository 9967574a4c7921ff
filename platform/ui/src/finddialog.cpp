/*
 * Builds a modeless Find dialog whose search text, direction and the whole-word and match-case
 * options are read and written together as a FindOptions value. The constructor lays out the text
 * field, the two check boxes, the Up/Down group and the Find Next and Cancel buttons. It sends
 * Find Next clicks to find and Cancel clicks to reject. execute shows the dialog again and puts
 * focus on the search text.
 */
#include "toolbox/ui/finddialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace toolbox::ui {

FindDialog::FindDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Find"));
    // Modeless, so the window being searched stays usable while the dialog is open.
    setModal(false);
    setSizeGripEnabled(false);

    auto *label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    m_text = new QLineEdit(this);
    label->setBuddy(m_text);
    m_wholeWord = new QCheckBox(QStringLiteral("&Whole word"), this);
    m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    auto *direction = new QGroupBox(QStringLiteral("Direction"), this);
    m_up = new QRadioButton(QStringLiteral("&Up"), direction);
    m_down = new QRadioButton(QStringLiteral("&Down"), direction);
    // Down is the starting direction, so options() reports down as false only after the user picks
    // Up.
    m_down->setChecked(true);
    auto *dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(m_up);
    dirLayout->addWidget(m_down);

    m_findNext = new QPushButton(QStringLiteral("&Find Next"), this);
    m_findNext->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto *grid = new QGridLayout;
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_text, 0, 1, 1, 2);
    auto *checks = new QVBoxLayout;
    checks->addWidget(m_wholeWord);
    checks->addWidget(m_matchCase);
    checks->addStretch();
    grid->addLayout(checks, 1, 0, 1, 2);
    grid->addWidget(direction, 1, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_findNext);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto *top = new QHBoxLayout(this);
    top->addLayout(grid, 1);
    top->addLayout(buttons);

    // Find Next is enabled only while the search text is non-empty. The direct call below sets the
    // state for the empty field at start, because textChanged has not fired yet.
    auto enableFind = [this] { m_findNext->setEnabled(!m_text->text().isEmpty()); };
    connect(m_text, &QLineEdit::textChanged, this, enableFind);
    enableFind();
    connect(m_findNext, &QPushButton::clicked, this, &FindDialog::find);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

FindOptions FindDialog::options() const
{
    FindOptions o;
    o.text = m_text->text();
    o.down = m_down->isChecked();
    o.matchCase = m_matchCase->isChecked();
    o.wholeWord = m_wholeWord->isChecked();
    return o;
}

void FindDialog::setOptions(const FindOptions &o)
{
    m_text->setText(o.text);
    (o.down ? m_down : m_up)->setChecked(true);
    m_matchCase->setChecked(o.matchCase);
    m_wholeWord->setChecked(o.wholeWord);
}

QString FindDialog::findText() const { return m_text->text(); }
void FindDialog::setFindText(const QString &text) { m_text->setText(text); }

void FindDialog::execute()
{
    show();
    // raise and activateWindow bring an already open dialog to the front. Selecting all the text
    // lets new typing replace the previous search.
    raise();
    activateWindow();
    m_text->setFocus();
    m_text->selectAll();
}

} // namespace toolbox::ui
