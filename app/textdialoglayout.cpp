#include "app/textdialoglayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

void layOutTextDialog(QDialog *dialog, QTextEdit *view)
{
    auto *ok = new QPushButton(QDialog::tr("OK"), dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::close);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(ok);
    buttonRow->addStretch();

    auto *layout = new QVBoxLayout;
    layout->addWidget(view);
    layout->addLayout(buttonRow);
    dialog->setLayout(layout);

    // Shown with show(), the dialog still keeps the main window from taking
    // input while it is open.
    dialog->setModal(true);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}
