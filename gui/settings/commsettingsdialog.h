#pragma once
// "通信設定": the communication settings dialog. It edits a copy of the current set; apply (and
// OK) stores the pages and hands the new set out. While a port runs (locked) its pages cannot
// be edited, say so, and apply leaves their fields alone; the other port's pages stay editable.
// A locked port's reply rules page still shows its rules and their hits, read-only.

#include "gui/settings/settingsdialog.h"

#include "settings/commsetpages.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quellmar {

class BasicPage;
class BehaviourPage;
class ConnectionPage;
class ExtensionPage;
class LogDisplayPage;
class ReplyRulesPage;

class CommSettingsDialog final : public SettingsDialog
{
    Q_OBJECT
public:
    CommSettingsDialog(const CommSet& current, const PortLocks& locked, int firstPage,
                       QWidget* parent = nullptr);
    // Both ports locked, or none.
    CommSettingsDialog(const CommSet& current, bool locked, int firstPage,
                       QWidget* parent = nullptr)
        : CommSettingsDialog(current, PortLocks{locked, locked}, firstPage, parent)
    {}

    void apply() override;
    // The set as the last apply left it.
    const CommSet& commSet() const { return m_set; }
    // Whether any port's pages are locked, or those of `port`.
    bool locked() const { return m_locked[0] || m_locked[1]; }
    bool locked(int port) const { return m_locked[std::size_t(port)]; }

    BasicPage* basicPage() const { return m_basic; }
    ConnectionPage* connectionPage(int port) const { return m_connection[std::size_t(port)]; }
    BehaviourPage* behaviourPage(int port) const { return m_behaviour[std::size_t(port)]; }
    ExtensionPage* extensionPage(int port) const { return m_extension[std::size_t(port)]; }
    ReplyRulesPage* replyRulesPage(int port) const { return m_replyRules[std::size_t(port)]; }
    LogDisplayPage* logDisplayPage() const { return m_logDisplay; }

    // How often each rule of the port answered in its run (by the rules' positions).
    void setRuleHits(int port, const std::vector<std::uint64_t>& hits);

signals:
    // After each apply: the new set, and whether the log display changed (the log is rebuilt).
    void applied(const quellmar::CommSet& set, bool displayChanged);

private:
    CommSet m_set;
    PortLocks m_locked;
    CommSettingsForms m_forms;
    BasicPage* m_basic;
    std::array<ConnectionPage*, kPortCount> m_connection{};
    std::array<BehaviourPage*, kPortCount> m_behaviour{};
    std::array<ExtensionPage*, kPortCount> m_extension{};
    std::array<ReplyRulesPage*, kPortCount> m_replyRules{};
    LogDisplayPage* m_logDisplay;
};

} // namespace quellmar
