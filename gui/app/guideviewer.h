#pragma once
// The user guide in a window of the program: a text browser over the guide's HTML, for a
// desktop where no browser can be launched. Links inside the guide stay in the window; links
// to other places go to the desktop.

#include <QWidget>

class QTextBrowser;

namespace quellmar {

class GuideViewer : public QWidget
{
    Q_OBJECT
public:
    explicit GuideViewer(QWidget* parent = nullptr);
    // Shows the page at `path` (a local HTML file); false when it cannot be read.
    bool showGuide(const QString& path);
    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};

} // namespace quellmar
