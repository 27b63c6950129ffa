#pragma once

#include "StoreObject.h"

class Message_qPort;

// A header line of a message; kept with the model, no mail code uses it.
class header : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::header;

    header() = default;
    header(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    QString headerField() const { return text("header_field"); }
    bool setHeaderField(const QString &value) const { return setText("header_field", value); }

    Message_qPort message() const;
    bool setMessage(const Message_qPort &owner) const;
};
