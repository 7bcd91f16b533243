#ifndef ORVINDEL_APP_HELPDIALOG_H
#define ORVINDEL_APP_HELPDIALOG_H

#include <QDialog>

// The help text in a scrollable, read-only view with an OK button below it.
// Modal while shown; closing only hides it, so it can be shown again.
class HelpDialog : public QDialog
{
public:
    HelpDialog(QWidget *parent, const QString &appName, const QString &text, int minimumTextHeight);
    ~HelpDialog() override;
};

#endif
