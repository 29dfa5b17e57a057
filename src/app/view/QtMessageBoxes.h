#pragma once
// Message boxes on the desktop: QMessageBox with the classic styles (icon, Yes/No, default
// button).
#include "platform/MessageBoxes.h"

namespace vantor {

class QtMessageBoxes final : public IMessageBoxes {
public:
    int show(const MessageBoxRequest &request) override;
};

}  // namespace vantor
