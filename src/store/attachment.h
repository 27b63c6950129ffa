#pragma once

#include "StoreObject.h"

class attachmentFolder;

// One file of an attachment folder.
class attachment : public StoreObject
{
public:
    static constexpr Entity kEntity = Entity::attachment;

    attachment() = default;
    attachment(Context *context, qint64 id) : StoreObject(kEntity, context, id) {}

    // The file name inside the folder.
    QString name() const { return text("name"); }
    bool setName(const QString &value) const { return setText("name", value); }
    // The MIME content type.
    QString type() const { return text("type"); }
    bool setType(const QString &value) const { return setText("type", value); }

    attachmentFolder folder() const;
    bool setFolder(const attachmentFolder &owner) const;
};
