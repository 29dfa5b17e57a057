#pragma once
// Every message box of the scanner goes through this one interface: the window shows real boxes,
// headless runs print them and take the default button, tests answer them and record them.
#include <QString>
#include <QVector>
#include <functional>

namespace vantor {

// Styles and answers keep the classic message-box numbers, so call sites read as the
// behaviour they document (style 292 = Yes/No + question + second button default).
namespace mb {
enum Style : int {
    OkOnly = 0,
    YesNo = 4,
    Critical = 16,
    Question = 32,
    Exclamation = 48,
    Information = 64,
    DefaultButton2 = 256,
};
enum Answer : int { Ok = 1, Yes = 6, No = 7 };
}  // namespace mb

struct MessageBoxRequest {
    QString text;
    int style = mb::OkOnly;
    QString title;
};

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    // Shows the box and returns the answer (mb::Ok, mb::Yes or mb::No).
    virtual int show(const MessageBoxRequest &request) = 0;
    int show(const QString &text, int style, const QString &title) { return show({text, style, title}); }
};

// The answer a box gives when nobody is there to press a button: its default button.
int DefaultAnswer(int style);

// Writes each box to standard error as its title and text and answers with the default button.
class ConsoleMessageBoxes final : public IMessageBoxes {
public:
    int show(const MessageBoxRequest &request) override;
};

}  // namespace vantor
