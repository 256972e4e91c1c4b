/*
 * Builds the find bar's controls and turns each edit into settingsChanged, the filter switch into
 * filterToggled, and the arrow buttons, F3 keys and Return into next or previous requests.
 * settings() reads the controls when the owner asks, and setCount or setProblem write the count
 * label back; the bar itself never searches. Closing by button or Escape hides the bar before
 * closed is emitted.
 */
#include "gui/log/logfindbar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace quellmar {

namespace {

// The button takes its accessible name from the action's tooltip, since it shows only a symbol.
QToolButton* buttonFor(QAction* action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setAccessibleName(action->toolTip());
    return button;
}

} // namespace

LogFindBar::LogFindBar(QWidget* parent)
    : QWidget(parent), m_text(new QLineEdit(this)), m_mode(new QComboBox(this)),
      m_case(new QCheckBox(tr("大文字と小文字を区別"), this)), m_port(new QComboBox(this)),
      m_filter(new QCheckBox(tr("一致した行のみ表示"), this)), m_count(new QLabel(this)),
      m_next(new QAction(tr("次を検索"), this)), m_previous(new QAction(tr("前を検索"), this)),
      m_close(new QAction(tr("閉じる"), this))
{
    setObjectName(QStringLiteral("logFindBar"));
    setAccessibleName(tr("ログの検索"));
    m_text->setObjectName(QStringLiteral("findText"));
    m_text->setAccessibleName(tr("検索する文字列"));
    m_text->setPlaceholderText(tr("検索"));
    m_text->setClearButtonEnabled(true);
    m_mode->addItems({tr("テキスト"), tr("16進")});
    m_mode->setAccessibleName(tr("検索の種類"));
    m_mode->setToolTip(tr("16進: 返信ルールの受信パターンと同じ書き方 (2桁で1バイト、?? "
                          "は任意の1バイト、* は任意の長さ、\"文字列\"、4F/F0 はマスク)"));
    m_case->setAccessibleName(m_case->text());
    m_port->addItems({tr("両ポート"), tr("ポート1"), tr("ポート2")});
    m_port->setAccessibleName(tr("ポート"));
    // The boxes follow the index order of LogSearchSettings::kinds, which settings() copies index
    // by index; all of them start checked.
    const QString kindNames[] = {tr("イベント"), tr("送信"), tr("受信")};
    for (std::size_t kind = 0; kind < m_kinds.size(); ++kind) {
        m_kinds[kind] = new QCheckBox(kindNames[kind], this);
        m_kinds[kind]->setChecked(true);
        m_kinds[kind]->setAccessibleName(kindNames[kind]);
    }
    m_filter->setAccessibleName(m_filter->text());
    m_count->setAccessibleName(tr("一致した件数"));
    // The label is sized for a ten-digit count, so the layout does not shift as the number grows.
    m_count->setMinimumWidth(
        fontMetrics().horizontalAdvance(tr("%1 件").arg(QStringLiteral("0000000000"))));

    m_next->setShortcuts({QKeySequence(Qt::Key_F3)});
    m_next->setToolTip(tr("次を検索 (F3)"));
    m_next->setText(QStringLiteral("▼"));
    m_previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    m_previous->setToolTip(tr("前を検索 (Shift+F3)"));
    m_previous->setText(QStringLiteral("▲"));
    m_close->setToolTip(tr("検索を閉じる (Esc)"));
    m_close->setText(QStringLiteral("×"));
    // WindowShortcut lets F3 and Shift+F3 match in the whole window, not only while a bar control
    // has focus.
    for (QAction* action : {m_next, m_previous}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_mode);
    layout->addWidget(m_case);
    layout->addWidget(buttonFor(m_previous, this));
    layout->addWidget(buttonFor(m_next, this));
    layout->addWidget(m_count);
    layout->addWidget(m_port);
    for (QCheckBox* box : m_kinds)
        layout->addWidget(box);
    layout->addWidget(m_filter);
    layout->addWidget(buttonFor(m_close, this));

    // Every control that changes the search emits the same settingsChanged, so the owner needs one
    // handler to search again.
    const auto changed = [this] { emit settingsChanged(); };
    connect(m_text, &QLineEdit::textChanged, this, changed);
    connect(m_mode, &QComboBox::currentIndexChanged, this, changed);
    connect(m_case, &QCheckBox::toggled, this, changed);
    connect(m_port, &QComboBox::currentIndexChanged, this, changed);
    for (QCheckBox* box : m_kinds)
        connect(box, &QCheckBox::toggled, this, changed);
    connect(m_filter, &QCheckBox::toggled, this, &LogFindBar::filterToggled);
    connect(m_text, &QLineEdit::returnPressed, this, &LogFindBar::nextRequested);
    connect(m_next, &QAction::triggered, this, &LogFindBar::nextRequested);
    connect(m_previous, &QAction::triggered, this, &LogFindBar::previousRequested);
    connect(m_close, &QAction::triggered, this, [this] {
        hide();
        emit closed();
    });
    // Starts the label at a zero count.
    setCount(0);
}

LogSearchSettings LogFindBar::settings() const
{
    LogSearchSettings s;
    s.text = m_text->text();
    // Index 1 of the mode box is the hex entry.
    s.hex = m_mode->currentIndex() == 1;
    s.matchCase = m_case->isChecked();
    // The port index passes as is: 0 for the entry covering both ports, 1 and 2 for the single
    // ports.
    s.port = m_port->currentIndex();
    for (std::size_t kind = 0; kind < m_kinds.size(); ++kind)
        s.kinds[kind] = m_kinds[kind]->isChecked();
    return s;
}

bool LogFindBar::filterOnly() const
{
    return m_filter->isChecked();
}

void LogFindBar::setFilterOnly(bool on)
{
    m_filter->setChecked(on);
}

void LogFindBar::setCount(qint64 count)
{
    m_count->setText(tr("%1 件").arg(count));
    // Clears the tooltip left by setProblem, so an old reason does not stay on a valid count.
    m_count->setToolTip({});
}

void LogFindBar::setProblem(const QString& problem)
{
    // The label shows only a short error word, and the full reason sits in the tooltip.
    m_count->setText(tr("入力エラー"));
    m_count->setToolTip(problem);
}

QString LogFindBar::countText() const
{
    return m_count->text();
}

void LogFindBar::keyPressEvent(QKeyEvent* event)
{
    // Escape from any control of the bar that does not use it itself.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Triggering the close action hides the bar and emits closed, the same as the × button.
        m_close->trigger();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Selecting the old text lets a new search be typed straight over it.
void LogFindBar::open()
{
    show();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

} // namespace quellmar
