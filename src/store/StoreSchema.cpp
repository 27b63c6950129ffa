#include "StoreSchema.h"

#include "MessageIndex.h"

namespace StoreSchema {

int currentVersion()
{
    return 9;
}

QStringList script(int version)
{
    if (version == 9)
        return {
            // What a received message's file held (SHA-256, hex): another
            // message under the same relay id is the same message only when
            // its file held the same bytes.
            QStringLiteral("ALTER TABLE message ADD COLUMN received_digest TEXT"),
        };
    if (version == 8)
        return MessageIndex::mergeSettingsScript() + MessageIndex::longTextScript();
    if (version == 7)
        return {
            // The rows of an insert entry's run that a saved change of
            // another context took over, as a JSON array of row ids: undoing
            // the insert leaves them.
            QStringLiteral("ALTER TABLE unit_journal ADD COLUMN row_kept TEXT"),
        };
    if (version == 6)
        return {
            // An insert entry of the unit journal undoes a run of rows that
            // one context inserted one after another, row_id to row_last;
            // the run holding a row is the context's last one starting at
            // or before it.
            QStringLiteral("ALTER TABLE unit_journal ADD COLUMN row_last INTEGER"),
            QStringLiteral("CREATE INDEX unit_journal_insert ON unit_journal(tbl, unit, row_id) "
                           "WHERE action = 'insert'"),
        };
    if (version == 5)
        return MessageIndex::pendingScript();
    if (version == 4)
        return MessageIndex::createScript();
    if (version == 3)
        return {
            // A remote mailbox's password lives in the secret store under the
            // mailbox's uuid, as the relay password does; every mailbox gets
            // one, those already stored too.
            QStringLiteral("ALTER TABLE remote_server ADD COLUMN uuid TEXT"),
            QStringLiteral("UPDATE remote_server SET uuid = lower(hex(randomblob(16))) WHERE uuid IS NULL"),
            QStringLiteral("CREATE UNIQUE INDEX remote_server_uuid ON remote_server(uuid)"),
            QStringLiteral("CREATE TRIGGER remote_server_gets_uuid AFTER INSERT ON remote_server WHEN NEW.uuid IS NULL "
                           "BEGIN UPDATE remote_server SET uuid = lower(hex(randomblob(16))) WHERE id = NEW.id; END"),
        };
    if (version == 2)
        return {
            // Secrets are kept under the relay account's uuid, which, unlike
            // a row id, no later account can come to have. Accounts from
            // before have none until their secret is moved (see MailStore).
            QStringLiteral("ALTER TABLE qport_server ADD COLUMN uuid TEXT"),
            QStringLiteral("CREATE UNIQUE INDEX qport_server_uuid ON qport_server(uuid)"),
            QStringLiteral("CREATE TRIGGER qport_server_gets_uuid AFTER INSERT ON qport_server WHEN NEW.uuid IS NULL "
                           "BEGIN UPDATE qport_server SET uuid = lower(hex(randomblob(16))) WHERE id = NEW.id; END"),
            // What undoes each unsaved change, per context (see Context).
            QStringLiteral("CREATE TABLE unit_journal (seq INTEGER PRIMARY KEY, unit INTEGER NOT NULL, "
                           "tbl TEXT NOT NULL, row_id INTEGER NOT NULL, action TEXT NOT NULL, col TEXT, "
                           "old_value, new_value, row_image TEXT)"),
            QStringLiteral("CREATE INDEX unit_journal_unit ON unit_journal(unit)"),
            QStringLiteral("CREATE INDEX unit_journal_row ON unit_journal(tbl, row_id)"),
        };
    if (version != 1)
        return {};
    // Dates are milliseconds since the epoch (UTC). Recipients, senders and
    // headers belong to their message and go with it; a folder's or an
    // attachment folder's messages are only released, because the mail
    // screens move or clean them up themselves.
    return {
        QStringLiteral("CREATE TABLE mail (id INTEGER PRIMARY KEY, name TEXT, sms_send_message INTEGER, "
                       "include_location INTEGER)"),
        QStringLiteral("CREATE TABLE qport_server (id INTEGER PRIMARY KEY, "
                       "mail_id INTEGER UNIQUE REFERENCES mail(id) ON DELETE CASCADE, account_name TEXT, password TEXT)"),
        QStringLiteral("CREATE TABLE sms_setting (id INTEGER PRIMARY KEY, "
                       "mail_id INTEGER UNIQUE REFERENCES mail(id) ON DELETE CASCADE, sms_phone_type TEXT, "
                       "sms_phone_number TEXT)"),
        QStringLiteral("CREATE TABLE remote_server (id INTEGER PRIMARY KEY, "
                       "mail_id INTEGER REFERENCES mail(id) ON DELETE CASCADE, server_name TEXT, account_name TEXT, "
                       "password TEXT, port INTEGER, type INTEGER, using_ssl INTEGER, is_enabled INTEGER)"),
        QStringLiteral("CREATE TABLE mailbox (id INTEGER PRIMARY KEY, "
                       "mail_id INTEGER REFERENCES mail(id) ON DELETE SET NULL, name TEXT, idx INTEGER, "
                       "is_deleteable INTEGER)"),
        QStringLiteral("CREATE TABLE attachment_folder (id INTEGER PRIMARY KEY, file_path TEXT)"),
        QStringLiteral("CREATE TABLE attachment (id INTEGER PRIMARY KEY, "
                       "folder_id INTEGER REFERENCES attachment_folder(id) ON DELETE CASCADE, name TEXT, type TEXT)"),
        QStringLiteral("CREATE TABLE message (id INTEGER PRIMARY KEY, "
                       "mailbox_id INTEGER REFERENCES mailbox(id) ON DELETE SET NULL, "
                       "parent_id INTEGER REFERENCES message(id) ON DELETE SET NULL, "
                       "attachment_folder_id INTEGER REFERENCES attachment_folder(id) ON DELETE SET NULL, "
                       "date_received INTEGER, date_sent INTEGER, message_size INTEGER, subject_line TEXT, "
                       "message_body TEXT, message_body_html TEXT, status INTEGER NOT NULL DEFAULT 0, xid TEXT, "
                       "use_html INTEGER, priority INTEGER NOT NULL DEFAULT 0, file_num INTEGER NOT NULL DEFAULT -1)"),
        QStringLiteral("CREATE TABLE addressee (id INTEGER PRIMARY KEY, "
                       "message_id INTEGER REFERENCES message(id) ON DELETE CASCADE, name TEXT, email_address TEXT)"),
        QStringLiteral("CREATE TABLE cc_addressee (id INTEGER PRIMARY KEY, "
                       "message_id INTEGER REFERENCES message(id) ON DELETE CASCADE, name TEXT, email_address TEXT, "
                       "is_bcc_address INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE from_address (id INTEGER PRIMARY KEY, "
                       "message_id INTEGER UNIQUE REFERENCES message(id) ON DELETE CASCADE, name TEXT, "
                       "email_address TEXT)"),
        QStringLiteral("CREATE TABLE header (id INTEGER PRIMARY KEY, "
                       "message_id INTEGER REFERENCES message(id) ON DELETE CASCADE, header_field TEXT)"),
        QStringLiteral("CREATE INDEX message_mailbox_status ON message(mailbox_id, status)"),
        QStringLiteral("CREATE INDEX message_mailbox_date ON message(mailbox_id, date_sent)"),
        QStringLiteral("CREATE INDEX message_xid ON message(xid)"),
        QStringLiteral("CREATE INDEX message_parent ON message(parent_id)"),
        QStringLiteral("CREATE INDEX message_folder ON message(attachment_folder_id)"),
        QStringLiteral("CREATE INDEX remote_server_mail ON remote_server(mail_id)"),
        QStringLiteral("CREATE INDEX mailbox_mail ON mailbox(mail_id)"),
        QStringLiteral("CREATE INDEX attachment_folder_ref ON attachment(folder_id)"),
        QStringLiteral("CREATE INDEX addressee_message ON addressee(message_id)"),
        QStringLiteral("CREATE INDEX cc_addressee_message ON cc_addressee(message_id)"),
        QStringLiteral("CREATE INDEX header_message ON header(message_id)"),
    };
}

} // namespace StoreSchema
