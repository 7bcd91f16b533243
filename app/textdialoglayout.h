#ifndef ORVINDEL_APP_TEXTDIALOGLAYOUT_H
#define ORVINDEL_APP_TEXTDIALOGLAYOUT_H

class QDialog;
class QTextEdit;

// The body shared by the help and licence dialogs: the text view on top, a
// centred default OK button that closes the dialog below it. The dialog becomes
// modal and loses the title bar's context-help button.
void layOutTextDialog(QDialog *dialog, QTextEdit *view);

#endif
