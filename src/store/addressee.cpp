/*
 * Reads and sets the recipient's message through its message_id column.
 */
#include "addressee.h"

#include "Message_qPort.h"

Message_qPort addressee::message() const
{
    return toOne<Message_qPort>("message_id");
}

bool addressee::setMessage(const Message_qPort &owner) const
{
    return setToOne("message_id", owner);
}
