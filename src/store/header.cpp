/*
 * Reads and sets the message of a header line through its message_id column.
 */
#include "header.h"

#include "Message_qPort.h"

Message_qPort header::message() const
{
    return toOne<Message_qPort>("message_id");
}

bool header::setMessage(const Message_qPort &owner) const
{
    return setToOne("message_id", owner);
}
