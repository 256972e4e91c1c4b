#pragma once
// The COM information tool's window: a list of ports, an execute button and the report of the
// chosen port (tools/comreport.h). It opens the port only for the moment of the report and
// works beside the running ports. The port doctor runs on a thread of its own (it may take up to
// its probe limit), and the window goes on answering meanwhile.

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QThread;

namespace quellmar {

class ComInfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ComInfoDialog(QWidget* parent = nullptr);
    // Waits for a diagnosis that is still running (bounded by the doctor's probe limit).
    ~ComInfoDialog() override;

    // Makes the report of the chosen port and shows it in place of what the box held.
    void execute();
    // Examines the chosen port with the port doctor (tools/portdoctor.h) and shows its findings
    // once it is done (diagnosisShown); both buttons wait until then.
    void diagnose();
    bool isDiagnosing() const { return m_doctor != nullptr; }

signals:
    void diagnosisShown();

private:
    void showDiagnosis();

    QComboBox* m_ports = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_diagnose = nullptr;
    QPlainTextEdit* m_report = nullptr;
    QThread* m_doctor = nullptr; // the diagnosis under way
    QString m_diagnosis;         // its findings, written by it before it ends
};

} // namespace quellmar
