/*
 * Builds the tool window and runs two jobs on the port named in the editable list. execute makes
 * its report on the GUI thread. diagnose disables both buttons and runs the port doctor on a
 * QThread; showDiagnosis then shows its text, frees the thread and enables the buttons again.
 * m_doctor is non-null only while a diagnosis runs, which blocks a second one and tells the
 * destructor to wait.
 */
#include "gui/tools/cominfodialog.h"

#include "gui/tools/toolfont.h"
#include "tools/comreport.h"
#include "tools/portdoctor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace quellmar {

ComInfoDialog::ComInfoDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("COMツール"));
    setSizeGripEnabled(true);

    m_ports = new QComboBox(this);
    m_ports->setObjectName(QStringLiteral("portList"));
    m_ports->setAccessibleName(tr("ポート"));
    m_ports->setFont(toolFont());
    // A device that is not listed (a pseudo-terminal, a by-id link) can be typed in.
    m_ports->setEditable(true);
    m_ports->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& name : comToolPortNames())
        m_ports->addItem(QString::fromStdString(name));
    m_ports->setCurrentIndex(0);

    m_execute = new QPushButton(tr("実行"), this);
    m_execute->setObjectName(QStringLiteral("executeButton"));
    // Enter in the window runs execute.
    m_execute->setDefault(true);
    connect(m_execute, &QPushButton::clicked, this, &ComInfoDialog::execute);
    m_diagnose = new QPushButton(tr("診断"), this);
    m_diagnose->setObjectName(QStringLiteral("diagnoseButton"));
    m_diagnose->setToolTip(tr("ポートを開けない理由と、その直し方を調べます"));
    connect(m_diagnose, &QPushButton::clicked, this, &ComInfoDialog::diagnose);

    m_report = new QPlainTextEdit(this);
    m_report->setObjectName(QStringLiteral("reportText"));
    m_report->setAccessibleName(tr("COMポート情報"));
    m_report->setReadOnly(true);
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_report->setFont(toolFont());
    m_report->setPlainText(tr("COMポートのデフォルト設定を取得して表示します。"));

    auto* top = new QHBoxLayout;
    top->addWidget(m_ports, 1);
    top->addWidget(m_execute);
    top->addWidget(m_diagnose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top);
    layout->addWidget(m_report, 1);
    resize(560, 480);
}

ComInfoDialog::~ComInfoDialog()
{
    // The thread's lambda writes into this dialog, so the thread must end before the dialog is
    // destroyed.
    if (!m_doctor) return;
    m_doctor->wait();
    delete m_doctor;
}

void ComInfoDialog::execute()
{
    // Surrounding spaces are dropped from a typed name, and an empty name does nothing.
    const std::string name = m_ports->currentText().trimmed().toStdString();
    if (name.empty()) return;
    // The report's lines end with CR LF; the box breaks lines at LF.
    m_report->setPlainText(QString::fromStdString(comReport(readPortFacts(name))).remove(u'\r'));
}

void ComInfoDialog::diagnose()
{
    const std::string name = m_ports->currentText().trimmed().toStdString();
    if (name.empty() || m_doctor) return;
    DoctorOptions options;
    options.root = doctorRootFromEnvironment();
    m_execute->setEnabled(false);
    m_diagnose->setEnabled(false);
    m_report->setPlainText(tr("診断しています…"));
    // The thread touches only m_diagnosis, which the dialog reads once the thread has ended.
    m_doctor = QThread::create([this, name, options] {
        m_diagnosis = QString::fromStdString(doctorReportText(diagnoseDevices({name}, options)));
    });
    // finished is emitted from the worker thread, so Qt queues this call and showDiagnosis runs on
    // the dialog's thread.
    connect(m_doctor, &QThread::finished, this, &ComInfoDialog::showDiagnosis);
    m_doctor->start();
}

void ComInfoDialog::showDiagnosis()
{
    // finished is emitted shortly before the thread really returns, so waiting lets it return
    // before the QThread is deleted.
    m_doctor->wait();
    delete m_doctor;
    m_doctor = nullptr;
    m_report->setPlainText(m_diagnosis);
    m_execute->setEnabled(true);
    m_diagnose->setEnabled(true);
    emit diagnosisShown();
}

} // namespace quellmar
