#pragma once
// The preview of a display design on the editor page: the bytes as a hex dump drawn with the
// design's font size, group size, address column, header, character column and colours. A
// stand-in with the interface the page uses until the hex edit control takes its place.

#include "settings/appsettings.h"

#include <QPlainTextEdit>

namespace quellmar {

class HexPreview final : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit HexPreview(QWidget* parent = nullptr);

    void setBytes(const QByteArray& bytes);
    void setDesign(const DisplayDesign& design);
    const DisplayDesign& design() const { return m_design; }

private:
    void redraw();
    QByteArray m_bytes;
    DisplayDesign m_design;
};

} // namespace quellmar
