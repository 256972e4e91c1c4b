/*
 * Builds the communication settings dialog from a copy of the given set. The forms are loaded once
 * from that copy, and each page is constructed on its own form. Apply has every page store its
 * controls into its form, folds the forms back into the set and emits applied. A locked port's
 * pages are added as not editable and carry a note. Its reply rules page is re-enabled but set
 * locked, so its rules and hits stay visible.
 */
#include "gui/settings/commsettingsdialog.h"

#include "gui/settings/commsettingspages.h"
#include "gui/settings/extensionpages.h"
#include "gui/settings/randomdialogs.h"
#include "gui/settings/replyrulespage.h"

#include <QTreeWidget>

namespace quellmar {

CommSettingsDialog::CommSettingsDialog(const CommSet& current, const PortLocks& locked,
                                       int firstPage, QWidget* parent)
    : SettingsDialog(tr("通信設定"), parent), m_set(current), m_locked(locked),
      m_forms(CommSettingsForms::load(current))
{
    m_basic = new BasicPage(m_forms.basic, this);
    for (int p = 0; p < kPortCount; ++p) {
        m_connection[std::size_t(p)] =
            new ConnectionPage(p, m_forms.connection[std::size_t(p)], this);
        m_behaviour[std::size_t(p)] = new BehaviourPage(p, m_forms.behaviour[std::size_t(p)], this);
        // The area editor opens the random-area dialog on the page's current areas. Cancelling
        // returns nullopt, so the page keeps the areas it had.
        m_behaviour[std::size_t(p)]->setAreaEditor(
            [](const ByteBuffer& areas, QWidget* parent) -> std::optional<ByteBuffer> {
                RandomSettingsDialog dialog(areas, parent);
                if (dialog.exec() != QDialog::Accepted) return std::nullopt;
                return dialog.areas();
            });
        m_extension[std::size_t(p)] = new ExtensionPage(p, m_forms.extension[std::size_t(p)], this);
        m_replyRules[std::size_t(p)] =
            new ReplyRulesPage(p, m_forms.replyRules[std::size_t(p)], this);
    }
    m_logDisplay = new LogDisplayPage(m_forms.logDisplay, this);

    // Port one's pages are editable only when locked[0] is false, and port two's only when
    // locked[1] is false.
    const bool editable1 = !locked[0];
    const bool editable2 = !locked[1];
    addPage(addGroup(tr("情報")), tr("基本情報"), m_basic);
    QTreeWidgetItem* connection = addGroup(tr("接続"));
    addPage(connection, tr("ポート１"), m_connection[0], editable1);
    addPage(connection, tr("ポート２"), m_connection[1], editable2);
    QTreeWidgetItem* behaviour = addGroup(tr("動作"));
    addPage(behaviour, tr("ポート１"), m_behaviour[0], editable1);
    addPage(behaviour, tr("ポート２"), m_behaviour[1], editable2);
    addPage(behaviour, tr("拡張(ポート１)"), m_extension[0], editable1);
    addPage(behaviour, tr("拡張(ポート２)"), m_extension[1], editable2);
    QTreeWidgetItem* rules = addGroup(tr("返信ルール"));
    addPage(rules, tr("ポート１"), m_replyRules[0], editable1);
    addPage(rules, tr("ポート２"), m_replyRules[1], editable2);
    addPage(addGroup(tr("その他")), tr("ログ"), m_logDisplay);
    // A running port's pages say why they cannot be edited.
    for (int p = 0; p < kPortCount; ++p) {
        if (!locked[std::size_t(p)]) continue;
        const QString note = tr("ポート%1は処理中のため変更できません。変更するにはポート%"
                                "1の処理を終了してください。")
                                 .arg(p == 0 ? tr("１") : tr("２"));
        // This assumes port two's page directly follows port one's in each group, as the addPage
        // order above lays them out. So page + 1 is port two's page of the same kind.
        for (const int page : {PageConnection1, PageBehaviour1, PageExtension1, PageReplyRules1})
            setPageNote(page + p, note);
        // The rules stay readable, with their hits; the page changes nothing.
        m_replyRules[std::size_t(p)]->setEnabled(true);
        m_replyRules[std::size_t(p)]->setLocked(true);
    }
    tree()->expandAll();
    // An out-of-range start page falls back to the first one, e.g. -1 or kCommSettingsPageCount
    // both show page 0.
    showPage(firstPage >= 0 && firstPage < kCommSettingsPageCount ? firstPage : 0);
    resize(760, 460);
}

void CommSettingsDialog::setRuleHits(int port, const std::vector<std::uint64_t>& hits)
{
    // A port outside 0 to kPortCount - 1 is ignored rather than indexing past the page array.
    if (port < 0 || port >= kPortCount) return;
    m_replyRules[std::size_t(port)]->setRuleHits(hits);
}

void CommSettingsDialog::apply()
{
    // Every page must store first, because applyCommSettings reads the forms the pages write into.
    // The locks are passed along with the forms.
    for (int i = 0; i < pageCount(); ++i)
        page(i)->StorePage();
    const bool displayChanged = applyCommSettings(m_set, m_forms, m_locked);
    emit applied(m_set, displayChanged);
}

} // namespace quellmar
