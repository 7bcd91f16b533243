#ifndef ORVINDEL_APP_LICENCEDIALOG_H
#define ORVINDEL_APP_LICENCEDIALOG_H

#include <QDialog>

// The program's licence: its own notice, optionally the notice and licence of
// the decompression code it builds on, and the GNU GPL version 2. Lines are
// never wrapped. Modal while shown; closing only hides it.
class LicenceDialog : public QDialog
{
public:
    LicenceDialog(QWidget *parent, const QString &appName, bool showDecompressionLicence);
    ~LicenceDialog() override;

private:
    // The notices with "{MYAPPNAME}" replaced by appName, then the GPL as it is.
    QString licenceText();

    QString appName;               // window title and placeholder replacement
    bool showDecompressionLicence; // include the decompression code's notice
};

#endif
