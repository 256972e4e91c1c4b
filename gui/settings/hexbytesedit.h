#pragma once
// The delimiter byte editor of the connection page: the bytes as hexadecimal pairs. A stand-in
// with the interface the pages use until the hex edit control takes its place.

#include "platform/types.h"

#include <QLineEdit>

namespace quellmar {

class HexBytesEdit final : public QLineEdit
{
    Q_OBJECT
public:
    explicit HexBytesEdit(QWidget* parent = nullptr);

    ByteBuffer bytes() const;
    void setBytes(const ByteBuffer& bytes);
};

} // namespace quellmar
