#ifndef ORVINDEL_APP_ABOUTDIALOG_H
#define ORVINDEL_APP_ABOUTDIALOG_H

#include <QDialog>

// The program's name and version, an authorship line and a description beside
// the window icon of the parent. Fixed in size; run with exec(), which makes it
// modal while it is open.
class AboutDialog : public QDialog
{
public:
    // parent must not be null: its window icon is shown. credits is rich text,
    // so angle brackets and ampersands in it are written as HTML entities.
    AboutDialog(QWidget *parent, const QString &name, const QString &version,
                const QString &credits, const QString &description);
    ~AboutDialog() override;
};

#endif
