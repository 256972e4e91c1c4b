/*
 * Builds the About box: the program icon, a version line, a read-only list of the Lua function
 * libraries, a link to the user guide, and OK and Help buttons. The dialog never opens the guide
 * itself; both the link and the Help button only emit helpRequested, and the caller decides how to
 * show it. libraryLines turns the libraries' own description into the list text.
 */
#include "gui/app/aboutdialog.h"

#include "script/functionlibs.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quellmar {

AboutDialog::AboutDialog(const QString& version, const LuaFunctionLibraries& libraries,
                         const QString& guide, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("Quellmar Version Infomation"));
    auto* picture = new QLabel(this);
    picture->setPixmap(QIcon(QStringLiteral(":/icons/quellmar.svg")).pixmap(64, 64));
    auto* versionLine = new QLabel(QStringLiteral("Quellmar Version ") + version, this);
    versionLine->setObjectName(QStringLiteral("versionLine"));
    auto* listCaption = new QLabel(tr("読み込んだDLL"), this);
    auto* list = new QPlainTextEdit(this);
    list->setObjectName(QStringLiteral("libraryList"));
    list->setReadOnly(true);
    list->setAccessibleName(tr("読み込んだDLL"));
    list->setPlainText(libraryLines(libraries));
    listCaption->setBuddy(list);
    // The label renders rich text, so the guide path is HTML-escaped; without a path a fixed
    // caption stands in.
    const QString address = guide.isEmpty() ? tr("ユーザーガイド") : guide.toHtmlEscaped();
    auto* guideLink = new QLabel(QStringLiteral("<a href=\"guide\">%1</a>").arg(address), this);
    guideLink->setObjectName(QStringLiteral("guideLink"));
    guideLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // linkActivated passes the href, which is dropped here: any click on the link asks for help.
    connect(guideLink, &QLabel::linkActivated, this, &AboutDialog::helpRequested);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* help = buttons->addButton(tr("ヘルプ..."), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("helpButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, &AboutDialog::helpRequested);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(versionLine);
    layout->addWidget(listCaption);
    layout->addWidget(list);
    layout->addWidget(guideLink);
    layout->addWidget(buttons);
    resize(520, 320);
}

QString AboutDialog::libraryLines(const LuaFunctionLibraries& libraries)
{
    QString lines = QString::fromStdString(libraries.describe());
    // describe() may end its lines with CRLF; keeping only LF gives one list line per library.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return lines;
}

} // namespace quellmar
