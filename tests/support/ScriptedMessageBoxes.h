#pragma once
// Message boxes that tests script: every box is recorded and answered from a queue.
#include "platform/MessageBoxes.h"

#include <QVector>

#include <functional>

namespace vantor {

// Records every box and answers from a queue (then with a fallback): for tests.
class ScriptedMessageBoxes final : public IMessageBoxes {
public:
    int show(const MessageBoxRequest &request) override
    {
        m_shown.push_back(request);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        if (m_fallback)
            return m_fallback(request);
        return DefaultAnswer(request.style);
    }
    void answerNext(int answer) { m_answers.push_back(answer); }
    void setFallback(std::function<int(const MessageBoxRequest &)> f) { m_fallback = std::move(f); }
    const QVector<MessageBoxRequest> &shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

private:
    QVector<MessageBoxRequest> m_shown;
    QVector<int> m_answers;
    std::function<int(const MessageBoxRequest &)> m_fallback;
};

}  // namespace vantor
