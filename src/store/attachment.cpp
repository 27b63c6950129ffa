/*
 * Reads and sets the folder that holds this attachment, through the folder_id column.
 */
#include "attachment.h"

#include "attachmentFolder.h"

attachmentFolder attachment::folder() const
{
    return toOne<attachmentFolder>("folder_id");
}

bool attachment::setFolder(const attachmentFolder &owner) const
{
    return setToOne("folder_id", owner);
}
