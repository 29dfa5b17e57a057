#include "app/view/HelpWindow.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace vantor {

namespace {

// A help file is a few dozen kilobytes; anything far larger is not one, and reading it whole
// would only stall the window.
constexpr qint64 kMaxHelpBytes = 4 * 1024 * 1024;

bool LooksLikeHtml(const QString &text)
{
    // The document type or the html element near the start, after any comments or blanks.
    static const QRegularExpression start(QStringLiteral("^\\s*(<!--.*?-->\\s*)*<(!doctype\\s+html|html)[\\s>]"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    return start.match(text.left(8192)).hasMatch();
}

}  // namespace

bool ReadHelpFile(const QString &path, QString *html, QString *error)
{
    const QString name = QFileInfo(path).absoluteFilePath();
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("Cannot find the help file %1.").arg(name));
    if (!info.isFile())
        return fail(QStringLiteral("The help file %1 is not a file.").arg(name));
    if (info.size() > kMaxHelpBytes)
        return fail(QStringLiteral("The help file %1 is not an HTML document.").arg(name));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read the help file %1: %2.").arg(name, file.errorString()));
    const QByteArray bytes = file.read(kMaxHelpBytes + 1);
    QStringDecoder decode(QStringDecoder::Utf8);
    QString text = decode(bytes);
    // A page saved in an 8-bit encoding still reads, with its accented letters as Latin-1.
    if (decode.hasError())
        text = QString::fromLatin1(bytes);
    if (bytes.contains('\0') || !LooksLikeHtml(text))
        return fail(QStringLiteral("The help file %1 is not an HTML document.").arg(name));
    if (html)
        *html = text;
    return true;
}

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("frmHELP"));
    setWindowTitle(QStringLiteral("Vantor Help"));
    // The scanner lives on in the notification area when its last visible window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_browser->setObjectName(QStringLiteral("txtHELP"));
    m_browser->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 520);
}

bool HelpWindow::open(const QString &path, int context, QString *error)
{
    QString html;
    if (!ReadHelpFile(path, &html, error))
        return false;
    m_path = QFileInfo(path).absoluteFilePath();
    // Shown first, so that the page is laid out at the window's width before it is scrolled.
    show();
    raise();
    activateWindow();
    m_browser->setSearchPaths({QFileInfo(path).absolutePath()});
    m_browser->document()->setBaseUrl(QUrl::fromLocalFile(m_path));
    m_browser->setHtml(html);
    m_browser->scrollToAnchor(AnchorOf(context));
    return true;
}

}  // namespace vantor
