/*
 * Finishes the controls that member initialisers cannot set: the seven day boxes (Mon at index 1,
 * all checked), the tips, the read-only time and threshold boxes, and the timer's interval.
 */
#include "config/ScannerControls.h"

namespace vantor {

ScannerControls::ScannerControls(QObject *parent) : QObject(parent)
{
    static const char *const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int i = 1; i <= 7; ++i)
        chkDAYOFWEEK[i] = new CheckBox(QString::fromLatin1(kDays[i - 1]), 1, this);
    txtSTARTTIME.setTip(QStringLiteral(" Starting Time "));
    txtSTOPTIME.setTip(QStringLiteral(" Stopping Time "));
    txtSTARTTIME.setReadOnly(true);
    txtSTOPTIME.setReadOnly(true);
    txtTHRESHHOLD.setReadOnly(true);
    lblPROC.setTip(QStringLiteral(" Current CPU Average "));
    // 60000 ms, so the rotation timer ticks once a minute.
    tmrCHANGEDATABASES.setInterval(60000);
}

}  // namespace vantor
