#pragma once
// The data analysis dialog: the report of the bytes at the caret of one hex view, which
// follows the caret while the dialog is open; the analysed bytes are highlighted meanwhile.

#include <QDialog>
#include <QPointer>

class QPlainTextEdit;

namespace quellmar {

class HexEditView;

class DataAnalysisDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DataAnalysisDialog(HexEditView* view, QWidget* parent = nullptr);
    ~DataAnalysisDialog() override;

    HexEditView* view() const { return m_view; }
    QPlainTextEdit* report() const { return m_report; }
    // The report as built, lines ending with CR LF.
    const QString& reportText() const { return m_text; }

    // Opens the view's dialog (or raises the one already open) without blocking.
    static DataAnalysisDialog* open(HexEditView* view, QWidget* parent);

protected:
    void done(int result) override;

private:
    void analyse();
    void clearHighlight();

    QPointer<HexEditView> m_view;
    QPlainTextEdit* m_report;
    QString m_text;
};

} // namespace quellmar
