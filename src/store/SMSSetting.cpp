/*
 * Reads the setting's account; a non-null account makes the link from its own side.
 */
#include "SMSSetting.h"

#include "Mail.h"

Mail SMSSetting::mail() const
{
    return toOne<Mail>("mail_id");
}

bool SMSSetting::setMail(const Mail &account) const
{
    return account.isNull() ? setToOne("mail_id", account) : account.setSMSSettings(*this);
}
