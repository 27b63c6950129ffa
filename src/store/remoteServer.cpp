/*
 * Reads and sets the mailbox's Mail through its mail_id column.
 */
#include "remoteServer.h"

#include "Mail.h"

Mail remoteServer::mail() const
{
    return toOne<Mail>("mail_id");
}

bool remoteServer::setMail(const Mail &account) const
{
    return setToOne("mail_id", account);
}
