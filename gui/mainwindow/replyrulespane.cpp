#include "gui/mainwindow/replyrulespane.h"

#include "settings/replyruletable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace quellmar {

ReplyRulesPane::ReplyRulesPane(QWidget* parent) : QWidget(parent)
{
    // The ports side by side: the pane shares the bottom of the window with the others.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    for (int port = 0; port < kPorts; ++port) {
        const QString title = port == 0 ? tr("ポート１") : tr("ポート２");
        auto* table = new ReplyRuleTable(this);
        table->setEditable(false);
        auto* view = new QTableView(this);
        view->setObjectName(QStringLiteral("replyRules%1").arg(port + 1));
        view->setAccessibleName(tr("返信ルール(%1)").arg(title));
        view->setModel(table);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setWordWrap(false);
        view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
        view->horizontalHeader()->setStretchLastSection(true);
        // The pane is narrow: what a rule is and how often it answered.
        for (int column : {ReplyRuleTable::ColumnHow, ReplyRuleTable::ColumnTarget,
                           ReplyRuleTable::ColumnDelay, ReplyRuleTable::ColumnTrigger})
            view->setColumnHidden(column, true);
        view->setColumnWidth(ReplyRuleTable::ColumnEnabled, 40);
        // The counts first after the name, so they stay in sight in a narrow pane.
        view->horizontalHeader()->moveSection(ReplyRuleTable::ColumnHits,
                                              ReplyRuleTable::ColumnMatch);
        view->setMinimumHeight(view->fontMetrics().height() * 3);
        connect(view, &QTableView::activated, this, [this, port] { emit editRequested(port); });
        auto* label = new QLabel(title, this);
        label->setBuddy(view);
        auto* column = new QVBoxLayout;
        column->addWidget(label);
        column->addWidget(view, 1);
        layout->addLayout(column, 1);
        m_tables[std::size_t(port)] = table;
        m_views[std::size_t(port)] = view;
    }
}

void ReplyRulesPane::showRules(int port, const std::vector<ReplyRule>& rules)
{
    if (port < 0 || port >= kPorts) return;
    // The same rules keep their counts (a set applied while nothing changed in them).
    if (m_tables[std::size_t(port)]->rules() == rules) return;
    m_tables[std::size_t(port)]->setRules(rules);
}

void ReplyRulesPane::setRuleHits(int port, const std::vector<std::uint64_t>& hits)
{
    if (port < 0 || port >= kPorts) return;
    m_tables[std::size_t(port)]->setHits(hits);
}

} // namespace quellmar
