/*
 * Builds the whole dialog in the constructor: labels and a button go into a grid, and the filled
 * grid decides the window's fixed size.
 */
#include "app/aboutdialog.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

AboutDialog::AboutDialog(QWidget *parent, const QString &name, const QString &version,
                         const QString &credits, const QString &description)
    : QDialog(parent, Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::close);

    auto *icon = new QLabel;
    icon->setPixmap(parent->windowIcon().pixmap(32, 32, QIcon::Normal, QIcon::Off));

    // Both values go in with one arg call, so a "%2" inside the name stays as it is and is not
    // replaced by the version.
    auto *heading = new QLabel(
        QStringLiteral("<center><big><strong>%1 %2</strong></big></center>").arg(name, version));
    auto *creditsLabel = new QLabel(QStringLiteral("<center>%1</center>").arg(credits));
    auto *descriptionLabel = new QLabel(description);
    descriptionLabel->setTextFormat(Qt::PlainText);
    descriptionLabel->setWordWrap(false);

    auto *layout = new QGridLayout;
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(heading, 0, 1, 1, 1);
    layout->addWidget(creditsLabel, 1, 1, 1, 1);
    layout->addWidget(descriptionLabel, 2, 1, 1, 1);
    layout->addWidget(ok, 3, 0, 1, 2, Qt::AlignHCenter);
    // The labels were made without a parent; this makes the dialog their owner.
    setLayout(layout);

    setWindowTitle(tr("About %1").arg(name));
    // Comes after setLayout because the size hint is worked out from the layout.
    setFixedSize(sizeHint());
}

AboutDialog::~AboutDialog() = default;
