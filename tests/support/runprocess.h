#pragma once
// `quellmar run` as the built program, for the tests of script- and extension-driven ports:
// started in a directory of the test's choice, fed commands, its rows read as they come.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>

namespace quellmar::test {

constexpr int kWaitMs = 10000; // the bound of every wait for the program

class RunProcess
{
public:
    RunProcess(const QString& set, const QString& workingDirectory,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingDirectory);
        m_process.start(QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"),
                        {QStringLiteral("run"), set});
        m_process.waitForStarted(kWaitMs);
    }
    ~RunProcess()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

    void command(const QByteArray& line)
    {
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(kWaitMs);
    }
    // Repeats `line` every 200 ms until the output holds `text` (a command may come before the
    // port is connected); false after the bound.
    bool repeatUntil(const QByteArray& line, const QString& text)
    {
        return repeatUntil(line, QRegularExpression(QRegularExpression::escape(text)));
    }
    bool repeatUntil(const QByteArray& line, const QRegularExpression& text)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kWaitMs && m_process.state() == QProcess::Running) {
            if (!line.isEmpty()) command(line);
            QElapsedTimer step;
            step.start();
            while (step.elapsed() < 200) {
                m_out += m_process.readAllStandardOutput();
                if (out().contains(text)) return true;
                m_process.waitForReadyRead(20);
            }
        }
        return false;
    }
    int quit()
    {
        command("quit");
        if (!m_process.waitForFinished(kWaitMs)) return -1;
        m_out += m_process.readAllStandardOutput();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString out() const { return QString::fromUtf8(m_out); }
    QString err() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QByteArray m_out;
};

} // namespace quellmar::test
