/*
 * Builds the modal Tab Stops dialog: a label and a spin box on one row, OK and Cancel on the row
 * below, laid out at a fixed size. The constructor sets no starting value, so the caller fills
 * rxsbnTabSpaces before showing the dialog and reads it back once the dialog is accepted.
 */
#include "tabstops.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tessaro {

TfrmTabStops::TfrmTabStops(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tab Stops"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *label = new QLabel(QStringLiteral("&Space(s) Between Tab Stops:"), this);
    rxsbnTabSpaces = new QSpinBox(this);
    rxsbnTabSpaces->setObjectName(QStringLiteral("rxsbnTabSpaces"));
    // The spin box clamps typed values into 1 to 20, so an accepted dialog always yields a value
    // in that range.
    rxsbnTabSpaces->setRange(1, 20);
    rxsbnTabSpaces->setAlignment(Qt::AlignRight);
    // The ampersand in the label text makes Alt+S move focus to the spin box through this buddy
    // link.
    label->setBuddy(rxsbnTabSpaces);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter presses OK and accepts the dialog; Escape rejects it through QDialog's own handling.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(rxsbnTabSpaces);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *top = new QVBoxLayout(this);
    top->addLayout(row);
    top->addLayout(buttons);
    // The dialog takes its layout's size hint and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace tessaro
