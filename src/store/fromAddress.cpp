/*
 * Links a sender to its message. A non-null message is set from the message's side, through
 * setFromAddressee, while a null one clears message_id directly.
 */
#include "fromAddress.h"

#include "Message_qPort.h"

Message_qPort fromAddress::message() const
{
    return toOne<Message_qPort>("message_id");
}

bool fromAddress::setMessage(const Message_qPort &owner) const
{
    return owner.isNull() ? setToOne("message_id", owner) : owner.setFromAddressee(*this);
}
