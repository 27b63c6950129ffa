/*
 * Links the relay account to its Mail; a non-null Mail sets it through setQportAccount.
 */
#include "qPortServer.h"

#include "Mail.h"

Mail qPortServer::mail() const
{
    return toOne<Mail>("mail_id");
}

bool qPortServer::setMail(const Mail &account) const
{
    return account.isNull() ? setToOne("mail_id", account) : account.setQportAccount(*this);
}
