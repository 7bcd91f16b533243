#include "app/licencedialog.h"

#include "app/resources.h"
#include "app/textdialoglayout.h"

#include <QFile>
#include <QTextEdit>

namespace {
// A licence text as the program carries it among its resources.
QByteArray licenceResource(const char *name)
{
    QFile file(QStringLiteral(":/licences/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("licence text %s missing from the resources", name);
    return file.readAll();
}

const QString placeholder = QStringLiteral("{MYAPPNAME}");
const QByteArray separator = QByteArrayLiteral("-----------------------------------\n");
} // namespace

// The parameters are named apart from the members they fill.
LicenceDialog::LicenceDialog(QWidget *parent, const QString &applicationName,
                             bool withDecompressionLicence)
    : QDialog(parent), appName(applicationName), showDecompressionLicence(withDecompressionLicence)
{
    initResources();
    setWindowTitle(appName + tr(" Licence"));

    auto *view = new QTextEdit;
    view->setReadOnly(true);
    view->setWordWrapMode(QTextOption::NoWrap);
    view->setPlainText(licenceText());
    view->setMinimumSize(480, 300);

    layOutTextDialog(this, view);
}

LicenceDialog::~LicenceDialog() = default;

QString LicenceDialog::licenceText()
{
    QString text = tr(licenceResource("notice.txt").constData()).replace(placeholder, appName);
    if (showDecompressionLicence)
        text += tr(licenceResource("decompression.txt").constData()).replace(placeholder, appName);
    // The GPL is shown exactly as published: no replacement applies to it.
    text += tr((separator + licenceResource("gpl-2.txt")).constData());
    return text;
}
