/*
 * Reads and sets the message of a Cc or Bcc recipient through message_id.
 */
#include "ccAddressee.h"

#include "Message_qPort.h"

Message_qPort ccAddressee::message() const
{
    return toOne<Message_qPort>("message_id");
}

bool ccAddressee::setMessage(const Message_qPort &owner) const
{
    return setToOne("message_id", owner);
}
