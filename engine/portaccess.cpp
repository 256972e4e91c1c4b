/*
 * Forwards each PortAccess call to the loop's connection: log records and send-to requests go to
 * its host, writes start on the device, and the editor calls use the sendData of the worker's
 * parameters.
 */
#include "engine/portaccess.h"

#include "engine/portconnection.h"

namespace quellmar {

void ConnectionPortAccess::postRecord(const LogRecord& record)
{
    m_connection.host().portRecord(record);
}

void ConnectionPortAccess::postSendTo(const LogRecord& record)
{
    m_connection.host().sendTo(record);
}

Result<void> ConnectionPortAccess::startWrite(ByteBuffer bytes)
{
    // The bytes are moved into the connection, not copied.
    return m_connection.beginWrite(std::move(bytes));
}

ByteBuffer ConnectionPortAccess::editorData()
{
    const auto& sendData = m_connection.param().sendData;
    return sendData ? sendData->data() : ByteBuffer();
}

void ConnectionPortAccess::setEditorData(const ByteBuffer& bytes)
{
    if (const auto& sendData = m_connection.param().sendData) sendData->setData(bytes);
}

} // namespace quellmar
