#pragma once
// The find bar of the log and of the journal: a text or hex bytes, case, the port and kind
// filters, a switch that shows only the matching rows, next and previous, and the count of
// matches. It only gathers what the user set; the panel that owns it searches.

#include "log/logsearch.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace quellmar {

class LogFindBar final : public QWidget
{
    Q_OBJECT
public:
    explicit LogFindBar(QWidget* parent = nullptr);

    LogSearchSettings settings() const;
    bool filterOnly() const;
    void setFilterOnly(bool on);

    // "12 件", or the reason the search cannot run.
    void setCount(qint64 count);
    void setProblem(const QString& problem);
    QString countText() const;

    QLineEdit* textEdit() const { return m_text; }
    QComboBox* modeBox() const { return m_mode; }
    QCheckBox* caseBox() const { return m_case; }
    QComboBox* portBox() const { return m_port; }
    QCheckBox* kindBox(int kind) const { return m_kinds[std::size_t(kind)]; }
    QCheckBox* filterBox() const { return m_filter; }
    QAction* nextAction() const { return m_next; }
    QAction* previousAction() const { return m_previous; }
    QAction* closeAction() const { return m_close; }

    // Shows the bar and puts the caret into the text with the text selected.
    void open();

signals:
    void settingsChanged();
    void filterToggled(bool on);
    void nextRequested();
    void previousRequested();
    // Escape or the close button: the bar is hidden now.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_text;
    QComboBox* m_mode;
    QCheckBox* m_case;
    QComboBox* m_port;
    std::array<QCheckBox*, 3> m_kinds{};
    QCheckBox* m_filter;
    QLabel* m_count;
    QAction* m_next;
    QAction* m_previous;
    QAction* m_close;
};

} // namespace quellmar
