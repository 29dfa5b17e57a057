/*
 * Shows a MessageBoxRequest as a modal QMessageBox that stays on top. The style bits pick the icon
 * and either Yes/No or a single OK button, and the return value is the mb code of the button
 * chosen.
 */
#include "app/view/QtMessageBoxes.h"

#include <QMessageBox>

namespace vantor {

int QtMessageBoxes::show(const MessageBoxRequest &request)
{
    QMessageBox box;
    box.setWindowTitle(request.title);
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(text);
    // Only the bits under 0x70 choose the icon; any value not listed leaves the box without one.
    switch (request.style & 0x70) {
    case mb::Critical: box.setIcon(QMessageBox::Critical); break;
    case mb::Question: box.setIcon(QMessageBox::Question); break;
    case mb::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case mb::Information: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A box shown while the main window is withdrawn must not end the program when it closes.
    box.setAttribute(Qt::WA_QuitOnClose, false);
    if ((request.style & 7) == mb::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // With DefaultButton2 set, Enter answers No; otherwise Yes is the default.
        box.setDefaultButton((request.style & mb::DefaultButton2) ? QMessageBox::No : QMessageBox::Yes);
        // Any result other than Yes counts as No, including a box closed without a choice.
        return box.exec() == QMessageBox::Yes ? mb::Yes : mb::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return mb::Ok;
}

}  // namespace vantor
