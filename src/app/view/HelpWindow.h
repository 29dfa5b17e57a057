#pragma once
// The help window: the program's HTML help file, opened at the topic of a context number
// (0 the contents, 40 "What", 50 "Where", 60 "When", 70 "Log"). A topic is the anchor
// "context-<number>" of the file; a number without an anchor opens the contents.
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace vantor {

// Reads a help file. False with a sentence for the user in `error` when the file is missing,
// cannot be read, is too large to be a help file, or is not an HTML document.
bool ReadHelpFile(const QString &path, QString *html, QString *error);

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    static QString AnchorOf(int context) { return QStringLiteral("context-%1").arg(context); }

    explicit HelpWindow(QWidget *parent = nullptr);

    // Shows the window with the help file at the context's topic. False with `error` set when
    // the file cannot be shown; the window is then left as it was (and not shown).
    bool open(const QString &path, int context, QString *error);

    QTextBrowser *browser() const { return m_browser; }
    // The path of the file shown ("" before the first open).
    const QString &path() const { return m_path; }

private:
    QTextBrowser *m_browser;
    QString m_path;
};

}  // namespace vantor
