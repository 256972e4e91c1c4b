#include "gui/app/guideviewer.h"

#include <QFileInfo>
#include <QPalette>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace quellmar {

GuideViewer::GuideViewer(QWidget* parent)
    : QWidget(parent, Qt::Window), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("guideViewer"));
    setWindowTitle(tr("ﾕｰｻﾞｰｶﾞｲﾄﾞ"));
    m_browser->setObjectName(QStringLiteral("guideBrowser"));
    m_browser->setAccessibleName(tr("ﾕｰｻﾞｰｶﾞｲﾄﾞ"));
    m_browser->setOpenExternalLinks(true);
    // The guide's style sheet gives its text a dark colour: the page is white, as in a browser,
    // also on a dark desktop, and its links are the usual blue rather than the desktop's link
    // colour, which a dark theme makes light.
    QPalette page = m_browser->palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, Qt::black);
    m_browser->setPalette(page);
    m_browser->document()->setDefaultStyleSheet(QStringLiteral("a { color: #0000ee; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(760, 620);
}

bool GuideViewer::showGuide(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) return false;
    m_browser->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("ﾕｰｻﾞｰｶﾞｲﾄﾞ") : title);
    show();
    raise();
    activateWindow();
    return true;
}

} // namespace quellmar
