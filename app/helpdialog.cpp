#include "app/helpdialog.h"

#include "app/textdialoglayout.h"

#include <QTextEdit>

HelpDialog::HelpDialog(QWidget *parent, const QString &appName, const QString &text,
                       int minimumTextHeight)
    : QDialog(parent)
{
    setWindowTitle(appName + tr(" Help"));

    // Long lines wrap at the view's width (the view's default).
    auto *view = new QTextEdit;
    view->setReadOnly(true);
    view->setPlainText(text);
    view->setMinimumSize(280, minimumTextHeight);

    layOutTextDialog(this, view);
}

HelpDialog::~HelpDialog() = default;
