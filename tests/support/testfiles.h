#pragma once
// Files and devices the tests read their results from.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cstring>

namespace quellmar::test {

// The whole file, or "<missing>" when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A device that can only be read front to back and does not know its size, like a pipe.
class PipeLikeDevice : public QIODevice
{
public:
    explicit PipeLikeDevice(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_bytes.size() - m_taken);
        std::memcpy(data, m_bytes.constData() + m_taken, std::size_t(n));
        m_taken += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_taken = 0;
};

} // namespace quellmar::test
