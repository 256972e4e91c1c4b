#pragma once
// The COM information tool's window: a list of ports, an execute button and the report of the
// chosen port (tools/comreport.h). It opens the port only for the moment of the report and
// works beside the running ports.

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace quellmar {

class ComInfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ComInfoDialog(QWidget* parent = nullptr);

    // Makes the report of the chosen port and shows it in place of what the box held.
    void execute();
    // Examines the chosen port with the port doctor (tools/portdoctor.h) and shows its findings.
    void diagnose();

private:
    QComboBox* m_ports = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_diagnose = nullptr;
    QPlainTextEdit* m_report = nullptr;
};

} // namespace quellmar
