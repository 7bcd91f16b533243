#ifndef ORVINDEL_FILES_PATHTEXT_H
#define ORVINDEL_FILES_PATHTEXT_H

#include <QByteArray>
#include <QString>

// A path is the exact bytes the system knows it by; these turn it into text
// and back without losing a byte.

// A path as one line of text for messages: valid UTF-8 as it is, every other
// byte and every control character escaped (\xe9, \n, \x1b), backslashes
// doubled, so that no name can break a line or steer a terminal.
QString displayPath(const QByteArray &path);

// A text that a game file holds (a governor, a description, a map's name), for
// messages: its UTF-8 escaped as displayPath escapes a name, so that the file
// cannot steer a terminal through its own words either.
QString displayText(const QString &text);

// An argument as text that can be parsed like any other and turned back into
// its exact bytes: valid UTF-8 decodes as usual, every other byte b becomes the
// lone surrogate U+DC00 + b, which no valid UTF-8 decodes to.
QString argumentText(const QByteArray &argument);
// The exact bytes back from argumentText's text.
QByteArray argumentBytes(const QString &text);

#endif
