#pragma once
// One run of a shell command on a worker thread: `/bin/sh -c COMMAND` in a process group of its
// own, standard output and standard error both into one pipe, no standard input. The worker
// reads the pipe as the command writes, decodes the text (outputdecoder.h) and hands it over in
// pieces through queued signals; it never touches anything of the receiver. Abort kills the
// whole process group.
//
// The public signals are emitted on the thread that owns the CommandRun. At most a few pieces
// are on their way at any time: when the receiver falls behind, the worker stops reading and the
// command waits on the full pipe, so a flood of output costs neither memory nor the receiver's
// responsiveness and loses nothing.

#include "platform/event.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <thread>

namespace quellmar {

// How a run ended.
enum class RunEnd { Normal = 0, Aborted = 1, WaitFailed = 2 };

class CommandRun : public QObject
{
    Q_OBJECT
public:
    explicit CommandRun(QObject* parent = nullptr);
    // Kills a command that still runs and waits for the worker.
    ~CommandRun() override;

    // Starts `command`; false while a run is going. `codeSet` is the character code of the
    // command's output. A command that cannot be started reports startFailed(), then
    // finished(RunEnd::Normal).
    bool start(const QString& command, const std::string& codeSet);
    bool start(const QString& command);
    // Kills the command's process group; the run then ends with finished(RunEnd::Aborted).
    void abort();
    bool isRunning() const { return m_running; }

signals:
    void progress();                  // once at the start, then about every 100 ms
    void output(const QString& text); // the next piece of the output, in order
    void startFailed();
    void finished(quellmar::RunEnd end); // the last signal of a run, after all its output

    // From the worker to this object's thread (queued).
    void workerProgress(QPrivateSignal);
    void workerOutput(const QString& text, QPrivateSignal);
    void workerStartFailed(QPrivateSignal);
    void workerFinished(int end, QPrivateSignal);

private:
    struct Shared;
    void work(const QByteArray& command, const std::string& codeSet);
    void onWorkerOutput(const QString& text);
    void onWorkerProgress();
    void onWorkerFinished(int end);

    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
    bool m_running = false;
};

} // namespace quellmar
